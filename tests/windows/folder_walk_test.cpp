// The Windows folder walk: names, kinds of entries, links and junctions, long paths.
#include "platform/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/win32/find_entry.h"
#include "platform/win32/win32.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// One file the walk handed over: where it lies below the root and what file.read(100) returned for
// it.
struct Match {
  std::string where;  // folders joined by "\", then the file name
  std::optional<std::string> content;
};

// Everything one walk reported, each list in the order its callback was called.
struct WalkResult {
  std::vector<std::string> offered;  // every name the matcher saw, as "folders\name"
  std::vector<Match> matches;
};

// Builds the "folders\name" form used in the expectations; for example {"a", "c"} and "x" give
// "a\c\x", and no folders give the bare name.
std::string joined(std::span<const std::string> folders, std::string_view name) {
  std::string text;
  for (const std::string& folder : folders) {
    text += folder + "\\";
  }
  return text += name;
}

// Walks `root`; the matcher accepts names equal to `wanted` without regard to ASCII case.
WalkResult walk(const fs::path& root, std::string_view wanted = "installation-id.txt") {
  WalkResult result;
  std::vector<std::string> current;  // the folders of the last match, for the offered names
  walk_folders(
      root,
      [&](std::string_view name) {
        result.offered.emplace_back(name);
        // The four-iterator std::equal compares lengths as well, so a name that merely starts with
        // `wanted` is refused.
        return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                          [](char a, char b) {
                            // Converting to unsigned char first keeps std::tolower defined for the
                            // bytes above 127 found in UTF-8 names.
                            return std::tolower(static_cast<unsigned char>(a)) ==
                                   std::tolower(static_cast<unsigned char>(b));
                          });
      },
      [&](const MatchedFile& file) {
        // The content is read while the match is reported, through the MatchedFile the walk passes
        // in.
        result.matches.push_back({joined(file.folders(), file.name()), file.read(100)});
      });
  return result;
}

// Only the locations of the matches, in walk order; tests that do not check the order sort them.
std::vector<std::string> places(const WalkResult& result) {
  std::vector<std::string> where;
  for (const Match& match : result.matches) {
    where.push_back(match.where);
  }
  return where;
}

TEST(FindEntry, TellsFoldersFilesLinksAndJunctionsApartFromTheFindData) {
  using win32::FindEntryKind;
  // The kind follows from the attributes and the reparse tag alone. From the cases: without the
  // directory flag an entry is a File whatever its tag; a folder is LinkToFolder only with the
  // reparse flag and a link tag or tag 0, while junctions, cloud placeholders and deduplicated
  // folders count as plain folders.
  constexpr std::uint32_t DIR = FILE_ATTRIBUTE_DIRECTORY;
  constexpr std::uint32_t REPARSE = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr std::uint32_t CLOUD = 0x9000101AU;        // IO_REPARSE_TAG_CLOUD_1
  constexpr std::uint32_t LX_SYMLINK = 0xA000001DU;   // a WSL symbolic link
  constexpr std::uint32_t DEDUP = 0x80000013U;        // IO_REPARSE_TAG_DEDUP
  constexpr std::uint32_t APPEXECLINK = 0x8000001BU;  // IO_REPARSE_TAG_APPEXECLINK
  struct Case {
    const char* what;
    std::uint32_t attributes;
    std::uint32_t tag;
    FindEntryKind kind;
  };
  const Case cases[] = {
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, FindEntryKind::File},
      {"file with no other attribute", FILE_ATTRIBUTE_NORMAL, 0, FindEntryKind::File},
      {"plain folder", DIR, 0, FindEntryKind::Folder},
      {"hidden system folder", DIR | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0,
       FindEntryKind::Folder},
      {"stale tag without the reparse flag", DIR, IO_REPARSE_TAG_SYMLINK, FindEntryKind::Folder},
      {"symbolic link to a folder", DIR | REPARSE, IO_REPARSE_TAG_SYMLINK,
       FindEntryKind::LinkToFolder},
      {"junction", DIR | REPARSE, IO_REPARSE_TAG_MOUNT_POINT, FindEntryKind::Folder},
      {"hidden junction", DIR | REPARSE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       IO_REPARSE_TAG_MOUNT_POINT, FindEntryKind::Folder},
      {"other link kind to a folder", DIR | REPARSE, LX_SYMLINK, FindEntryKind::LinkToFolder},
      {"tag 0 (Wine: a Linux symbolic link)", DIR | REPARSE, 0, FindEntryKind::LinkToFolder},
      {"cloud placeholder folder", DIR | REPARSE, CLOUD, FindEntryKind::Folder},
      {"deduplicated folder", DIR | REPARSE, DEDUP, FindEntryKind::Folder},
      {"symbolic link to a file", FILE_ATTRIBUTE_ARCHIVE | REPARSE, IO_REPARSE_TAG_SYMLINK,
       FindEntryKind::File},
      {"app execution alias", FILE_ATTRIBUTE_ARCHIVE | REPARSE, APPEXECLINK, FindEntryKind::File},
      {"junction tag on a file", FILE_ATTRIBUTE_ARCHIVE | REPARSE, IO_REPARSE_TAG_MOUNT_POINT,
       FindEntryKind::File},
  };
  for (const Case& c : cases) {
    // The case's description goes to the output on failure.
    EXPECT_EQ(win32::classify_find_entry(c.attributes, c.tag), c.kind) << c.what;
  }
}

TEST(WalkFolders, ReportsNamesAsCreatedAndTheFirstMatchPerFolder) {
  const TempFolder temp;
  temp.write("Installation-ID.TXT", "top");
  // Wide literals: a narrow path is taken in the ANSI code page on Windows.
  temp.write(L"Velmora Software/\u00dcbersicht/installation-id.txt", "umlaut");
  temp.write(L"Velmora Software/Demo/bin/conf/INSTALLATION-ID.txt", "deep");
  temp.write(L"Emoji \U0001F600/installation-id.txt", "emoji");
  // This file does not match, yet its name must still be offered to the matcher.
  temp.write(L"Other/\u00c4rger \u20ac.TXT", "");

  const WalkResult result = walk(temp.path());
  std::vector<std::string> where = places(result);
  std::sort(where.begin(), where.end());
  // Sorted because this test does not fix the order; each folder holding the file contributes one
  // match, down to four levels deep.
  EXPECT_EQ(where, (std::vector<std::string>{
                       "Emoji \U0001F600\\installation-id.txt",
                       "Installation-ID.TXT",
                       "Velmora Software\\Demo\\bin\\conf\\INSTALLATION-ID.txt",
                       "Velmora Software\\\u00dcbersicht\\installation-id.txt",
                   }));
  // file.read(100) gave a value for every match, the non-ASCII and emoji paths included.
  for (const Match& match : result.matches) {
    EXPECT_TRUE(match.content.has_value()) << match.where;
  }
  // The non-matching name reached the matcher as UTF-8, unchanged.
  EXPECT_NE(std::find(result.offered.begin(), result.offered.end(), "\u00c4rger \u20ac.TXT"),
            result.offered.end());
}

TEST(WalkFolders, EachFolderComesBeforeItsSubtreeAndSubtreesStayTogether) {
  const TempFolder temp;
  for (const char* folder : {"a", "a/c", "a/c/d", "b", "b/e"}) {
    // Each of the five folders holds its own id file, with the folder's name as content.
    temp.write(fs::path(folder) / "installation-id.txt", folder);
  }
  const std::vector<std::string> where = places(walk(temp.path()));
  ASSERT_EQ(where.size(), 5U);
  const auto at = [&](const std::string& folder) {
    return std::find(where.begin(), where.end(), folder + "\\installation-id.txt") - where.begin();
  };
  // A parent comes before its children.
  EXPECT_LT(at("a"), at("a\\c"));
  // d comes right after c, and e right after b: a subtree is finished before a sibling's files
  // appear.
  EXPECT_EQ(at("a\\c") + 1, at("a\\c\\d"));
  EXPECT_EQ(at("b") + 1, at("b\\e"));
  // Siblings a and b may come in either order, but b never lands inside a's subtree.
  EXPECT_TRUE(at("b") < at("a") || at("b") > at("a\\c\\d"));
}

TEST(WalkFolders, FileAndFolderNamedLikeTheIdFileAreToldApart) {
  const TempFolder temp;
  // Here installation-id.txt is a folder, holding inner.txt; it must not be matched or read as a
  // file.
  temp.write("a/installation-id.txt/inner.txt", "");  // a folder with that name
  temp.write("b/installation-id.txt", "file");
  temp.write("c/installation-id.txt/installation-id.txt", "inside");

  const WalkResult result = walk(temp.path());
  std::vector<std::string> where = places(result);
  std::sort(where.begin(), where.end());
  // The folder c\installation-id.txt is entered like any other, so the file inside it is found.
  EXPECT_EQ(where, (std::vector<std::string>{
                       "b\\installation-id.txt",
                       "c\\installation-id.txt\\installation-id.txt",
                   }));
  // The matcher is asked about file entries only.
  EXPECT_EQ(std::count(result.offered.begin(), result.offered.end(), "installation-id.txt"), 2);
  // The walk still descends into the folder named like the id file.
  EXPECT_NE(std::find(result.offered.begin(), result.offered.end(), "inner.txt"),
            result.offered.end());
}

TEST(WalkFolders, RootThatIsMissingOrAFileYieldsNothing) {
  const TempFolder temp;
  const fs::path file = temp.write("installation-id.txt", "x");
  // A missing root, a file as root and an empty path each give no names at all.
  EXPECT_TRUE(walk(temp.path() / "missing").offered.empty());
  EXPECT_TRUE(walk(file).offered.empty());
  EXPECT_TRUE(walk(fs::path()).offered.empty());
}

TEST(WalkFolders, ReachesAndReadsFilesBeyond260Characters) {
  const TempFolder temp;
  std::wstring deep = testing::long_form(temp.path());
  for (int i = 0; i < 8; ++i) {
    // Eight folders of 60 characters each, named from k to r, add 8 × 61 characters to the root.
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'k' + i));
  }
  testing::make_folders(deep);
  testing::write_file(deep + L"\\installation-id.txt", "far down");
  ASSERT_GT(deep.size(), 400U);

  const WalkResult result = walk(temp.path());
  ASSERT_EQ(result.matches.size(), 1U);
  // Eight backslashes: one after each of the eight folders before the file name.
  EXPECT_EQ(std::count(result.matches[0].where.begin(), result.matches[0].where.end(), '\\'), 8);
  EXPECT_EQ(result.matches[0].content, "far down");
  // The deep tree is removed from its top folder, through the long form of the path.
  testing::remove_tree(testing::long_form(temp.path() / std::wstring(60, L'k')));
}

// Real links, where the system can make them: on Windows, not under Wine 8.
TEST(WalkFolders, SymbolicLinkIsNotEnteredJunctionIsAndLoopsEnd) {
  const TempFolder temp;
  const fs::path target = temp.make_folder("elsewhere");
  temp.write("elsewhere/installation-id.txt", "x");
  const fs::path tree = temp.make_folder("tree");
  // Each make_ call reports whether the system made the entry, and the expectations follow what
  // exists.
  const bool has_link = testing::make_symbolic_link(testing::long_form(tree / "link"),
                                                    testing::long_form(target), true);
  const bool has_junction =
      testing::make_junction(testing::long_form(tree / "junction"), testing::long_form(target));
  const bool has_loop =
      testing::make_junction(testing::long_form(tree / "loop"), testing::long_form(tree));
  if (!has_link && !has_junction) {
    GTEST_SKIP() << "this system makes neither symbolic links nor junctions (Wine 8)";
  }
  std::vector<std::string> where = places(walk(tree));
  std::sort(where.begin(), where.end());
  std::vector<std::string> expected;
  // The junction to `elsewhere` is entered, so its file is found; the symbolic link is not
  // followed, so the same file does not show a second time.
  if (has_junction) {
    expected.push_back("junction\\installation-id.txt");
  }
  // The loop junction leads back to the root, which is on the path: it is not entered again.
  EXPECT_EQ(where, expected) << (has_loop ? "with" : "without") << " the loop junction";
  // The root itself is entered even when it is a link.
  if (has_link) {
    // Walking from the link itself finds the target's file, named relative to the link.
    EXPECT_EQ(places(walk(tree / "link")), std::vector<std::string>{"installation-id.txt"});
  }
}

}  // namespace
}  // namespace tessaroll::platform
