// A generated tree shaped like a real per-user programs folder, for the scan benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace bench {

struct TreeShape {
  std::size_t files = 0;         // every entry that is not a folder or a link
  std::size_t folders = 0;       // the root included
  std::size_t links = 0;         // symbolic links, to folders, to files and dangling
  std::size_t id_files = 0;      // valid ID files under the name or a case variant of it
  std::size_t case_decoys = 0;   // case variants of the ID file's name that hold no ID
  std::size_t other_decoys = 0;  // names one character off, and a folder and a link so named
  std::size_t non_ascii_names = 0;
  std::size_t long_names = 0;  // 60 bytes or more
  std::size_t deepest = 0;     // folder levels below the root
  std::size_t widest = 0;      // entries of the widest folder
};

// Builds the tree at `root`, which must not exist yet, with about `target_files` files. The
// same arguments always build the same tree. The shape does not depend on the size: a larger
// tree has larger apps, not more of them, nor wider folders, deeper paths or more ID files.
TreeShape build_programs_tree(const std::filesystem::path& root, std::size_t target_files,
                              std::uint64_t seed);

// Removes the tree at `root` with unlinkat relative to open folders, far faster than
// std::filesystem::remove_all on a deep tree. Throws std::system_error on failure.
void remove_tree(const std::filesystem::path& root);

}  // namespace bench
