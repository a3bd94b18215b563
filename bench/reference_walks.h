// The yardsticks for the scan: two walkers that only compare names. Both list every folder
// once, depth first, count the names that equal "installation-id.txt" in ASCII letter case,
// and do not enter links.
#pragma once

#include <cstddef>
#include <filesystem>

namespace bench {

struct WalkCount {
  std::size_t folders = 0;
  std::size_t matches = 0;
};

// openat + fdopendir + readdir + closedir per folder, as a program plainly written does it.
WalkCount plain_walk(const std::filesystem::path& root);

// The floor: openat, getdents64 into one buffer until it answers 0, close. Nothing else.
WalkCount raw_walk(const std::filesystem::path& root);

}  // namespace bench
