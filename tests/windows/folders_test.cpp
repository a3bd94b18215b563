// Folders of the Windows layer: listing with entry kinds, what a path leads to, creating folders.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/win32/win32.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Collects a listing into a map from name to kind, so order does not matter; the callback returns
// true to ask for every entry, and a false result from list_folder fails the test.
std::map<std::wstring, EntryKind> listed(const fs::path& folder) {
  std::map<std::wstring, EntryKind> entries;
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
  temp.write(L"f/File.TXT", "x");
  temp.write(L"f/\u00dcbersicht \U0001F600/inner", "");
  temp.make_folder(L"f/sub");
  // Only direct entries are listed: the file `inner` below the emoji folder does not appear.
  EXPECT_EQ(listed(temp.path() / "f"), (std::map<std::wstring, EntryKind>{
                                           {L"File.TXT", EntryKind::File},
                                           {L"\u00dcbersicht \U0001F600", EntryKind::Folder},
                                           {L"sub", EntryKind::Folder},
                                       }));
  // An empty folder lists successfully with no entries.
  EXPECT_EQ(listed(temp.make_folder("empty")), (std::map<std::wstring, EntryKind>{}));
}

TEST(ListFolder, StopsWhenAskedAndFailsWhereNoFolderCanBeListed) {
  const TempFolder temp;
  temp.write("f/a", "");
  temp.write("f/b", "");
  int visited = 0;
  // Returning false from the first call ends the listing, and list_folder still reports success.
  EXPECT_TRUE(list_folder(temp.path() / "f", [&](const FolderEntry&) {
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 1);
  // Any call to `never` fails the test, so each false result below must come without visiting
  // anything.
  const auto never = [](const FolderEntry&) {
    ADD_FAILURE() << "nothing to visit";
    return true;
  };
  EXPECT_FALSE(list_folder(temp.path() / "missing", never));
  EXPECT_FALSE(list_folder(temp.path() / "f" / "a", never));  // a file
  // An empty path cannot be listed either.
  EXPECT_FALSE(list_folder(Path(), never));
}

TEST(ListFolder, ListsBeyond260Characters) {
  const TempFolder temp;
  std::wstring deep = testing::long_form(temp.path());
  for (int i = 0; i < 6; ++i) {
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
  }
  testing::make_folders(deep + L"\\inner");
  ASSERT_GT(deep.size(), 300U);
  // Dropping the first four characters of the long form gives a path over 300 characters, so
  // reaching it is up to list_folder.
  EXPECT_EQ(listed(fs::path(deep.substr(4))),
            (std::map<std::wstring, EntryKind>{{L"inner", EntryKind::Folder}}));
  testing::remove_tree(testing::long_form(temp.path() / std::wstring(60, L'a')));
}

TEST(EntryKindOf, TellsFoldersFilesAndDevices) {
  const TempFolder temp;
  const fs::path file = temp.write("file", "x");
  EXPECT_EQ(entry_kind(file), EntryKind::File);
  // Names ignore case, so another letter case finds the same file.
  EXPECT_EQ(entry_kind(temp.path() / "FILE"), EntryKind::File);  // names ignore case
  EXPECT_EQ(entry_kind(temp.path()), EntryKind::Folder);
  EXPECT_EQ(entry_kind(temp.path() / "missing"), std::nullopt);
  // A path below a file leads to nothing, as a missing path does.
  EXPECT_EQ(entry_kind(file / "below"), std::nullopt);
}

// Real links, where the system can make them: on Windows, not under Wine 8.
TEST(ListFolder, FollowsLinksAndJunctions) {
  const TempFolder temp;
  const fs::path target = temp.make_folder("target");
  const fs::path file = temp.write("file", "x");
  const fs::path f = temp.make_folder("f");
  // All three links and the junction must be made, or the test is skipped.
  const bool has_links =
      testing::make_symbolic_link(testing::long_form(f / "link"), testing::long_form(target),
                                  true) &&
      testing::make_symbolic_link(testing::long_form(f / "file-link"), testing::long_form(file),
                                  false) &&
      testing::make_symbolic_link(testing::long_form(f / "dangling"),
                                  testing::long_form(temp.path() / "nowhere"), false);
  const bool has_junction =
      testing::make_junction(testing::long_form(f / "junction"), testing::long_form(target));
  if (!has_links || !has_junction) {
    GTEST_SKIP() << "this system makes no symbolic links or junctions (Wine 8)";
  }
  // Each kind is that of what the entry leads to: links report their target's kind, and a dangling
  // link reports Other.
  EXPECT_EQ(listed(f), (std::map<std::wstring, EntryKind>{
                           {L"link", EntryKind::Folder},
                           {L"file-link", EntryKind::File},
                           {L"dangling", EntryKind::Other},
                           {L"junction", EntryKind::Folder},
                       }));
}

TEST(CreateFolders, CreatesTheMissingFoldersAndLeavesTheOthers) {
  const TempFolder temp;
  const fs::path kept = temp.write("a/kept", "x");
  // Only b and c are missing; the existing folder a and its file are left as they are.
  create_folders(temp.path() / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::exists(kept));
  // Names ignore case, so all three folders count as present and nothing fails.
  create_folders(temp.path() / "A" / "B" / "c");  // all there, in another letter case
  // A trailing separator still creates d.
  create_folders(temp.path() / "a" / "b" / "d" / "");
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "d"));
  // The drive's root already exists and is accepted.
  create_folders(temp.path().root_path());
}

TEST(CreateFolders, FailsWhereNoFolderCanBe) {
  const TempFolder temp;
  temp.write("file", "x");
  // A file where the folder should be gives NotAFolder, and so does a file partway up the path.
  EXPECT_EQ(failure_of(temp.path() / "file"), FileErrorKind::NotAFolder);
  EXPECT_EQ(failure_of(temp.path() / "file" / "below"), FileErrorKind::NotAFolder);
  // A control character in the name gives InvalidName.
  EXPECT_EQ(failure_of(temp.path() / "bad\x01"
                                     "name"),
            FileErrorKind::InvalidName);
}

TEST(CreateFolders, CreatesBeyond260Characters) {
  const TempFolder temp;
  // Starts from the plain native path, so create_folders must handle the length by itself.
  std::wstring deep = temp.path().native();
  for (int i = 0; i < 6; ++i) {
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
  }
  create_folders(deep);
  const DWORD attributes = ::GetFileAttributesW((LR"(\\?\)" + deep).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0U);
  testing::remove_tree(testing::long_form(temp.path() / std::wstring(60, L'a')));
}

}  // namespace
}  // namespace tessaroll::platform
