// ID files: reading one, creating one where nothing exists, and the program's own.
#pragma once

#include <cstddef>

#include "platform/path.h"

namespace tessaroll {

// A larger file is no ID file and counts as unreadable.
inline constexpr std::size_t MAX_ID_FILE_BYTES = 1024 * 1024;

// Creates an ID file holding a fresh ID and CRLF (38 ASCII bytes) at `target`, with any
// missing parent folders, unless anything exists there already (a dangling link included):
// then nothing is written and the answer is false. The file is never replaced and never seen
// half-written. File-system failures throw platform::FileError, a failure of the random source
// std::system_error.
bool create_installation_id_file(const platform::Path& target);

// Creates the program's own ID file in the program data folder if nothing is there yet and
// returns its path. Failures are thrown as by create_installation_id_file.
platform::Path ensure_own_installation_id();

}  // namespace tessaroll
