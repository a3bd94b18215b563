#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

// Removes a temporary file that did not take its target's place. Where the folder keeps it
// anyway, its content goes, so that no copy of what was to be saved stays behind.
void discard_temporary(const fs::path& temporary) {
  if (::unlink(temporary.c_str()) != 0) {
    const UniqueFd fd(::open(temporary.c_str(),
                             O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }
}

// Fills the new temporary file open at `fd`, flushed to disk and closed. With `kept` it gets
// the permission bits of the file it is to replace before any content goes in (it is created
// private). The file is removed when this throws; errors name `target`, the caller's path.
void fill_temporary(UniqueFd fd, const fs::path& temporary, std::string_view content,
                    const fs::path& target, const std::optional<Kept>& kept) {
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
    discard_temporary(temporary);
    throw;
  }
}

// Opens a new temporary file at `temporary`: private where it is to take on the permission bits
// of a file it replaces, otherwise 0644 as far as the umask allows. No descriptor (errno set)
// when it cannot be created.
UniqueFd open_temporary(const fs::path& temporary, bool replaces) {
  return UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         replaces ? 0600 : 0644));
}

// Writes `content` to a new temporary file in `folder`, flushed to disk, and returns its path.
// Nothing is left behind when this throws; errors name `target`, the caller's path.
fs::path write_temporary(const fs::path& folder, std::string_view content, const fs::path& target) {
  const fs::path temporary = folder / temporary_file_name();
  UniqueFd fd = open_temporary(temporary, false);
  if (!fd) {
    fail("write", target, errno);
  }
  fill_temporary(std::move(fd), temporary, content, target, std::nullopt);
  return temporary;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path of the file open at `fd` (whose identity is `st`) as the kernel names it, checked to
// lead to that very file without a link on the way; no value when there is none (no /proc, or
// the file was moved or removed meanwhile).
std::optional<fs::path> path_of(int fd, const struct stat& st) {
  const std::string magic = "/proc/self/fd/" + std::to_string(fd);
  std::string name(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(magic.c_str(), name.data(), name.size());
    if (n < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < name.size()) {
      name.resize(static_cast<std::size_t>(n));
      break;
    }
    name.resize(name.size() * 2);
  }
  struct stat at {};
  if (name.empty() || name.front() != '/' || ::lstat(name.c_str(), &at) != 0 ||
      !S_ISREG(at.st_mode) || !same_file(at, st)) {
    return std::nullopt;
  }
  return fs::path(name);
}

// The regular file that a save replaces, found as a plain open finds it: symbolic links are
// followed by the kernel, so a link that the system would not let a plain open follow (another
// user's link in a shared sticky folder under fs.protected_symlinks, a file system mounted
// nosymfollow) is refused here too.
struct Existing {
  fs::path path;      // where the file itself stands: the name, or the end of its links
  Kept kept;          // what the new file takes on
  UniqueFd writer;    // the file opened for writing, as a plain write opens it
  bool made = false;  // made empty just now, at the end of a link that led nowhere
};

// Whether the new file cannot be put beside the target for a reason that says nothing about
// writing the target itself: a folder without write access, a sticky folder that keeps another
// user's name, a file mounted on its own (the rename answers "busy").
bool cannot_place_beside(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY;
}

// Opens what `target` leads to. No value where nothing is there: the name is missing, and no
// link leads from it. Throws for what is no regular file, what a plain write may not open, and a
// link that the system does not follow.
std::optional<Existing> open_existing(const fs::path& target) {
  // O_PATH opens without the file's own open: a FIFO does not block, a device is not started.
  UniqueFd file(::open(target.c_str(), O_PATH | O_CLOEXEC));
  bool made = false;
  if (!file && errno == ENOENT) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return std::nullopt;  // nothing there: the new file takes the name
    }
    // A link that leads nowhere: a plain write creates the file at its end. Letting the kernel
    // create it there follows the link exactly as a plain write would, or refuses as it would.
    file.reset(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644));
    made = static_cast<bool>(file);
  }
  if (!file) {
    fail("write", target, errno);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    fail("write", target, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    fail("write", target, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    // A plain write would write into the device or the FIFO; replacing it would destroy
    // something that is not the user's file.
    throw FileError(FileErrorKind::NotAFile, "write", target,
                    std::error_code(ENOTSUP, std::generic_category()));
  }
  std::optional<fs::path> path = path_of(file.get(), st);
  if (!path) {
    fail("write", target, EAGAIN);  // moved or removed while it was being looked at
  }
  Existing existing{*std::move(path), Kept{st.st_mode, st.st_gid}, UniqueFd(), made};
  if (made) {
    existing.writer = std::move(file);
    return existing;
  }
  // Refused where a plain write would be refused: a read-only file, a read-only file system, a
  // running program, and with fs.protected_regular another user's file in a shared sticky folder
  // (the kernel checks that for opens with O_CREAT alone, before anything is cut). The rename
  // alone would replace them, and the write into the file would hand its owner the listing.
  // Nothing is cut here: the file keeps its content unless it is written directly.
  existing.writer.reset(::open(existing.path.c_str(),
                               O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                               0644));
  if (!existing.writer) {
    fail("write", target, errno);
  }
  struct stat opened {};
  if (::fstat(existing.writer.get(), &opened) != 0 || !same_file(opened, st)) {
    fail("write", target, EAGAIN);
  }
  return existing;
}

// Writes `content` into the file open at `fd` itself, as a plain write does: truncated, written,
// flushed. A failure may leave the file cut short; the error says so.
void write_in_place(int fd, std::string_view content, const fs::path& target) {
  try {
    if (::ftruncate(fd, 0) != 0) {
      fail("write", target, errno);
    }
    write_all(fd, content, target);
    if (::fsync(fd) != 0) {
      fail("write", target, errno);
    }
  } catch (const FileError& error) {
    throw error.with_target(TargetState::CutShort);
  }
}

// Whether `folder` keeps every name put into it (the append-only or the immutable attribute): a
// temporary file there could neither take the target's place nor be removed again.
bool keeps_every_name(const fs::path& folder) {
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  int flags = 0;
  return fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The error for a new file that could not be made at `target` in an existing `folder`: there,
// "no such file" means that the folder takes no new file (/proc answers so), not that it is
// missing.
[[noreturn]] void fail_to_create(const fs::path& target, const fs::path& folder, int error) {
  struct stat st {};
  if (error == ENOENT && ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    throw FileError(FileErrorKind::NoNewFiles, "write", target,
                    std::error_code(error, std::generic_category()));
  }
  fail("write", target, error);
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
  std::string buffer;
  const std::optional<std::string_view> content =
      read_regular_file_at(AT_FDCWD, path.c_str(), max_bytes, buffer, false);
  if (!content) {
    return std::nullopt;
  }
  buffer.resize(content->size());
  return buffer;
}

std::optional<std::string_view> read_regular_file_at(int folder_fd, const char* name,
                                                     std::size_t max_bytes, std::string& buffer,
                                                     bool listed_regular) {
  // O_NONBLOCK: should a FIFO stand at the name by the time it is opened, the open does not
  // wait for a writer, and the fstat below refuses it.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  struct stat st {};
  if (listed_regular) {
    flags |= O_NOFOLLOW;
  } else if (::fstatat(folder_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode) ||
             static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    // Look before opening what may lead elsewhere: opening a device can have side effects.
    return std::nullopt;
  }
  const UniqueFd fd(::openat(folder_fd, name, flags));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::nullopt;
  }
  return read_bounded_into(buffer, static_cast<std::uint64_t>(st.st_size), max_bytes,
                           [&fd](char* data, std::size_t capacity) -> std::optional<std::size_t> {
                             for (;;) {
                               const ssize_t n = ::read(fd.get(), data, capacity);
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
    discard_temporary(temporary);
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
  std::optional<Existing> existing = open_existing(target);
  const fs::path destination = existing ? existing->path : target;
  const fs::path folder = destination.parent_path();
  bool made = existing && existing->made;  // the file at the destination is this save's own
  try {
    if (keeps_every_name(folder)) {
      // Nothing put into this folder can be renamed or removed again: a temporary file would
      // stay behind with the whole content. The file is written directly, as a plain write
      // does, the existing one or a new one.
      if (!existing) {
        UniqueFd fd(::open(destination.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
        if (!fd) {
          fail_to_create(target, folder, errno);
        }
        made = true;
        write_in_place(fd.get(), content, target);
        sync_folder(folder);
        return;
      }
      write_in_place(existing->writer.get(), content, target);
      return;
    }
    const fs::path temporary = folder / temporary_file_name();
    UniqueFd fd = open_temporary(temporary, existing.has_value());
    if (!fd) {
      const int error = errno;
      if (existing && cannot_place_beside(error)) {
        write_in_place(existing->writer.get(), content, target);
        return;
      }
      fail_to_create(target, folder, error);
    }
    fill_temporary(std::move(fd), temporary, content, target,
                   existing ? std::optional<Kept>(existing->kept) : std::nullopt);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
      const int error = errno;
      discard_temporary(temporary);
      if (existing && cannot_place_beside(error)) {
        write_in_place(existing->writer.get(), content, target);
        return;
      }
      fail("move into place", target, error);
    }
  } catch (const FileError& error) {
    if (made) {
      // Nothing was there before; a file that cannot be removed again is said to be there.
      throw error.with_target(::unlink(destination.c_str()) == 0 ? TargetState::Absent
                                                                 : TargetState::MadeShort);
    }
    if (error.target_changed()) {
      throw;
    }
    throw error.with_target(existing ? TargetState::Unchanged : TargetState::Absent);
  } catch (...) {
    if (made) {
      ::unlink(destination.c_str());
    }
    throw;
  }
  sync_folder(folder);
}

}  // namespace tessaroll::platform
