// POSIX helpers shared by the platform's own files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_error.h"

namespace tessaroll::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  explicit operator bool() const noexcept { return fd_ >= 0; }
  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The portable kind of an errno value.
FileErrorKind file_error_kind(int error) noexcept;

// Throws the FileError for `error` (an errno value).
[[noreturn]] void fail(std::string_view operation, const Path& path, int error);

// read_regular_file for a name inside an open folder, into `buffer` (see read_bounded_into).
// `listed_regular`: the folder's listing says that the name is a regular file itself, no link,
// so it is opened without a look first; should a link have taken its place since, it is not
// followed.
std::optional<std::string_view> read_regular_file_at(int folder_fd, const char* name,
                                                     std::size_t max_bytes, std::string& buffer,
                                                     bool listed_regular);

}  // namespace tessaroll::platform
