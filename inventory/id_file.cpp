#include "inventory/id_file.h"

#include <system_error>
#include <vector>

#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "platform/files.h"

namespace tessaroll {

namespace fs = std::filesystem;

namespace {

// Makes `folder` with its missing parents and appends each folder made here to `made`,
// outermost first.
void make_folders(const fs::path& folder, std::vector<fs::path>& made) {
  std::error_code error;
  if (fs::create_directory(folder, error)) {
    made.push_back(folder);
    return;
  }
  if (!error) {
    return;  // there already
  }
  if (error != std::errc::no_such_file_or_directory || !folder.has_relative_path()) {
    throw fs::filesystem_error("cannot create the folder", folder, error);
  }
  make_folders(folder.parent_path(), made);
  if (fs::create_directory(folder)) {
    made.push_back(folder);
  }
}

}  // namespace

bool create_installation_id_file(const fs::path& target) {
  if (platform::entry_exists(target)) {
    return false;
  }
  std::vector<fs::path> made;
  if (target.has_parent_path()) {
    make_folders(target.parent_path(), made);
  }
  // Durable once created: the file's data and its name in its folder (create_new_file), and
  // the name of every folder made here in the folder that holds it, innermost first. A folder
  // that was there before needs nothing.
  if (!platform::create_new_file(target, new_installation_id() + "\r\n")) {
    return false;
  }
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    platform::sync_folder(folder->parent_path());
  }
  return true;
}

fs::path ensure_own_installation_id() {
  const fs::path target = program_data_folder() / ID_FILE_NAME;
  create_installation_id_file(target);
  return target;
}

}  // namespace tessaroll
