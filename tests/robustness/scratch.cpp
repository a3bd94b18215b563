/*
 * Builds folder trees and files through directory descriptors, and removes trees either by a
 * forked rm or by recursive unlinkat. Builders open their start folder once, then use openat,
 * mkdirat and unlinkat relative to a held descriptor, so no path passed to the kernel grows with
 * depth. Builders throw std::runtime_error with the strerror text; removers answer a bool.
 */
#include "tests/robustness/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tessaroll::testing {

namespace fs = std::filesystem;

namespace {

// errno is read here, so this must follow the failing call before anything else can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Owns one descriptor and closes it when destroyed or replaced; a negative value means none is
// held.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const noexcept { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

void write_at(int folder_fd, const char* name, std::string_view content) {
  const Fd file(::openat(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) {
    fail(std::string("create ") + name);
  }
  // A short write counts as a failure, just as an error does.
  if (::write(file.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    fail(std::string("write ") + name);
  }
}

}  // namespace

// Runs before temp_ is destroyed; the result of rm is ignored.
ScratchFolder::~ScratchFolder() {
  remove_with_rm(temp_.path());
}

// The child exits 127 when rm cannot be run, and "--" keeps a path beginning with "-" from being
// read as an option. A failed fork or wait, death by a signal, or a nonzero exit all answer false.
bool remove_with_rm(const fs::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool remove_tree_at(int folder_fd, const char* name) {
  // Files and links go at once; on Linux a folder makes unlinkat without AT_REMOVEDIR fail with
  // EISDIR, and that is the only case that recurses.
  if (::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT) {
    return true;
  }
  if (errno != EISDIR) {
    return false;
  }
  const int fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  bool ok = true;
  for (const std::string& child : names) {
    // The recursive call comes first, so one failed child does not stop the rest from being
    // removed.
    ok = remove_tree_at(::dirfd(dir), child.c_str()) && ok;
  }
  ::closedir(dir);
  return (::unlinkat(folder_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

int make_chain(const fs::path& base, int depth, const std::string& name, int every,
               std::string_view content) {
  Fd fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    fail("open " + base.string());
  }
  int written = 0;
  for (int level = 1; level <= depth; ++level) {
    if (::mkdirat(fd.get(), name.c_str(), 0755) != 0) {
      fail("mkdir level " + std::to_string(level));
    }
    const int child = ::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (child < 0) {
      fail("open level " + std::to_string(level));
    }
    // Only the current level's descriptor stays open, however deep the chain grows.
    fd.reset(child);
    // Depth 200 with every 50 writes at levels 50, 100, 150 and 200; depth 300 with every 300
    // writes once, at the bottom.
    if (every != 0 && (level % every == 0 || level == depth)) {
      write_at(fd.get(), "installation-id.txt", content);
      ++written;
    }
  }
  return written;
}

void fill_with_files(const fs::path& folder, int count, const std::string& prefix) {
  const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    fail("open " + folder.string());
  }
  std::string name;
  for (int i = 0; i < count; ++i) {
    name = prefix;
    name += std::to_string(i);
    // Without O_TRUNC or O_EXCL an existing file is kept as it is; prefix "f" with count 3 gives
    // f0, f1 and f2.
    const int file = ::openat(fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
      fail("create " + name);
    }
    ::close(file);
  }
}

void write_raw(const fs::path& folder, const std::string& name, std::string_view content) {
  const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    fail("open " + folder.string());
  }
  write_at(fd.get(), name.c_str(), content);
}

}  // namespace tessaroll::testing
