#include "platform/folder_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// "folder/path:file" for each match, in the order reported.
std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> seen;
  walk_folders(
      root, [](std::string_view name) { return name.starts_with("id"); },
      [&](const MatchedFile& file) {
        std::string where;
        for (const std::string& folder : file.folders()) {
          where += folder + "/";
        }
        seen.push_back(where + ":" + std::string(file.name()) + "=" +
                       file.read(100).value_or("<unreadable>"));
      });
  return seen;
}

TEST(WalkFolders, DepthFirstEachFolderBeforeItsSubfolders) {
  const TempFolder temp;
  temp.write("id", "root");
  temp.write("a/id", "a");
  temp.write("a/b/id", "ab");
  temp.write("a/b/c/id", "abc");
  const std::vector<std::string> seen = walk(temp.path());
  EXPECT_EQ(seen, (std::vector<std::string>{":id=root", "a/:id=a", "a/b/:id=ab", "a/b/c/:id=abc"}));
}

TEST(WalkFolders, FirstAcceptedFileOnlyAndLinksToFoldersAreNotEntered) {
  const TempFolder temp;
  temp.write("x/id1", "one");
  temp.write("x/id2", "two");
  temp.write("target/id", "via link");
  fs::create_directory_symlink(temp.path() / "target", temp.path() / "x" / "id-link");
  const std::vector<std::string> seen = walk(temp.path() / "x");
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_TRUE(seen[0] == ":id1=one" || seen[0] == ":id2=two") << seen[0];
}

TEST(WalkFolders, DeepTreesBeyondTheOpenFolderWindowAndPathLimit) {
  const TempFolder temp;
  // Deeper than the number of folders kept open, and with a path longer than PATH_MAX, so
  // the walk must climb back through ".." and never build full paths.
  constexpr int DEPTH = 2500;
  const std::string name(60, 'd');
  int fd = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < DEPTH; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = child;
    if (level == 10 || level == DEPTH - 1) {
      const int file = ::openat(fd, "id", O_WRONLY | O_CREAT, 0600);
      ASSERT_EQ(::write(file, "x", 1), 1);
      ::close(file);
    }
  }
  ::close(fd);
  // A sibling after the deep branch proves that the walk climbed back all the way.
  temp.write("zz-sibling/id", "back");

  // The descriptor limit here may well exceed the depth, so count what the walk holds open.
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_descriptors();
  std::size_t matches = 0;
  std::size_t deepest = 0;
  bool sibling = false;
  std::ptrdiff_t most_open = 0;
  walk_folders(
      temp.path(), [](std::string_view n) { return n == "id"; },
      [&](const MatchedFile& file) {
        ++matches;
        deepest = std::max(deepest, file.folders().size());
        sibling = sibling || (file.folders().size() == 1 && file.folders()[0] == "zz-sibling");
        most_open = std::max(most_open, open_descriptors() - before);
      });
  EXPECT_EQ(matches, 3U);
  EXPECT_EQ(deepest, static_cast<std::size_t>(DEPTH));
  EXPECT_TRUE(sibling);
  // 128 folders on the path, the root, the folder being listed.
  EXPECT_LE(most_open, 130);

  // Let the temporary folder go: std::filesystem cannot remove paths this long.
  ASSERT_EQ(std::system(("rm -rf '" + temp.path().string() + "/" + name + "'").c_str()), 0);
}

}  // namespace
}  // namespace tessaroll::platform
