// Bytes as hexadecimal text.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tessaroll::text {

// Two lower-case hexadecimal digits per byte, most significant first.
inline std::string to_hex(std::span<const std::byte> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::byte b : bytes) {
    hex += DIGITS[static_cast<unsigned>(b) >> 4];
    hex += DIGITS[static_cast<unsigned>(b) & 0xFU];
  }
  return hex;
}

}  // namespace tessaroll::text
