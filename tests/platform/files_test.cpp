#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

TEST(ReadRegularFile, ReadsOnlySmallRegularFiles) {
  const TempFolder temp;
  const fs::path small = temp.write("small", "abc");
  const fs::path exact = temp.write("exact", std::string(16, 'x'));
  const fs::path large = temp.write("large", std::string(17, 'x'));
  const fs::path fifo = temp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(read_regular_file(small, 16), "abc");
  EXPECT_EQ(read_regular_file(exact, 16), std::string(16, 'x'));
  EXPECT_EQ(read_regular_file(large, 16), std::nullopt);
  EXPECT_EQ(read_regular_file(fifo, 16), std::nullopt);  // must not block
  EXPECT_EQ(read_regular_file("/dev/zero", 16), std::nullopt);
  EXPECT_EQ(read_regular_file(temp.path(), 16), std::nullopt);
  EXPECT_EQ(read_regular_file(temp.path() / "missing", 16), std::nullopt);
}

TEST(ReplaceFile, ReplacesWholeContentAtomically) {
  const TempFolder temp;
  const fs::path target = temp.write("out.csv", std::string(1000, 'o'));
  replace_file(target, "new");
  EXPECT_EQ(read_file(target), "new");
  replace_file(temp.path() / "fresh.json", "{}");
  EXPECT_EQ(read_file(temp.path() / "fresh.json"), "{}");
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

TEST(ReplaceFile, FailureKeepsTheOldFile) {
  const TempFolder temp;
  const fs::path target = temp.write("locked/out.csv", "old");
  fs::permissions(temp.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_NE(::access((temp.path() / "locked").c_str(), W_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  EXPECT_THROW(replace_file(target, "new"), FileError);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_THROW(replace_file(temp.path() / "missing-folder" / "x", "new"), FileError);
}

// The portable kind is decided in the platform layer, with the operation and the caller's path.
TEST(FileErrors, CarryAPortableKindTheOperationAndThePath) {
  const TempFolder temp;
  const fs::path locked = temp.make_folder("locked");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path closed = temp.make_folder("closed");
  fs::permissions(closed, fs::perms::owner_read);
  ASSERT_NE(::access(locked.c_str(), W_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  const fs::path file = temp.write("file", "x");
  const fs::path folder = temp.make_folder("folder");
  const fs::path long_name = temp.path() / std::string(256, 'n');

  struct Case {
    const char* what;
    std::function<void()> call;
    FileErrorKind kind;
    fs::path path;
  };
  const Case cases[] = {
      {"replace in a folder without write access", [&] { replace_file(locked / "x", "new"); },
       FileErrorKind::AccessDenied, locked / "x"},
      {"create in a folder without write access", [&] { create_new_file(locked / "x", "new"); },
       FileErrorKind::AccessDenied, locked / "x"},
      {"examine below a folder without search access", [&] { entry_exists(closed / "x"); },
       FileErrorKind::AccessDenied, closed / "x"},
      {"replace in a missing folder", [&] { replace_file(temp.path() / "gone" / "x", "new"); },
       FileErrorKind::NotFound, temp.path() / "gone" / "x"},
      {"create in a missing folder", [&] { create_new_file(temp.path() / "gone" / "x", "new"); },
       FileErrorKind::NotFound, temp.path() / "gone" / "x"},
      {"a name of 256 bytes", [&] { replace_file(long_name, "new"); }, FileErrorKind::NameTooLong,
       long_name},
      {"replace a folder", [&] { replace_file(folder, "new"); }, FileErrorKind::Exists, folder},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const FileError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
      EXPECT_EQ(error.path(), c.path) << c.what;
      EXPECT_FALSE(error.operation().empty()) << c.what;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 4)
      << "no temporary file is left";
}

TEST(EntryExists, SeesLinksWithoutFollowingThem) {
  const TempFolder temp;
  fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
  EXPECT_TRUE(entry_exists(temp.path() / "dangling"));
  EXPECT_TRUE(entry_exists(temp.path()));
  EXPECT_FALSE(entry_exists(temp.path() / "missing"));
  EXPECT_FALSE(entry_exists(temp.write("file", "x") / "below"));
}

}  // namespace
}  // namespace tessaroll::platform
