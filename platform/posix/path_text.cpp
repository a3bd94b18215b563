/*
 * Converts between native POSIX paths, which are plain bytes, and UTF-8: outgoing names pass
 * through to_valid_utf8, while incoming UTF-8 becomes the native bytes unchanged.
 */
#include "platform/path_text.h"

#include <algorithm>

#include "text/utf8.h"

namespace tessaroll::platform {

std::string path_to_utf8(const Path& path) {
  return text::to_valid_utf8(path.native());
}

Path utf8_to_path(std::string_view utf8) {
  return Path(utf8);
}

Path utf16_to_path(std::u16string_view utf16) {
  return Path(text::utf16_to_utf8(utf16));
}

std::vector<std::string> path_names_to_utf8(const Path& path) {
  const std::string& native = path.native();
  std::vector<std::string> names;
  std::size_t pos = 0;
  // Splits at each '/' and drops empty names, so "/a//b/" gives "a" and "b"; pos <= size lets a
  // last name run to the string's end.
  while (pos <= native.size()) {
    const std::size_t end = std::min(native.find('/', pos), native.size());
    if (end > pos) {
      names.push_back(text::to_valid_utf8(std::string_view(native).substr(pos, end - pos)));
    }
    pos = end + 1;
  }
  return names;
}

}  // namespace tessaroll::platform
