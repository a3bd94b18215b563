// Files of the Windows layer where Windows alone has the case: its error codes, files that other
// programs hold, names that differ only in letter case or that Windows reinterprets, read-only
// attributes and access lists, paths beyond 260 characters, pipes as save targets. The cases both
// systems share are in tests/platform/files_test.cpp.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/win32/win32.h"
// sddl.h after windows.h
#include <sddl.h>
#include "tests/support/platform_cases.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::entry_count;
using testing::FailureCase;
using testing::read_file;
using testing::TempFolder;

// A path far beyond 260 characters below `base`, in long form.
std::wstring deep_folder(const fs::path& base) {
  std::wstring path = testing::long_form(base);
  for (int i = 0; i < 8; ++i) {
    path += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
  }
  testing::make_folders(path);
  return path;
}

// MSVC's and MinGW's standard libraries map some of these codes to different std::errc values;
// the platform's own mapping gives the same kind everywhere.
TEST(FileErrorKinds, ComeFromTheWin32CodeItself) {
  const std::pair<DWORD, FileErrorKind> cases[] = {
      {ERROR_FILE_NOT_FOUND, FileErrorKind::NotFound},
      {ERROR_PATH_NOT_FOUND, FileErrorKind::NotFound},
      {ERROR_BAD_NETPATH, FileErrorKind::NotFound},
      {ERROR_ACCESS_DENIED, FileErrorKind::AccessDenied},
      {ERROR_SHARING_VIOLATION, FileErrorKind::InUse},
      {ERROR_LOCK_VIOLATION, FileErrorKind::InUse},
      {ERROR_USER_MAPPED_FILE, FileErrorKind::InUse},
      {ERROR_FILE_EXISTS, FileErrorKind::Exists},
      {ERROR_ALREADY_EXISTS, FileErrorKind::Exists},
      {ERROR_DISK_FULL, FileErrorKind::DiskFull},
      {ERROR_HANDLE_DISK_FULL, FileErrorKind::DiskFull},
      {ERROR_DISK_QUOTA_EXCEEDED, FileErrorKind::DiskFull},
      {ERROR_FILENAME_EXCED_RANGE, FileErrorKind::NameTooLong},
      {ERROR_INVALID_NAME, FileErrorKind::InvalidName},
      {ERROR_BAD_PATHNAME, FileErrorKind::InvalidName},
      {ERROR_WRITE_PROTECT, FileErrorKind::ReadOnly},
      {ERROR_NOT_READY, FileErrorKind::Other},
      {ERROR_CRC, FileErrorKind::Other},
  };
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(win32::file_error_kind(code), kind) << "error " << code;
  }
}

// Situations that only Windows has give their kinds from the system's own answers.
TEST(FileErrorKinds, ComeFromRealFailuresWithTheCallersPath) {
  const TempFolder temp;
  const fs::path held = temp.write("held.txt", "old");
  // Held open by another program without any sharing, as an editor or a scanner may do.
  win32::UniqueHandle holder(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  const FailureCase cases[] = {
      {"replace a file held open without sharing", [&] { replace_file(held, "new"); },
       FileErrorKind::InUse, held},
      {"a name with a character that Windows refuses",
       [&] {
         replace_file(temp.path() /
                          "a\x01"
                          "b",
                      "new");
       },
       FileErrorKind::InvalidName,
       temp.path() / "a\x01"
                     "b"},
  };
  testing::expect_failures(cases);
  holder.reset();
  EXPECT_EQ(read_file(held), "old");
  EXPECT_EQ(entry_count(temp.path()), 1U) << "no temporary file is left";
}

// Names that differ only in letter case name the same file.
TEST(Names, IgnoreLetterCase) {
  const TempFolder temp;
  temp.write("Upper.TXT", "old");
  EXPECT_TRUE(entry_exists(temp.path() / "upper.txt"));
  EXPECT_FALSE(create_new_file(temp.path() / "upper.txt", "new"));
  EXPECT_EQ(read_file(temp.path() / "Upper.TXT"), "old");
  EXPECT_EQ(entry_count(temp.path()), 1U);
}

TEST(ReadRegularFile, FileLockedByAnotherHandleIsUnreadable) {
  const TempFolder temp;
  const fs::path path = temp.write("locked", "secret");
  const win32::UniqueHandle lock(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock);
  EXPECT_EQ(read_regular_file(path, 100), std::nullopt);
}

// A program that holds the file keeps the replacement out, but that is no reason to give up the
// replacement in one step: the file is not written directly, the save says that it is in use,
// and nothing is left beside it. So for a holder that shares only reading, and for one that
// shares writing too (the file could be written, only its name cannot go).
TEST(Saving, AFileHeldWithoutSharingDeletionKeepsItsOldContent) {
  const TempFolder temp;
  for (const DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    const fs::path target = temp.write("state-" + std::to_string(sharing) + ".json", "old");
    {
      // Open without FILE_SHARE_DELETE, as an editor or a scanner may hold it.
      const win32::UniqueHandle holder(::CreateFileW(target.c_str(), GENERIC_READ, sharing, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                     nullptr));
      ASSERT_TRUE(holder);
      try {
        replace_file(target, "new");
        ADD_FAILURE() << sharing << ": no exception";
      } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileErrorKind::InUse) << sharing << ": " << error.what();
        EXPECT_EQ(error.target(), TargetState::Unchanged) << sharing;
      }
    }
    EXPECT_EQ(read_file(target), "old") << sharing;
  }
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";
}

// A file that a plain write may not change is not replaced either.
TEST(Saving, RefusesWhereAPlainWriteWouldBeRefused) {
  const TempFolder temp;
  const fs::path shared_for_reading = temp.write("reading.csv", "old");
  const win32::UniqueHandle reader(::CreateFileW(shared_for_reading.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  const fs::path read_only = temp.write("read-only.csv", "old");
  ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  // Windows refuses to write a read-only file to everyone; Wine run as root lets it through.
  const bool read_only_holds = !win32::UniqueHandle(::CreateFileW(
      read_only.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

  std::vector<std::pair<fs::path, FileErrorKind>> cases = {
      {shared_for_reading, FileErrorKind::InUse}};
  if (read_only_holds) {
    cases.emplace_back(read_only, FileErrorKind::AccessDenied);
  }
  for (const auto& [name, kind] : cases) {
    try {
      replace_file(name, "new");
      ADD_FAILURE() << name << ": no exception";
    } catch (const FileError& error) {
      EXPECT_EQ(error.kind(), kind) << error.what();
      EXPECT_EQ(read_file(name), "old");
    }
  }
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";
  ::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!read_only_holds) {
    GTEST_SKIP() << "this system lets a plain write change a read-only file (Wine run as root): "
                    "the read-only case is not verified here";
  }
}

// A pipe is no file: a plain write would go into it, a replacement would put a file in its
// place. It is refused and nothing is written into it.
TEST(Saving, RefusesAPipe) {
  const std::wstring name = LR"(\\.\pipe\)" + testing::unique_name(L"tessaroll-test-");
  const win32::UniqueHandle pipe(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 4096, 0, nullptr));
  ASSERT_TRUE(pipe);
  const bool shown = ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  try {
    replace_file(fs::path(name), "new");
    ADD_FAILURE() << "no exception";
  } catch (const FileError& error) {
    if (shown) {
      EXPECT_EQ(error.kind(), FileErrorKind::NotAFile) << error.what();
    }
    EXPECT_FALSE(error.target_changed());
  }
  char buffer[8];
  DWORD read = 0;
  ::ConnectNamedPipe(pipe.get(), nullptr);  // no wait: a client that connected is taken
  EXPECT_FALSE(::ReadFile(pipe.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
      << "nothing is written into the pipe";
  if (!shown) {
    GTEST_SKIP() << "this system shows no attributes for a pipe (Wine): only that nothing is "
                    "written into it is checked";
  }
}

// A file whose access rules were set for it alone keeps them when it is replaced.
TEST(Saving, KeepsAccessRulesSetForTheFileAlone) {
  const TempFolder temp;
  const fs::path target = temp.write("private.csv", "old");
  // Full access for the owner only, not inherited from the folder.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr));
  const bool set = ::SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  const auto dacl_text = [](const fs::path& path) {
    DWORD size = 0;
    ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 ||
        !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size)) {
      return std::wstring();
    }
    LPWSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
      return std::wstring();
    }
    std::wstring result(text);
    ::LocalFree(text);
    return result;
  };
  const std::wstring before = dacl_text(target);
  if (!set || before.find(L"D:P") == std::wstring::npos) {
    GTEST_SKIP() << "this system keeps no access rules for files (Wine)";
  }
  replace_file(target, "new");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(dacl_text(target), before);
}

// A scanner or indexer that holds a file for a moment delays a save; it does not fail it.
TEST(HeldFiles, AreTriedAgainForAboutASecond) {
  struct Case {
    DWORD error;
    DWORD waited;
    bool access_denied_too;
    std::optional<DWORD> delay;
  };
  const Case cases[] = {
      {ERROR_SHARING_VIOLATION, 0, false, 10},
      {ERROR_SHARING_VIOLATION, 10, true, 10},
      {ERROR_ACCESS_DENIED, 40, true, 40},
      {ERROR_ACCESS_DENIED, 0, false, std::nullopt},  // opening a read-only file: for good
      {ERROR_SHARING_VIOLATION, 900, false, 100},     // never beyond the second
      {ERROR_SHARING_VIOLATION, 1000, false, std::nullopt},
      {ERROR_FILE_NOT_FOUND, 0, true, std::nullopt},
      {ERROR_SUCCESS, 0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::held_file_retry_delay(c.error, c.waited, c.access_denied_too), c.delay)
        << c.error << " after " << c.waited << " ms";
  }
  DWORD waited = 0;
  int tries = 1;
  while (const auto delay = win32::held_file_retry_delay(ERROR_SHARING_VIOLATION, waited, true)) {
    EXPECT_GT(*delay, 0U);
    waited += *delay;
    ++tries;
  }
  EXPECT_EQ(waited, win32::HELD_FILE_WAIT_MS);
  EXPECT_LE(tries, 12);
}

TEST(HeldFiles, AReplacementWaitsUntilTheHolderLetsGo) {
  const TempFolder temp;
  // An opener that shares only reading keeps a writer out; one that shares reading and writing
  // but not deleting lets the write through and keeps the move out.
  for (const DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    const fs::path target = temp.write("held-" + std::to_string(sharing) + ".csv", "old");
    win32::UniqueHandle holder(::CreateFileW(target.c_str(), GENERIC_READ, sharing, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    std::thread release([&holder] {
      ::Sleep(150);
      holder.reset();
    });
    EXPECT_NO_THROW(replace_file(target, "new")) << sharing;
    release.join();
    EXPECT_EQ(read_file(target), "new") << sharing;
  }
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";
}

// A name that Windows would take for a device or shorten is never created or opened for
// writing: the product concerned stays without an ID ("Kennung fehlt") rather than getting a
// file under another name or writing into a device.
TEST(ReinterpretedNames, AreRefusedForEverythingThatWrites) {
  const std::pair<const wchar_t*, bool> names[] = {
      {L"CON", true},       {L"con", true},       {L"Nul.txt", true},  {L"AUX.tar.gz", true},
      {L"prn", true},       {L"COM1", true},      {L"com9.log", true}, {L"LPT1", true},
      {L"lpt0", true},      {L"COM\u00b9", true}, {L"CON .txt", true}, {L"CONIN$", true},
      {L"conout$.x", true}, {L"data.", true},     {L"data ", true},    {L"...", true},
      {L"CONSOLE", false},  {L"COM10", false},    {L"NULL", false},    {L"xCON", false},
      {L"con-x", false},    {L".CON", false},     {L"a.b", false},     {L".hidden", false},
      {L".", false},        {L"..", false},       {L" data", false},   {L"COM", false},
  };
  for (const auto& [name, reinterpreted] : names) {
    EXPECT_EQ(win32::is_reinterpreted_name(name), reinterpreted) << win32::to_utf8(name);
  }

  const TempFolder temp;
  const auto kind_of_failure =
      [](const std::function<void()>& call) -> std::optional<FileErrorKind> {
    try {
      call();
    } catch (const FileError& error) {
      return error.kind();
    }
    return std::nullopt;
  };
  for (const wchar_t* name : {L"CON", L"nul.txt", L"Com1", L"LPT9.log", L"data.", L"data "}) {
    const fs::path folder = temp.path() / name;
    const fs::path file = folder / "installation-id.txt";
    const std::string shown = win32::to_utf8(name);
    EXPECT_EQ(kind_of_failure([&] { create_folders(folder); }), FileErrorKind::InvalidName)
        << shown;
    EXPECT_EQ(kind_of_failure([&] { entry_exists(file); }), FileErrorKind::InvalidName) << shown;
    EXPECT_EQ(kind_of_failure([&] { create_new_file(file, "id"); }), FileErrorKind::InvalidName)
        << shown;
    EXPECT_EQ(kind_of_failure([&] { create_new_file(folder, "id"); }), FileErrorKind::InvalidName)
        << shown;
    EXPECT_EQ(kind_of_failure([&] { replace_file(folder, "x"); }), FileErrorKind::InvalidName)
        << shown;
  }
  EXPECT_EQ(entry_count(temp.path()), 0U) << "nothing made under another name";
  // In "\\?\" form every name means itself.
  const std::wstring exact = testing::long_form(temp.path() / "data.");
  EXPECT_TRUE(create_new_file(fs::path(exact), "id"));
  EXPECT_EQ(entry_count(temp.path()), 1U);
  ::DeleteFileW(exact.c_str());  // beyond what the plain paths of the clean-up can name
}

TEST(Files, WorkOnPathsLongerThan260Characters) {
  const TempFolder temp;
  const std::wstring deep = deep_folder(temp.path());
  ASSERT_GT(deep.size(), 400U);
  const fs::path folder(deep.substr(4));  // the plain form, as a user would give it
  const fs::path file = folder / "installation-id.txt";

  EXPECT_TRUE(entry_exists(folder));
  EXPECT_FALSE(entry_exists(file));
  EXPECT_TRUE(create_new_file(file, "id\r\n"));
  EXPECT_FALSE(create_new_file(file, "other\r\n"));
  EXPECT_EQ(read_regular_file(file, 100), "id\r\n");
  replace_file(file, "replaced");
  EXPECT_EQ(read_regular_file(file, 100), "replaced");
  testing::remove_tree(testing::long_form(temp.path() / std::wstring(60, L'a')));
}

}  // namespace
}  // namespace tessaroll::platform
