// Windows paths as pure text: "\" and "/" both separate, a path may open with a drive
// ("C:" or "C:\"), a network share ("\\server\share\") or a lone separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaroll::text {

struct WindowsPathParts {
  // The anchor with separators written as "\": "C:\", "C:", "\\server\share\", "\" or empty
  // for a relative path.
  std::string anchor;
  // The names after the anchor, in order; empty names (doubled separators) are left out.
  std::vector<std::string> names;
};

WindowsPathParts split_windows_path(std::string_view path);

}  // namespace tessaroll::text
