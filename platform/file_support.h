// What the POSIX and the Windows file implementations share: the names of their temporary files
// and the bounded reading of a file that may grow while it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll::platform {

// ".tessaroll-<16 random hex digits>.tmp": the name of a temporary file that no other writer
// picks by chance. It is short and of fixed length, so it fits into any folder whatever the
// length of the name it is to take on (names may be up to 255 bytes or UTF-16 units long).
// Throws std::system_error when the random source fails.
std::string temporary_file_name();

// The content of an open file whose size was `size` when it was opened, read through
// `read_some(buffer, capacity)`, which answers the number of bytes read, 0 at the end, or no
// value when reading fails, into `buffer`, which keeps its size for the next file: a reader that
// reuses it allocates only for a file larger than every one before. No value when reading fails
// or the file turns out to hold more than `max_bytes` bytes; otherwise a view of the content at
// the start of `buffer`.
//
// The buffer is one byte larger than the file was, so a file that has not grown is read whole
// by one call that comes back short. Such a short read ends the reading once the bytes read
// reach the size seen at the open: a regular file gives less than asked only at its end. A read
// that comes back short before that size may have been cut short, so it is tried again, until
// the end answers 0.
template <typename ReadSome>
std::optional<std::string_view> read_bounded_into(std::string& buffer, std::uint64_t size,
                                                  std::size_t max_bytes, ReadSome read_some) {
  const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes));
  if (buffer.size() <= expected) {
    buffer.resize(expected + 1);
  }
  std::size_t used = 0;
  for (;;) {
    if (used == buffer.size()) {
      if (used > max_bytes) {
        return std::nullopt;  // grew past the limit while being read
      }
      buffer.resize(std::min(buffer.size() * 2, max_bytes + 1));
    }
    const std::size_t wanted = buffer.size() - used;
    const std::optional<std::size_t> n = read_some(buffer.data() + used, wanted);
    if (!n) {
      return std::nullopt;
    }
    if (*n == 0) {
      break;
    }
    used += *n;
    if (*n < wanted && used >= size) {
      break;
    }
  }
  if (used > max_bytes) {
    return std::nullopt;
  }
  return std::string_view(buffer.data(), used);
}

// read_bounded_into with a buffer of its own, handed back as the content.
template <typename ReadSome>
std::optional<std::string> read_bounded(std::uint64_t size, std::size_t max_bytes,
                                        ReadSome read_some) {
  std::string content;
  const std::optional<std::string_view> read =
      read_bounded_into(content, size, max_bytes, read_some);
  if (!read) {
    return std::nullopt;
  }
  content.resize(read->size());
  return content;
}

}  // namespace tessaroll::platform
