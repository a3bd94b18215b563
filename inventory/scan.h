// The scan of search roots for ID files, and the default roots.
#pragma once

#include <vector>

#include "inventory/installation_id_row.h"
#include "platform/path.h"

namespace tessaroll {

// One row per valid ID file below `root`, in listing order. In each folder only the first file
// entry whose name case-folds to "installation-id.txt" is read. Whatever cannot be read is
// left out; a root that does not exist or cannot be examined yields nothing.
std::vector<InstallationIdRow> scan_installation_ids(const platform::Path& root);

// The rows of all roots in listing order. Of rows with equal case-folded ID and relative path,
// the one from the earlier root stays.
std::vector<InstallationIdRow> scan_installation_roots(const std::vector<platform::Path>& roots);

// The per-user programs folder and the maker folders of the app-data, program-data and
// program-files folders, in fixed order, without duplicates. A set but empty variable counts
// as not set. Where the system has no drive letters, the roots whose only fallback lies on
// drive C: are left out when their variable is not set.
std::vector<platform::Path> default_scan_roots();

}  // namespace tessaroll
