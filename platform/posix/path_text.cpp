#include "platform/path_text.h"

#include "text/utf8.h"

namespace tessaroll::platform {

std::string path_to_utf8(const std::filesystem::path& path) {
  return text::to_valid_utf8(path.native());
}

std::filesystem::path utf8_to_path(std::string_view utf8) {
  return std::filesystem::path(utf8);
}

}  // namespace tessaroll::platform
