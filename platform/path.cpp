#include "platform/path.h"

#include <algorithm>

#include "platform/path_text.h"

namespace tessaroll::platform {

Path join(const Path& folder, std::string_view name) {
  // Name by name, so that the system's own separator goes between them.
  Path joined = folder;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    const std::size_t end = std::min(name.find('/', pos), name.size());
    if (end > pos) {
      joined /= utf8_to_path(name.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return joined;
}

Path child(const Path& folder, const Path& name) {
  return folder / name;
}

Path parent(const Path& path) {
  return path.parent_path();
}

Path file_name(const Path& path) {
  return path.filename();
}

}  // namespace tessaroll::platform
