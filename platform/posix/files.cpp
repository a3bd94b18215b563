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

// What an existing file hands on to the file that replaces it.
struct Kept {
  mode_t mode;
  gid_t group;
};

// Gives the new file at `fd` the permission bits of the file it replaces. The owner is the one
// who saves; the group is kept where the system allows, and where it does not, the group's
// rights are dropped rather than handed to another group.
void keep_permissions(int fd, const Kept& kept, const fs::path& target) {
  mode_t mode = kept.mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail("write", target, errno);
  }
  if (st.st_gid != kept.group && ::fchown(fd, static_cast<uid_t>(-1), kept.group) != 0) {
    mode &= static_cast<mode_t>(~S_IRWXG);
  }
  if (::fchmod(fd, mode) != 0) {
    fail("write", target, errno);
  }
}

void write_all(int fd, std::string_view content, const fs::path& target) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("write", target, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes `content` to a new temporary file in `folder`, flushed to disk, and returns its path.
// With `kept` it gets the permission bits of the file it is to replace before any content
// goes in (it is created private); otherwise 0644 as far as the umask allows. Nothing is left
// behind when this throws; errors name `target`, the caller's path.
fs::path write_temporary(const fs::path& folder, std::string_view content, const fs::path& target,
                         const std::optional<Kept>& kept = std::nullopt) {
  const fs::path temporary = folder / temporary_file_name();
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     kept ? 0600 : 0644));
  if (!fd) {
    fail("write", target, errno);
  }
  try {
    if (kept) {
      keep_permissions(fd.get(), *kept, target);
    }
    write_all(fd.get(), content, target);
    if (::fsync(fd.get()) != 0) {
      fail("write", target, errno);
    }
    if (::close(fd.release()) != 0) {
      fail("write", target, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  return temporary;
}

// The path that `path` leads to through symbolic links, followed as the system follows them (a
// relative link from the folder that holds it), up to the system's limit of 40 links. When the
// last link leads nowhere, its target is the answer: a plain write would create it there.
fs::path link_destination(const fs::path& path) {
  fs::path at = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return at;
    }
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      return at;  // changed meanwhile: the rename below acts on what is there then
    }
    target.resize(static_cast<std::size_t>(n));
    const fs::path next(target);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  fail("write", path, ELOOP);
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
  fail("examine", path, errno);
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
  const fs::path temporary = write_temporary(target.parent_path(), content, target);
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
    fail("move into place", target, error);
  }
  sync_folder(target.parent_path());
  return true;
}

void replace_file(const fs::path& target, std::string_view content) {
  // The file that the name leads to is replaced, not a link on the way to it. A hard link is
  // split: the rename gives this name a new file, other names keep the old one. Keeping it
  // whole would mean writing into the file itself, which a failure could leave half-written.
  const fs::path destination = link_destination(target);
  std::optional<Kept> kept;
  struct stat st {};
  if (::stat(destination.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      fail("write", target, EISDIR);
    }
    // Refused where a plain write would be refused: a read-only file, a read-only file system,
    // a running program. The rename alone would replace them.
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
      fail("write", target, errno);
    }
    kept = Kept{st.st_mode, st.st_gid};
  }
  const fs::path folder = destination.parent_path();
  const fs::path temporary = write_temporary(folder, content, target, kept);
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("move into place", target, error);
  }
  sync_folder(folder);
}

}  // namespace tessaroll::platform
