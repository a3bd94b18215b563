// Folders of the Windows layer where Windows alone has the case: links and junctions, names that
// differ only in letter case, names that Windows refuses, paths beyond 260 characters. The cases
// both systems share are in tests/platform/folders_test.cpp.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/win32/win32.h"
#include "tests/support/platform_cases.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::create_folders_failure;
using testing::listed;
using testing::TempFolder;

TEST(ListFolder, ListsBeyond260Characters) {
  const TempFolder temp;
  std::wstring deep = testing::long_form(temp.path());
  for (int i = 0; i < 6; ++i) {
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
  }
  testing::make_folders(deep + L"\\inner");
  ASSERT_GT(deep.size(), 300U);
  EXPECT_EQ(listed(fs::path(deep.substr(4))),
            (std::map<std::wstring, EntryKind>{{L"inner", EntryKind::Folder}}));
  testing::remove_tree(testing::long_form(temp.path() / std::wstring(60, L'a')));
}

// Real links, where the system can make them: on Windows, not under Wine 8.
TEST(ListFolder, FollowsLinksAndJunctions) {
  const TempFolder temp;
  const fs::path target = temp.make_folder("target");
  const fs::path file = temp.write("file", "x");
  const fs::path f = temp.make_folder("f");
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
  EXPECT_EQ(listed(f), (std::map<std::wstring, EntryKind>{
                           {L"link", EntryKind::Folder},
                           {L"file-link", EntryKind::File},
                           {L"dangling", EntryKind::Other},
                           {L"junction", EntryKind::Folder},
                       }));
}

// Names that differ only in letter case name the same entry.
TEST(Names, IgnoreLetterCase) {
  const TempFolder temp;
  temp.write("file", "x");
  EXPECT_EQ(entry_kind(temp.path() / "FILE"), EntryKind::File);
  create_folders(temp.path() / "a" / "b" / "c");
  create_folders(temp.path() / "A" / "B" / "c");  // all there, in another letter case
  EXPECT_EQ(listed(temp.path() / "a"),
            (std::map<std::wstring, EntryKind>{{L"b", EntryKind::Folder}}));
}

TEST(CreateFolders, TakesADriveRootAsThereAndRefusesWhatWindowsRefuses) {
  const TempFolder temp;
  create_folders(temp.path().root_path());
  EXPECT_EQ(create_folders_failure(temp.path() / "bad\x01"
                                                 "name"),
            FileErrorKind::InvalidName);
}

TEST(CreateFolders, CreatesBeyond260Characters) {
  const TempFolder temp;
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
