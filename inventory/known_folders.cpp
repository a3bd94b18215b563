#include "inventory/known_folders.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/file_error.h"

namespace tessaroll {

std::optional<platform::Path> local_app_data_folder() {
  // The path exactly as the system holds it: a detour through text would turn a name that is
  // not valid Unicode into another folder.
  if (auto value = platform::environment_path("LOCALAPPDATA")) {
    return value;
  }
  if (const auto home = platform::home_folder()) {
    return platform::join(*home, "AppData/Local");
  }
  return std::nullopt;
}

platform::Path program_data_folder() {
  const auto local = local_app_data_folder();
  if (!local) {
    throw platform::FileError(platform::FileErrorKind::NotFound,
                              "find the local app-data folder (neither LOCALAPPDATA nor the "
                              "home folder is known)",
                              platform::Path(),
                              std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return platform::join(platform::join(*local, MAKER_FOLDER), PROGRAM_FOLDER);
}

}  // namespace tessaroll
