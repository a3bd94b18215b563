// Files of the platform layer, the same on both systems: existence, reading, no-replace
// creation, atomic replacement and what a failure leaves. Built into the Linux and the Windows
// suite; what one system alone has is in posix_files_test.cpp and
// tests/windows/win32_files_test.cpp.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_support.h"
#include "platform/folders.h"
#include "tests/support/links.h"
#include "tests/support/platform_cases.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::entry_count;
using testing::FailureCase;
using testing::read_file;
using testing::TempFolder;

constexpr const char* DENIED =
    "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";

TEST(ReadRegularFile, ReadsOnlySmallRegularFiles) {
  const TempFolder temp;
  const fs::path small = temp.write("small", "abc\r\n");
  const fs::path exact = temp.write("exact", std::string(16, 'x'));
  const fs::path large = temp.write("large", std::string(17, 'x'));
  const fs::path empty = temp.write("empty", "");

  EXPECT_EQ(read_regular_file(small, 16), "abc\r\n");  // bytes as stored, no text mode
  EXPECT_EQ(read_regular_file(exact, 16), std::string(16, 'x'));
  EXPECT_EQ(read_regular_file(empty, 16), "");
  EXPECT_EQ(read_regular_file(large, 16), std::nullopt);
  EXPECT_EQ(read_regular_file(temp.path(), 16), std::nullopt);
  EXPECT_EQ(read_regular_file(temp.path() / "missing", 16), std::nullopt);
  // Devices, which reading must not open or must not take for files.
#ifdef _WIN32
  const fs::path devices[] = {"NUL", temp.path() / "CON"};
#else
  const fs::path devices[] = {"/dev/zero"};
#endif
  for (const fs::path& device : devices) {
    EXPECT_EQ(read_regular_file(device, 16), std::nullopt) << device;
  }
}

// The bounded reading, against a file whose reads are scripted: one read where the file is as it
// was at the open; reads cut short before the size seen at the open do not end it, and a file
// that grew or shrank meanwhile is read to its end.
TEST(ReadBounded, OneReadUnlessTheFileChangedOrAReadCameBackShort) {
  struct Case {
    const char* what;
    std::uint64_t size_at_open;
    std::string content;        // what the file holds while it is read
    std::size_t most_per_read;  // a read gives at most this much
    std::optional<std::string> expected;
    int reads;  // expected calls, or 0 for any
  };
  const std::string x16(16, 'x');
  const Case cases[] = {
      {"as at the open", 5, "abcde", 100, "abcde", 1},
      {"empty", 0, "", 100, "", 1},
      {"at the limit", 16, x16, 100, x16, 1},
      {"one byte over the limit", 17, x16 + "y", 100, std::nullopt, 0},
      {"reads cut short", 5, "abcde", 2, "abcde", 3},
      {"grew after the open", 3, "abcdefgh", 100, "abcdefgh", 3},
      {"grew past the limit after the open", 3, x16 + "y", 100, std::nullopt, 0},
      {"shrank after the open", 8, "abc", 100, "abc", 2},
  };
  for (const Case& c : cases) {
    // A fresh buffer, and one that held a longer file before: only the new content may show.
    for (const std::size_t held : {std::size_t{0}, std::size_t{40}}) {
      std::string buffer(held, 'z');
      std::size_t position = 0;
      int reads = 0;
      const std::optional<std::string_view> read = read_bounded_into(
          buffer, c.size_at_open, 16,
          [&](char* data, std::size_t capacity) -> std::optional<std::size_t> {
            ++reads;
            const std::size_t n =
                std::min({capacity, c.most_per_read, c.content.size() - position});
            c.content.copy(data, n, position);
            position += n;
            return n;
          });
      EXPECT_EQ(read ? std::optional<std::string>(*read) : std::nullopt, c.expected)
          << c.what << ", buffer of " << held;
      if (held == 0 && c.reads != 0) {
        EXPECT_EQ(reads, c.reads) << c.what;
      }
    }
  }
  std::string buffer;
  EXPECT_EQ(read_bounded_into(
                buffer, 5, 16,
                [](char*, std::size_t) -> std::optional<std::size_t> { return std::nullopt; }),
            std::nullopt)
      << "a failed read";
}

TEST(EntryExists, AnswersForFilesFoldersAndMissingEntries) {
  const TempFolder temp;
  const fs::path file = temp.write("Data.TXT", "x");
  EXPECT_TRUE(entry_exists(file));
  EXPECT_TRUE(entry_exists(temp.path()));
  EXPECT_FALSE(entry_exists(temp.path() / "missing"));
  EXPECT_FALSE(entry_exists(temp.path() / "missing" / "below"));
  EXPECT_FALSE(entry_exists(file / "below"));
}

// Links are seen without being followed; one that leads nowhere counts as something there, which
// creating never replaces.
TEST(Links, AreSeenAndNeverReplacedByCreating) {
  const TempFolder temp;
  const fs::path target = temp.write("target", "t");
  if (!testing::make_link(temp.path() / "link.txt", target) ||
      !testing::make_link(temp.path() / "dangling.txt", temp.path() / "nowhere")) {
    GTEST_SKIP() << testing::SKIP_LINKS;
  }
  EXPECT_TRUE(entry_exists(temp.path() / "dangling.txt"));
  EXPECT_FALSE(create_new_file(temp.path() / "link.txt", "new"));
  EXPECT_FALSE(create_new_file(temp.path() / "dangling.txt", "new"));
  EXPECT_EQ(read_file(target), "t");
  EXPECT_FALSE(entry_exists(temp.path() / "nowhere"));
  EXPECT_EQ(entry_count(temp.path()), 3U);
}

TEST(CreateNewFile, CreatesExactlyTheGivenBytes) {
  const TempFolder temp;
  const fs::path target = temp.path() / "installation-id.txt";
  EXPECT_TRUE(create_new_file(target, "0123\r\n"));
  EXPECT_EQ(read_file(target), "0123\r\n");
  EXPECT_EQ(entry_count(temp.path()), 1U);  // no temporary file left
}

TEST(CreateNewFile, RefusesWhateverExistsAndLeavesItAlone) {
  const TempFolder temp;
  temp.write("file.txt", "old");
  temp.make_folder("folder.txt");

  EXPECT_FALSE(create_new_file(temp.path() / "file.txt", "new"));
  EXPECT_EQ(read_file(temp.path() / "file.txt"), "old");
  EXPECT_FALSE(create_new_file(temp.path() / "folder.txt", "new"));
  EXPECT_TRUE(fs::is_directory(temp.path() / "folder.txt"));
  EXPECT_EQ(entry_count(temp.path()), 2U);  // no temporary file left
  try {
    create_new_file(temp.path() / "missing" / "x.txt", "new");
    ADD_FAILURE() << "no exception";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileErrorKind::NotFound) << error.what();
    EXPECT_EQ(error.path(), temp.path() / "missing" / "x.txt");
  }
}

TEST(Saving, ReplacesTheWholeContentOrCreates) {
  const TempFolder temp;
  const fs::path target = temp.write("out.csv", std::string(1000, 'o'));
  replace_file(target, "new");
  EXPECT_EQ(read_file(target), "new");
  replace_file(temp.path() / "fresh.json", "{}\r\n");
  EXPECT_EQ(read_file(temp.path() / "fresh.json"), "{}\r\n");
  replace_file(target, "");
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";
}

// The portable kind is decided in the platform layer, with the operation and the caller's path;
// what failed leaves no temporary file and the old file as it was.
TEST(FileErrors, CarryAPortableKindTheOperationAndThePath) {
  const TempFolder temp;
  const fs::path locked = temp.make_folder("locked");
  const fs::path read_only = temp.write("locked/read-only.csv", "old");
  temp.set_permissions(read_only, fs::perms::owner_read);
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked)) << DENIED;
  const fs::path file = temp.write("file", "x");
  const fs::path folder = temp.make_folder("folder");

  const FailureCase cases[] = {
      {"replace in a folder without write access", [&] { replace_file(locked / "x", "new"); },
       FileErrorKind::AccessDenied, locked / "x"},
      {"create in a folder without write access", [&] { create_new_file(locked / "x", "new"); },
       FileErrorKind::AccessDenied, locked / "x"},
      {"replace a read-only file in a folder without write access",
       [&] { replace_file(read_only, "new"); }, FileErrorKind::AccessDenied, read_only},
      {"replace in a missing folder", [&] { replace_file(temp.path() / "gone" / "x", "new"); },
       FileErrorKind::NotFound, temp.path() / "gone" / "x"},
      {"create in a missing folder", [&] { create_new_file(temp.path() / "gone" / "x", "new"); },
       FileErrorKind::NotFound, temp.path() / "gone" / "x"},
      {"replace a folder", [&] { replace_file(folder, "new"); }, FileErrorKind::Exists, folder},
      {"a folder below a file", [&] { create_folders(file / "below"); }, FileErrorKind::NotAFolder,
       file},
  };
  testing::expect_failures(cases);
  EXPECT_EQ(read_file(read_only), "old");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(entry_count(locked), 1U) << "no temporary file is left";
  EXPECT_EQ(entry_count(temp.path()), 3U) << "no temporary file is left";
}

// A failed save says what it left at the name, so that the box speaks of an existing file only
// where there was one: a file that stood there is as it was; where nothing stood, nothing does.
TEST(Saving, AFailureSaysWhetherAFileStoodAtTheName) {
  const TempFolder temp;
  const fs::path locked = temp.make_folder("locked");
  const fs::path read_only = temp.write("locked/read-only.csv", "old");
  temp.set_permissions(read_only, fs::perms::owner_read);
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked)) << DENIED;
  const std::pair<fs::path, TargetState> cases[] = {
      {read_only, TargetState::Unchanged},
      {locked / "new.csv", TargetState::Absent},
      {temp.path() / "gone" / "new.csv", TargetState::Absent},
  };
  for (const auto& [name, left] : cases) {
    try {
      replace_file(name, "new");
      ADD_FAILURE() << name << ": no exception";
    } catch (const FileError& error) {
      EXPECT_EQ(error.target(), left) << error.what();
    }
  }
  EXPECT_EQ(read_file(read_only), "old");
  EXPECT_EQ(entry_count(locked), 1U) << "no temporary file is left";
}

// Where no new file may be made beside the old one but the old one may be written, a plain
// write would succeed: the content goes into the file itself, which stays the same file (its
// other names see the new content, a link to it stays a link). A failure of that write may
// leave the file cut short (see posix_files_test.cpp).
TEST(Saving, WritesIntoTheFileWhereNoNewFileCanBePutBesideIt) {
  const TempFolder temp;
  const fs::path locked = temp.make_folder("locked");
  const fs::path file = temp.write("locked/out.csv", std::string(1000, 'o'));
  const fs::path linked = temp.write("locked/linked.csv", "old");
  std::error_code no_hard_link;
  fs::create_hard_link(file, temp.path() / "hard.csv", no_hard_link);
  const bool has_link = testing::make_link(temp.path() / "link.csv", linked);
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked)) << DENIED;

  replace_file(file, "new");
  EXPECT_EQ(read_file(file), "new");
  if (!no_hard_link) {
    EXPECT_EQ(read_file(temp.path() / "hard.csv"), "new") << "the hard link stays whole";
  }
  if (has_link) {
    replace_file(temp.path() / "link.csv", "through the link");
    EXPECT_EQ(read_file(linked), "through the link");
    EXPECT_TRUE(fs::is_symlink(temp.path() / "link.csv"));
  }
  EXPECT_EQ(entry_count(locked), 2U) << "no temporary file is left";
  if (no_hard_link) {
    GTEST_SKIP() << "hard links left out: this system makes none here (" << no_hard_link.message()
                 << ")";
  }
  if (!has_link) {
    GTEST_SKIP() << testing::SKIP_LINKS;
  }
}

// A hard link cannot be kept whole by an atomic replacement: like Qt's QSaveFile, the saved
// name gets a new file and the other names keep the old content.
TEST(Saving, SplitsAHardLinkAsQSaveFileDoes) {
  const TempFolder temp;
  const fs::path saved = temp.write("saved.csv", "old");
  std::error_code error;
  fs::create_hard_link(saved, temp.path() / "other.csv", error);
  if (error) {
    GTEST_SKIP() << "this system makes no hard links here: " << error.message();
  }
  replace_file(saved, "new");
  EXPECT_EQ(read_file(saved), "new");
  EXPECT_EQ(read_file(temp.path() / "other.csv"), "old");
}

// The temporary file's name must not make a legal name too long: whatever a plain write
// accepts saves (up to 255 bytes on Linux, 255 UTF-16 units on Windows).
TEST(Files, SaveEveryNameThatAPlainWriteAccepts) {
  const TempFolder temp;
  for (const std::size_t length : {234U, 240U, 255U}) {
    const fs::path replaced = temp.path() / ("r" + std::string(length - 1, 'a'));
    const fs::path created = temp.path() / ("n" + std::string(length - 1, 'a'));
    EXPECT_NO_THROW(replace_file(replaced, "one")) << length;
    EXPECT_NO_THROW(replace_file(replaced, "two")) << length;
    EXPECT_EQ(read_file(replaced), "two") << length;
    EXPECT_TRUE(create_new_file(created, "id")) << length;
    EXPECT_EQ(read_file(created), "id") << length;
  }
  EXPECT_EQ(entry_count(temp.path()), 6U) << "no temporary file is left";
}

}  // namespace
}  // namespace tessaroll::platform
