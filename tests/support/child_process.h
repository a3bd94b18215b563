// Running a piece of a test in a child process (POSIX only): as another user, or with mounts of
// its own that vanish with it, without touching the test process itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessaroll::testing {

// Runs `body` in a forked child process and gives back the text it answers. An answer that
// begins with "SKIP " means that the child could not set up what the test needs: then the
// result is empty and `why` holds the rest. A child that dies or exits otherwise gives
// "CHILD FAILED: " and what it answered.
std::optional<std::string> in_child_process(const std::function<std::string()>& body,
                                            std::string& why);

// The same in a child with its own user and mount namespaces (this user being root there), so
// that mounts made there vanish with it; empty with `why` set where namespaces are not
// permitted on this machine.
std::optional<std::string> in_private_mount_namespace(const std::function<std::string()>& body,
                                                      std::string& why);

// Bind-mounts `source` onto `target` (in a private mount namespace); "SKIP why" when that is
// not possible, else an empty text.
std::string bind(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tessaroll::testing
