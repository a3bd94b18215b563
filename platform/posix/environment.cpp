/*
 * Reads environment variables on POSIX, where an unset variable and an empty one alike count as
 * absent; text values are made valid UTF-8, while paths keep the raw bytes, and the home folder
 * comes from HOME.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/path_text.h"
#include "text/utf8.h"

namespace tessaroll::platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return text::to_valid_utf8(value);
}

std::optional<Path> environment_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return Path(value);
}

std::optional<Path> home_folder() {
  return environment_path("HOME");
}

bool has_drive_letters() noexcept {
  return false;
}

}  // namespace tessaroll::platform
