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

// `path` normalised as a Windows path, purely as text (nothing on disk is consulted, nothing is
// expanded, a relative path stays relative): "/" becomes "\"; a run of separators becomes one,
// except the two that open a network path; "." components are dropped; ".." is dropped with the
// component before it, alone directly after a root, and kept at the start of a relative path or
// after another ".."; a separator at the end goes unless it is the root's own ("C:\" stays);
// nothing left gives ".". Letter case is kept.
//
// The anchor is the one split_windows_path finds, so a network path always keeps the separator
// of its share root ("\\server\share" gives "\\server\share\", like "\\server\share\"), and two
// leading separators without a server give "\". A device path, one that opens with "\\?\" or
// "\\.\" written with backslashes, is returned unchanged: its components name devices and
// volumes, not folders, and for "\\?\" the system itself never normalises.
std::string normalize_windows_path(std::string_view path);

}  // namespace tessaroll::text
