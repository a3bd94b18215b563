// The operating system's cryptographically secure random source.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "text/hex.h"

namespace tessaroll::platform {

// Fills `out` with random bytes (getrandom on Linux, BCryptGenRandom on Windows).
// Throws std::system_error when the source fails.
void fill_random(std::span<std::byte> out);

// `byte_count` random bytes as lower-case hexadecimal digits, e.g. for a name that no one else
// picks by chance. Throws as fill_random.
inline std::string random_hex(std::size_t byte_count) {
  std::vector<std::byte> bytes(byte_count);
  fill_random(bytes);
  return text::to_hex(bytes);
}

}  // namespace tessaroll::platform
