/*
 * Runs this same program again under `strace -f -c` with `--count WALKER ROOT`, waits for it, and
 * turns strace's summary file into calls per system call name. The summary file is removed only
 * after a successful parse.
 */
#include "bench/system_calls.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

std::map<std::string, double> count_system_calls(const std::string& walker, const fs::path& root,
                                                 const fs::path& scratch) {
  const fs::path summary = scratch / ("strace-" + walker + ".txt");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t child = ::fork();
  if (child == 0) {
    // Silences strace and the child, so results come only through the `-o` file.
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    ::execlp("strace", "strace", "-f", "-c", "-o", summary.c_str(), self.c_str(), "--count",
             walker.c_str(), root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  std::map<std::string, double> calls;
  // A failed exec (127) or a failing run gives an empty map and leaves the summary file in place.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return calls;
  }
  // "% time  seconds  usecs/call  calls  [errors]  syscall", one line per system call.
  std::ifstream in(summary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) {
      fields.push_back(w);
    }
    // Only data rows start with a digit; header, dashes and "total" are skipped. "12.50 0.000010 5
    // 2 openat" adds 2 to openat.
    if (fields.size() >= 5 && std::isdigit(static_cast<unsigned char>(fields[0][0])) != 0 &&
        fields.back() != "total") {
      calls[fields.back()] += std::stod(fields[3]);
    }
  }
  fs::remove(summary);
  return calls;
}

}  // namespace bench
