#include "platform/file_support.h"

#include <array>

#include "platform/random.h"

namespace tessaroll::platform {

std::string temporary_name_suffix() {
  std::array<std::byte, 8> random{};
  fill_random(random);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string suffix = ".";
  for (const std::byte b : random) {
    suffix += HEX[static_cast<unsigned>(b) >> 4];
    suffix += HEX[static_cast<unsigned>(b) & 0xF];
  }
  suffix += ".tmp";
  return suffix;
}

}  // namespace tessaroll::platform
