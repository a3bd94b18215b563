#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/path.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::map<std::string, EntryKind> listed(const fs::path& folder) {
  std::map<std::string, EntryKind> entries;
  EXPECT_TRUE(list_folder(folder, [&](const FolderEntry& entry) {
    entries.emplace(entry.name.native(), entry.kind);
    return true;
  }));
  return entries;
}

// The kind of the FileError that create_folders throws for `folder`; no value when it throws none.
std::optional<FileErrorKind> failure_of(const fs::path& folder) {
  try {
    create_folders(folder);
  } catch (const FileError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST(ListFolder, GivesEveryEntryWithWhatItLeadsTo) {
  const TempFolder temp;
  const fs::path folder = temp.make_folder("f");
  temp.write("f/file", "x");
  temp.make_folder("f/sub");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(folder / "sub", folder / "link-to-folder");
  fs::create_symlink(folder / "file", folder / "link-to-file");
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  fs::create_symlink("/dev/null", folder / "link-to-device");
  const std::string odd_name = "M\xfcller";  // not UTF-8: kept as the bytes it is
  temp.write(fs::path("f") / odd_name, "");

  EXPECT_EQ(listed(folder), (std::map<std::string, EntryKind>{
                                {"file", EntryKind::File},
                                {"sub", EntryKind::Folder},
                                {"fifo", EntryKind::Other},
                                {"link-to-folder", EntryKind::Folder},
                                {"link-to-file", EntryKind::File},
                                {"dangling", EntryKind::Other},
                                {"link-to-device", EntryKind::Other},
                                {odd_name, EntryKind::File},
                            }));
  EXPECT_EQ(listed(temp.make_folder("empty")), (std::map<std::string, EntryKind>{}));
}

TEST(ListFolder, StopsWhenAskedAndFailsWhereNoFolderCanBeListed) {
  const TempFolder temp;
  temp.write("f/a", "");
  temp.write("f/b", "");
  int visited = 0;
  EXPECT_TRUE(list_folder(temp.path() / "f", [&](const FolderEntry&) {
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 1);

  const fs::path locked = temp.make_folder("locked");
  temp.write("locked/x", "");
  fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec);
  ASSERT_NE(::access(locked.c_str(), R_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  fs::create_symlink(temp.path() / "f", temp.path() / "link");
  const auto never = [](const FolderEntry&) {
    ADD_FAILURE() << "nothing to visit";
    return true;
  };
  EXPECT_FALSE(list_folder(locked, never));
  EXPECT_FALSE(list_folder(temp.path() / "missing", never));
  EXPECT_FALSE(list_folder(temp.path() / "f" / "a", never));  // a file
  EXPECT_TRUE(list_folder(temp.path() / "link", [](const FolderEntry&) { return true; }));
}

TEST(EntryKindOf, FollowsLinks) {
  const TempFolder temp;
  const fs::path file = temp.write("file", "x");
  fs::create_symlink(file, temp.path() / "link");
  fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
  EXPECT_EQ(entry_kind(file), EntryKind::File);
  EXPECT_EQ(entry_kind(temp.path() / "link"), EntryKind::File);
  EXPECT_EQ(entry_kind(temp.path()), EntryKind::Folder);
  EXPECT_EQ(entry_kind("/dev/null"), EntryKind::Other);
  EXPECT_EQ(entry_kind(temp.path() / "dangling"), std::nullopt);
  EXPECT_EQ(entry_kind(temp.path() / "missing"), std::nullopt);
  EXPECT_EQ(entry_kind(file / "below"), std::nullopt);
}

TEST(CreateFolders, CreatesTheMissingFoldersAndLeavesTheOthers) {
  const TempFolder temp;
  const fs::path kept = temp.write("a/kept", "x");
  create_folders(temp.path() / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::exists(kept));
  create_folders(temp.path() / "a" / "b" / "c");  // all there: nothing to do
  create_folders(temp.path() / "a" / "b" / "d" / "");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "d"));
  fs::create_symlink(temp.path() / "a", temp.path() / "link");
  create_folders(temp.path() / "link" / "e");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "e"));
}

TEST(CreateFolders, FailsWhereNoFolderCanBe) {
  const TempFolder temp;
  temp.write("file", "x");
  const fs::path locked = temp.make_folder("locked");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_NE(::access(locked.c_str(), W_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  EXPECT_EQ(failure_of(temp.path() / "file"), FileErrorKind::NotAFolder);
  EXPECT_EQ(failure_of(temp.path() / "file" / "below"), FileErrorKind::NotAFolder);
  EXPECT_EQ(failure_of(locked / "a" / "b"), FileErrorKind::AccessDenied);
  EXPECT_EQ(failure_of(temp.path() / std::string(256, 'n')), FileErrorKind::NameTooLong);
  EXPECT_FALSE(fs::exists(locked / "a"));
}

TEST(PathParts, JoinsUtf8NamesAndTakesPathsApart) {
  const Path base("/base");
  EXPECT_EQ(join(base, "a/b").native(), "/base/a/b");
  EXPECT_EQ(join(base, "M\xc3\xbcller").native(), "/base/M\xc3\xbcller");
  EXPECT_EQ(child(base, Path("M\xfcller")).native(), "/base/M\xfcller");
  EXPECT_EQ(parent(join(base, "a/b")).native(), "/base/a");
  EXPECT_EQ(file_name(join(base, "a/b")).native(), "b");
}

}  // namespace
}  // namespace tessaroll::platform
