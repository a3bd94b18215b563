#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_support.h"
#include "platform/posix/fd.h"

namespace tessaroll::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A name for a temporary file next to `target` that no other writer picks by chance.
fs::path temporary_sibling(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().native() + temporary_name_suffix());
}

void write_all(int fd, std::string_view content, const fs::path& path) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes `content` to a new temporary file beside `target`, flushed to disk, and returns its
// path. Nothing is left behind when this throws.
fs::path write_temporary(const fs::path& target, std::string_view content) {
  const fs::path temporary = temporary_sibling(target);
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) {
    fail("create", temporary, errno);
  }
  try {
    write_all(fd.get(), content, temporary);
    if (::fsync(fd.get()) != 0) {
      fail("fsync", temporary, errno);
    }
    if (::close(fd.release()) != 0) {
      fail("close", temporary, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  return temporary;
}

}  // namespace

void sync_folder(const fs::path& folder) {
  const UniqueFd fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    ::fsync(fd.get());
  }
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    return false;
  }
  fail("lstat", path, errno);
}

std::optional<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  return read_regular_file_at(AT_FDCWD, path.c_str(), max_bytes);
}

std::optional<std::string> read_regular_file_at(int folder_fd, const char* name,
                                                std::size_t max_bytes) {
  // Look before opening: opening a FIFO or a device can block or have side effects.
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::nullopt;
  }
  const UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return read_bounded(static_cast<std::uint64_t>(st.st_size), max_bytes,
                      [&fd](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
                        for (;;) {
                          const ssize_t n = ::read(fd.get(), buffer, capacity);
                          if (n >= 0) {
                            return static_cast<std::size_t>(n);
                          }
                          if (errno != EINTR) {
                            return std::nullopt;
                          }
                        }
                      });
}

bool create_new_file(const fs::path& target, std::string_view content) {
  if (entry_exists(target)) {
    return false;
  }
  const fs::path temporary = write_temporary(target, content);
  int error = 0;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      // File systems without RENAME_NOREPLACE: a hard link never replaces either.
      error = ::link(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    ::unlink(temporary.c_str());
  }
  if (error == EEXIST) {
    return false;
  }
  if (error != 0) {
    fail("create", target, error);
  }
  sync_folder(target.parent_path());
  return true;
}

void replace_file(const fs::path& target, std::string_view content) {
  const fs::path temporary = write_temporary(target, content);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("rename", target, error);
  }
  sync_folder(target.parent_path());
}

}  // namespace tessaroll::platform
