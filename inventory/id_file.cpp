#include "inventory/id_file.h"

#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tessaroll {

bool create_installation_id_file(const platform::Path& target) {
  if (platform::entry_exists(target)) {
    return false;
  }
  if (const platform::Path folder = platform::parent(target); !folder.empty()) {
    platform::create_folders(folder);
  }
  return platform::create_new_file(target, new_installation_id() + "\r\n");
}

platform::Path ensure_own_installation_id() {
  const platform::Path target = platform::join(program_data_folder(), ID_FILE_NAME);
  create_installation_id_file(target);
  return target;
}

}  // namespace tessaroll
