// The operating system's cryptographically secure random source.
#pragma once

#include <cstddef>
#include <span>

namespace tessaroll::platform {

// Fills `out` with random bytes (getrandom on Linux, BCryptGenRandom on Windows).
// Throws std::system_error when the source fails.
void fill_random(std::span<std::byte> out);

}  // namespace tessaroll::platform
