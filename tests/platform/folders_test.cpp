// Folders of the platform layer, the same on both systems: listing with entry kinds, what a path
// leads to, creating folders. Built into the Linux and the Windows suite; what one system alone
// has is in posix_folders_test.cpp and tests/windows/win32_folders_test.cpp.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/path.h"
#include "platform/path_text.h"
#include "tests/support/links.h"
#include "tests/support/platform_cases.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::create_folders_failure;
using testing::listed;
using testing::TempFolder;
using Listing = std::map<Path::string_type, EntryKind>;

// A name as the system spells it, from UTF-8.
Path::string_type name(const char* utf8) {
  // Converting through utf8_to_path gives the key in the system's own string type, so it compares
  // equal to what listed() reports on either system.
  return utf8_to_path(utf8).native();
}

TEST(ListFolder, GivesEveryEntryWithWhatItLeadsTo) {
  const TempFolder temp;
  const fs::path folder = temp.make_folder("f");
  temp.write("f/File.TXT", "x");
  // Writing "inner" creates the non-ASCII folder along the way; only that folder, not "inner", is
  // expected below, so the listing covers one level.
  temp.write(utf8_to_path("f/\xc3\x9c"
                          "bersicht \xf0\x9f\x98\x80/inner"),
             "");
  temp.make_folder("f/sub");
  // Listing is a std::map, so the comparison does not depend on the order in which entries are
  // visited.
  EXPECT_EQ(listed(folder), (Listing{
                                {name("File.TXT"), EntryKind::File},
                                {name("\xc3\x9c"
                                      "bersicht \xf0\x9f\x98\x80"),
                                 EntryKind::Folder},
                                {name("sub"), EntryKind::Folder},
                            }));
  EXPECT_EQ(listed(temp.make_folder("empty")), Listing{});
}

TEST(ListFolder, StopsWhenAskedAndFailsWhereNoFolderCanBeListed) {
  const TempFolder temp;
  temp.write("f/a", "");
  temp.write("f/b", "");
  int visited = 0;
  // A callback that returns false ends the listing after the first entry, and list_folder still
  // returns true: stopping early counts as success.
  EXPECT_TRUE(list_folder(temp.path() / "f", [&](const FolderEntry&) {
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 1);

  const fs::path locked = temp.make_folder("locked");
  temp.write("locked/x", "");
  // Write and search but no read permission: the folder can be entered but not listed.
  temp.set_permissions(locked, fs::perms::owner_write | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_read(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  // Any call to this callback fails the test, so each false result below must come without
  // visiting an entry.
  const auto never = [](const FolderEntry&) {
    ADD_FAILURE() << "nothing to visit";
    return true;
  };
  EXPECT_FALSE(list_folder(locked, never));
  EXPECT_FALSE(list_folder(temp.path() / "missing", never));
  EXPECT_FALSE(list_folder(temp.path() / "f" / "a", never));  // a file
  // An empty path fails like a missing one rather than listing some other folder.
  EXPECT_FALSE(list_folder(Path(), never));
  if (!testing::make_link(temp.path() / "link", temp.path() / "f", true)) {
    GTEST_SKIP() << testing::SKIP_LINKS;
  }
  // A link to a folder is listed as the folder it leads to.
  EXPECT_TRUE(list_folder(temp.path() / "link", [](const FolderEntry&) { return true; }));
}

TEST(EntryKindOf, TellsFilesAndFoldersAndFollowsLinks) {
  const TempFolder temp;
  const fs::path file = temp.write("file", "x");
  EXPECT_EQ(entry_kind(file), EntryKind::File);
  EXPECT_EQ(entry_kind(temp.path()), EntryKind::Folder);
  EXPECT_EQ(entry_kind(temp.path() / "missing"), std::nullopt);
  // A path that continues below a file gives no value instead of throwing.
  EXPECT_EQ(entry_kind(file / "below"), std::nullopt);
  if (!testing::make_link(temp.path() / "link", file) ||
      !testing::make_link(temp.path() / "dangling", temp.path() / "nowhere")) {
    GTEST_SKIP() << testing::SKIP_LINKS;
  }
  EXPECT_EQ(entry_kind(temp.path() / "link"), EntryKind::File);
  // The kind is that of what the link leads to, so a link to nothing has none.
  EXPECT_EQ(entry_kind(temp.path() / "dangling"), std::nullopt);
}

TEST(CreateFolders, CreatesTheMissingFoldersAndLeavesTheOthers) {
  const TempFolder temp;
  const fs::path kept = temp.write("a/kept", "x");
  // "a" exists with a file in it; only "b" and "c" are created, and "kept" must survive.
  create_folders(temp.path() / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::exists(kept));
  create_folders(temp.path() / "a" / "b" / "c");  // all there: nothing to do
  // The trailing empty part adds a separator at the end, which must not stop "d" from being made.
  create_folders(temp.path() / "a" / "b" / "d" / "");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "d"));
  if (!testing::make_link(temp.path() / "link", temp.path() / "a", true)) {
    GTEST_SKIP() << testing::SKIP_LINKS;
  }
  // The new folder lands in the folder the link leads to.
  create_folders(temp.path() / "link" / "e");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "e"));
}

TEST(CreateFolders, FailsWhereNoFolderCanBe) {
  const TempFolder temp;
  temp.write("file", "x");
  const fs::path locked = temp.make_folder("locked");
  // Read and search but no write permission, so nothing can be created inside.
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  EXPECT_EQ(create_folders_failure(temp.path() / "file"), FileErrorKind::NotAFolder);
  // A file in the middle of the path fails the same way as a file at its end.
  EXPECT_EQ(create_folders_failure(temp.path() / "file" / "below"), FileErrorKind::NotAFolder);
  EXPECT_EQ(create_folders_failure(locked / "a" / "b"), FileErrorKind::AccessDenied);
  // The refusal leaves no partly created folders behind.
  EXPECT_FALSE(fs::exists(locked / "a"));
}

}  // namespace
}  // namespace tessaroll::platform
