/*
 * Tests the installation ID routines against real files in temporary folders. They cover how
 * oversized ID texts are classified, and how a fresh ID file is created: it never overwrites, does
 * not follow a link at the target, and reports failures as platform::FileError. They also cover
 * where the program's own ID file is found, under LOCALAPPDATA or under the home folder. Two
 * helpers check a new file's exact form and list a folder's names, which shows that no temporary
 * file remains.
 */
#include "inventory/id_file.h"

#include <gtest/gtest.h>

#include "inventory/installation_id.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempFolder;

// A fresh file is exactly 38 bytes: a 36-character UUID classified as version 4, then CRLF, in
// lowercase hex only. ASSERT_EQ returns only from this helper, so the caller goes on after a wrong
// size.
void expect_fresh_id_file(const fs::path& path) {
  const std::string content = read_file(path);
  ASSERT_EQ(content.size(), 38U) << path;
  EXPECT_EQ(content.substr(36), "\r\n");
  EXPECT_EQ(classify_installation_id(content.substr(0, 36)), "UUID4 (legacy)");
  EXPECT_EQ(content.find_first_of("ABCDEF"), std::string::npos);
}

// Only the target itself is left in its folder: no temporary file stays behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // The names are sorted so the comparison does not depend on directory order.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An ID file may hold far more than any ID form; such content is classified by the same rules
// (it is worked on in a copy of its own beyond 256 bytes).
TEST(ClassifyInstallationId, TextsLongerThanAnyForm) {
  const std::string uuid = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";
  const std::string hex = "3f2b8c1e9a4d4e7b8c2a1d5e6f7a8b9c";
  std::string prefixes;
  for (int i = 0; i < 60; ++i) {
    prefixes += "urn:uuid:";
  }
  // The first two cases are 256 and 257 bytes long (224 or 225 hyphens before the 32 hex digits),
  // on either side of the 256-byte limit. The others add hundreds of braces, repeated urn:uuid:
  // prefixes or a trailing extra digit.
  const struct {
    std::string value;
    std::string_view label;
  } cases[] = {
      {std::string(256 - hex.size(), '-') + hex, FORMAT_UUID4},
      {std::string(257 - hex.size(), '-') + hex, FORMAT_UUID4},
      {std::string(300, '{') + uuid + std::string(300, '}'), FORMAT_UUID4},
      {prefixes + uuid, FORMAT_UUID4},
      {"uu" + std::string("urn:") + "id:" + std::string(300, '-') + uuid, FORMAT_UUID4},
      {std::string(300, '-') + uuid + "0", ""},
      {"-" + std::string(300, '{') + uuid, ""},  // a hyphen ends the braces taken off
  };
  for (const auto& c : cases) {
    // The size is printed on failure because the values are too long to read.
    EXPECT_EQ(classify_installation_id(c.value), c.label) << c.value.size();
  }
}

TEST(CreateInstallationIdFile, WritesAFresh38ByteIdWithItsParents) {
  const TempFolder temp;
  const fs::path target = temp.path() / "a" / "b" / "installation-id.txt";
  // Both missing parent folders are created as well.
  EXPECT_TRUE(create_installation_id_file(target));
  expect_fresh_id_file(target);
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"installation-id.txt"});
}

TEST(CreateInstallationIdFile, NeverReplacesWhatExists) {
  const TempFolder temp;
  // Existing targets: a file with content, an empty file, a folder and, outside Windows, a link to
  // a file that does not exist.
  const fs::path file = temp.write("file/installation-id.txt", "kept");
  const fs::path empty = temp.write("empty/installation-id.txt", "");
  const fs::path folder = temp.make_folder("folder/installation-id.txt");
#ifndef _WIN32
  const fs::path elsewhere = temp.path() / "elsewhere.txt";
  const fs::path dangling = temp.make_folder("dangling") / "installation-id.txt";
  fs::create_symlink(elsewhere, dangling);
#endif

  EXPECT_FALSE(create_installation_id_file(file));
  EXPECT_FALSE(create_installation_id_file(empty));
  EXPECT_FALSE(create_installation_id_file(folder));

  EXPECT_EQ(read_file(file), "kept");
  EXPECT_EQ(read_file(empty), "");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_LINKS;
#else
  // A dangling link counts as existing: the call fails, no file appears where the link points, and
  // the link itself remains.
  EXPECT_FALSE(create_installation_id_file(dangling));
  EXPECT_FALSE(fs::exists(elsewhere)) << "a link at the target must not lead the write elsewhere";
  EXPECT_TRUE(fs::is_symlink(dangling));
#endif
}

TEST(CreateInstallationIdFile, PassesFailuresOnAndLeavesNothingBehind) {
  const TempFolder temp;
  temp.write("blocker", "a file where a folder must go");
  try {
    // A file where a parent folder must go yields NotAFolder, naming the blocking file's path and
    // not the target's.
    create_installation_id_file(temp.path() / "blocker" / "installation-id.txt");
    ADD_FAILURE() << "no exception";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.kind(), platform::FileErrorKind::NotAFolder) << error.what();
    EXPECT_EQ(error.path(), temp.path() / "blocker");
  }

  const fs::path locked = temp.make_folder("locked");
  // Read and execute without write. The check below stops the test if permissions are bypassed,
  // since the write would then succeed.
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  try {
    create_installation_id_file(locked / "installation-id.txt");
    ADD_FAILURE() << "no exception";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.kind(), platform::FileErrorKind::AccessDenied) << error.what();
  }
  // Even after the failure, nothing is left in the folder.
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(EnsureOwnInstallationId, CreatesOnceInTheProgramDataFolder) {
  const TempFolder temp;
  ScopedEnv local;
  local.set("LOCALAPPDATA", platform::path_to_utf8(temp.path()));

  const fs::path own = ensure_own_installation_id();
  EXPECT_EQ(own, temp.path() / "VelmoraSoftware" / "Tessaroll" / "installation-id.txt");
  expect_fresh_id_file(own);

  const std::string first = read_file(own);
  // A second call returns the same path and leaves the written content unchanged.
  EXPECT_EQ(ensure_own_installation_id(), own);
  EXPECT_EQ(read_file(own), first);

  // An invalid own file is left alone as well.
  temp.write("VelmoraSoftware/Tessaroll/installation-id.txt", "kaputt");
  ensure_own_installation_id();
  EXPECT_EQ(read_file(own), "kaputt");
}

TEST(EnsureOwnInstallationId, FallsBackToTheHomeFolder) {
  const TempFolder temp;
  ScopedEnv env;
  // An empty LOCALAPPDATA counts as unset, and the ID goes under AppData/Local in the home folder.
  env.set("LOCALAPPDATA", "").set(testing::HOME_VARIABLE, platform::path_to_utf8(temp.path()));
  EXPECT_EQ(ensure_own_installation_id(), temp.path() / "AppData" / "Local" / "VelmoraSoftware" /
                                              "Tessaroll" / "installation-id.txt");
}

TEST(EnsureOwnInstallationId, UsesTheLocalAppDataFolderAsTheSystemGaveIt) {
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_BYTE_NAMES;
#endif
  const TempFolder temp;
  ScopedEnv env;
  env.set("LOCALAPPDATA", (temp.path() / "M\xfcller").string());  // not UTF-8
  const fs::path own = ensure_own_installation_id();
  EXPECT_EQ(own,
            temp.path() / "M\xfcller" / "VelmoraSoftware" / "Tessaroll" / "installation-id.txt");
  expect_fresh_id_file(own);
  // Only the byte-named folder exists, so the path was used as given and was not recoded into a
  // second name.
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"M\xfcller"});
}

}  // namespace
}  // namespace tessaroll
