// Building hostile folder trees fast and getting rid of them again: trees thousands of levels
// deep (longer paths than std::filesystem can handle), folders with hundreds of thousands of
// entries, and subtrees that another thread removes while a walk runs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace tessaroll::testing {

// A temporary folder that is removed with "rm -rf", which copes with any depth.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return temp_.path(); }
  const TempFolder& temp() const noexcept { return temp_; }

 private:
  TempFolder temp_;
};

// Runs "rm -rf -- path"; true when it succeeded.
bool remove_with_rm(const std::filesystem::path& path);

// Removes the entry `name` in the folder open at `folder_fd`, with everything below it, by
// unlinkat. Entries that vanish meanwhile are no error; answers whether the entry is gone.
bool remove_tree_at(int folder_fd, const char* name);

// Creates `depth` nested folders called `name` below `base` (which must exist) with mkdirat
// and openat, so no path is ever longer than one name. Where `every` is not zero, each
// `every`-th level (and the deepest) gets a file "installation-id.txt" holding `content`.
// Answers the number of ID files written; throws std::runtime_error on failure.
int make_chain(const std::filesystem::path& base, int depth, const std::string& name, int every = 0,
               std::string_view content = {});

// Fills `folder` (which must exist) with `count` empty files named prefix + number, using
// openat(O_CREAT) directly. Throws std::runtime_error on failure.
void fill_with_files(const std::filesystem::path& folder, int count, const std::string& prefix);

// Writes a file with plain open/write, `name` taken as raw bytes. Throws on failure.
void write_raw(const std::filesystem::path& folder, const std::string& name,
               std::string_view content);

}  // namespace tessaroll::testing
