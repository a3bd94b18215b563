// Folders of the POSIX layer where Linux alone has the case: FIFOs, devices and links among the
// entries, names that are no UTF-8, names counted in bytes, paths as bytes. The cases both
// systems share are in folders_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "platform/folders.h"
#include "platform/path.h"
#include "tests/support/platform_cases.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::listed;
using testing::TempFolder;

TEST(ListFolder, GivesFifosDevicesLinksAndByteNamesWhatTheyLeadTo) {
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
}

TEST(EntryKindOf, CallsADeviceOther) {
  EXPECT_EQ(entry_kind("/dev/null"), EntryKind::Other);
}

TEST(CreateFolders, RefusesANameOf256Bytes) {
  const TempFolder temp;
  try {
    create_folders(temp.path() / std::string(256, 'n'));
    ADD_FAILURE() << "no exception";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileErrorKind::NameTooLong) << error.what();
  }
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
