/*
 * Runs test code in a forked child and brings its answer back through a pipe. A setup step runs
 * first in the child, and a non-empty text from it replaces the body's answer, which is how the
 * namespace variant reports a SKIP. The parent reads to end of file, reaps the child, then sorts
 * the text into a failure, a skip or the answer.
 */
#include "tests/support/child_process.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tessaroll::testing {

namespace fs = std::filesystem;

namespace {

// Runs `body` in a forked child, `setup` first: a text from `setup` is the answer without
// running `body`.
std::optional<std::string> in_child(const std::function<std::string()>& setup,
                                    const std::function<std::string()>& body, std::string& why) {
  int out[2];
  if (::pipe(out) != 0) {
    why = "pipe failed";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string text = setup();
    if (text.empty()) {
      text = body();
    }
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  // The parent's write end is closed above, so read returns 0 once the child exits instead of
  // waiting forever.
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, such as an uncaught exception ending in abort, still yields a
  // value, so the test's comparison shows what it wrote.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the child process failed";
    return "CHILD FAILED: " + text;
  }
  if (text.starts_with("SKIP ")) {
    // For example "SKIP bind mount: Operation not permitted" leaves "bind mount: Operation not
    // permitted" in why.
    why = text.substr(5);
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<std::string> in_child_process(const std::function<std::string()>& body,
                                            std::string& why) {
  return in_child([] { return std::string(); }, body, why);
}

std::optional<std::string> in_private_mount_namespace(const std::function<std::string()>& body,
                                                      std::string& why) {
  // Taken in the parent, outside the new namespace, because the id maps must name these outer ids.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const auto setup = [uid, gid]() -> std::string {
    const auto write_proc = [](const char* file, const std::string& text) {
      std::ofstream stream(file);
      stream << text;
      stream.flush();
      return static_cast<bool>(stream);
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("SKIP unshare(CLONE_NEWUSER|CLONE_NEWNS): ") + std::strerror(errno);
    }
    // An unprivileged process must write "deny" to setgroups before writing gid_map. Each map
    // makes id 0 inside stand for the one outer id; uid 1000 gives "0 1000 1".
    if (!write_proc("/proc/self/setgroups", "deny") ||
        !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "SKIP writing the user namespace's id maps failed";
    }
    // Private recursive propagation keeps the bind mounts made later from reaching the parent's
    // mount namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("SKIP making the mounts private: ") + std::strerror(errno);
    }
    return {};
  };
  return in_child(setup, body, why);
}

std::string bind(const fs::path& source, const fs::path& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return std::string("SKIP bind mount: ") + std::strerror(errno);
  }
  struct stat a {};
  struct stat b {};
  // Equal inode numbers show that the target now shows the source, not the empty mount point.
  if (::stat(source.c_str(), &a) != 0 || ::stat(target.c_str(), &b) != 0 || a.st_ino != b.st_ino) {
    return "SKIP the bind mount does not show its source";
  }
  return {};
}

}  // namespace tessaroll::testing
