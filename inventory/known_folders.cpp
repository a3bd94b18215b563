#include "inventory/known_folders.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/path_text.h"

namespace tessaroll {

namespace fs = std::filesystem;

std::optional<fs::path> local_app_data_folder() {
  if (const auto value = platform::environment_variable("LOCALAPPDATA")) {
    return platform::utf8_to_path(*value);
  }
  if (const auto home = platform::home_folder()) {
    return *home / "AppData" / "Local";
  }
  return std::nullopt;
}

fs::path program_data_folder() {
  const auto local = local_app_data_folder();
  if (!local) {
    throw fs::filesystem_error("Weder LOCALAPPDATA noch der Benutzerordner ist bekannt",
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return *local / MAKER_FOLDER / PROGRAM_FOLDER;
}

}  // namespace tessaroll
