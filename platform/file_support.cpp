#include "platform/file_support.h"

#include "platform/random.h"

namespace tessaroll::platform {

std::string temporary_name_suffix() {
  return "." + random_hex(8) + ".tmp";
}

}  // namespace tessaroll::platform
