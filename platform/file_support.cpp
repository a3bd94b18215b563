/*
 * Builds temporary file names; random_hex(8) supplies their 16 hex digits.
 */
#include "platform/file_support.h"

#include "platform/random.h"

namespace tessaroll::platform {

std::string temporary_file_name() {
  return ".tessaroll-" + random_hex(8) + ".tmp";
}

}  // namespace tessaroll::platform
