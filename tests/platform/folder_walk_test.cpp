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

// Every match is read into one buffer: each file shows its own bytes, the limit holds per file.
TEST(WalkFolders, ReadsEachMatchWholeUpToTheLimit) {
  const TempFolder temp;
  temp.write("id", std::string(99, 'r'));
  temp.write("a/id", std::string(100, 'a'));  // at the limit that walk() reads with
  temp.write("a/b/id", std::string(101, 'b'));
  temp.write("a/b/c/id", "x");
  const std::vector<std::string> seen = walk(temp.path());
  EXPECT_EQ(seen, (std::vector<std::string>{":id=" + std::string(99, 'r'),
                                            "a/:id=" + std::string(100, 'a'),
                                            "a/b/:id=<unreadable>", "a/b/c/:id=x"}));
}

// The listing tells a regular file from the rest; a link is looked at before it is opened, so
// that neither a FIFO (which would block) nor a device is read, and a link to a file is read.
TEST(WalkFolders, ReadsRegularFilesAndLinksToThemOnly) {
  const TempFolder temp;
  temp.write("file", "linked");
  ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
  temp.write("plain/id", "plain");
  fs::create_directory(temp.path() / "fifo-itself");
  ASSERT_EQ(::mkfifo((temp.path() / "fifo-itself" / "id").c_str(), 0600), 0);
  for (const auto& [folder, target] : {std::pair<std::string, fs::path>{"to-fifo", "../fifo"},
                                       {"to-device", "/dev/zero"},
                                       {"to-file", "../file"}}) {
    fs::create_directory(temp.path() / folder);
    fs::create_symlink(target, temp.path() / folder / "id");
  }
  std::vector<std::string> seen = walk(temp.path());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"fifo-itself/:id=<unreadable>", "plain/:id=plain",
                                            "to-device/:id=<unreadable>",
                                            "to-fifo/:id=<unreadable>", "to-file/:id=linked"}));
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
