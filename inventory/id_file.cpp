#include "inventory/id_file.h"

#include <vector>

#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tessaroll {

bool create_installation_id_file(const platform::Path& target) {
  if (platform::entry_exists(target)) {
    return false;
  }
  std::vector<platform::Path> made;
  if (const platform::Path folder = platform::parent(target); !folder.empty()) {
    made = platform::create_folders(folder);
  }
  // Durable once created: the file's data and its name in its folder (create_new_file), and
  // the name of every folder made here in the folder that holds it, innermost first. A folder
  // that was there before needs nothing.
  if (!platform::create_new_file(target, new_installation_id() + "\r\n")) {
    return false;
  }
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    platform::sync_folder(platform::parent(*folder));
  }
  return true;
}

platform::Path ensure_own_installation_id() {
  const platform::Path target = platform::join(program_data_folder(), ID_FILE_NAME);
  create_installation_id_file(target);
  return target;
}

}  // namespace tessaroll
