// What the POSIX and the Windows file implementations share: the names of their temporary files
// and the bounded reading of a file that may grow while it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaroll::platform {

// ".tessaroll-<16 random hex digits>.tmp": the name of a temporary file that no other writer
// picks by chance. It is short and of fixed length, so it fits into any folder whatever the
// length of the name it is to take on (names may be up to 255 bytes or UTF-16 units long).
// Throws std::system_error when the random source fails.
std::string temporary_file_name();

// The content of an open file whose size was `size` when it was opened, read through
// `read_some(buffer, capacity)`, which answers the number of bytes read, 0 at the end, or no
// value when reading fails. No value when reading fails or the file turns out to hold more than
// `max_bytes` bytes.
template <typename ReadSome>
std::optional<std::string> read_bounded(std::uint64_t size, std::size_t max_bytes,
                                        ReadSome read_some) {
  std::string content;
  content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      if (used > max_bytes) {
        return std::nullopt;  // grew past the limit while being read
      }
      content.resize(std::min(content.size() * 2, max_bytes + 1));
    }
    const std::optional<std::size_t> n = read_some(content.data() + used, content.size() - used);
    if (!n) {
      return std::nullopt;
    }
    if (*n == 0) {
      break;
    }
    used += *n;
  }
  if (used > max_bytes) {
    return std::nullopt;
  }
  content.resize(used);
  return content;
}

}  // namespace tessaroll::platform
