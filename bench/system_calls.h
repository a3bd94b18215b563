// System calls counted by strace, for the benchmarks that walk a tree (Linux).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace bench {

// System calls by name of one run of this benchmark program as `--count WALKER ROOT` ("none":
// the program starting and ending), counted by `strace -f -c` into a file in `scratch`; empty
// when strace cannot run.
std::map<std::string, double> count_system_calls(const std::string& walker,
                                                 const std::filesystem::path& root,
                                                 const std::filesystem::path& scratch);

}  // namespace bench
