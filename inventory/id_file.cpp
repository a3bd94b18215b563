#include "inventory/id_file.h"

#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "platform/files.h"

namespace tessaroll {

namespace fs = std::filesystem;

bool create_installation_id_file(const fs::path& target) {
  if (platform::entry_exists(target)) {
    return false;
  }
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path());
  }
  return platform::create_new_file(target, new_installation_id() + "\r\n");
}

fs::path ensure_own_installation_id() {
  const fs::path target = program_data_folder() / ID_FILE_NAME;
  create_installation_id_file(target);
  return target;
}

}  // namespace tessaroll
