#include "platform/files.h"

#include <fcntl.h>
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
  fs::permissions(target, fs::perms::owner_read);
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

mode_t permissions_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What a new file gets: 0644 as far as the umask allows.
mode_t fresh_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

std::size_t entry_count(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Saving over an existing name writes the file that the name leads to, keeps its permission
// bits and leaves every link as it was.
TEST(ReplaceFile, WritesWhatTheNameLeadsToAndKeepsItsPermissions) {
  const TempFolder temp;
  const auto file = [&](const char* name, mode_t mode) {
    const fs::path path = temp.write(name, "old");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  };
  const auto link = [&](const fs::path& target, const char* name) {
    fs::create_symlink(target, temp.path() / name);
    return temp.path() / name;
  };
  temp.make_folder("sub");

  struct Case {
    const char* what;
    fs::path name;     // the name that is saved to
    fs::path written;  // the file that must then hold the new content
    mode_t mode;       // and its permission bits
  };
  const Case cases[] = {
      {"plain file", file("plain.csv", 0644), temp.path() / "plain.csv", 0644},
      {"private file", file("private.csv", 0600), temp.path() / "private.csv", 0600},
      {"group may read", file("group.csv", 0640), temp.path() / "group.csv", 0640},
      {"only others may read", file("others.csv", 0604), temp.path() / "others.csv", 0604},
      {"executable", file("run.csv", 0750), temp.path() / "run.csv", 0750},
      {"symbolic link", link(file("target.csv", 0600), "link.csv"), temp.path() / "target.csv",
       0600},
      {"relative link from another folder", link("../rel-target.csv", "sub/rel.csv"),
       temp.path() / "rel-target.csv", 0640},
      {"chain of links", link("link.csv", "chain.csv"), temp.path() / "target.csv", 0600},
      {"link that leads nowhere", link(temp.path() / "made.csv", "dangling.csv"),
       temp.path() / "made.csv", fresh_file_mode()},
  };
  file("rel-target.csv", 0640);
  for (const Case& c : cases) {
    const bool was_link = fs::is_symlink(c.name);
    replace_file(c.name, "new");
    EXPECT_EQ(read_file(c.written), "new") << c.what;
    EXPECT_EQ(permissions_of(c.written), c.mode) << c.what;
    EXPECT_EQ(fs::is_symlink(c.name), was_link) << c.what;
  }
  EXPECT_EQ(entry_count(temp.path()), 12U) << "no temporary file is left";
  EXPECT_EQ(entry_count(temp.path() / "sub"), 1U);
}

// A hard link cannot be kept whole by an atomic replacement: like Qt's QSaveFile, the saved
// name gets a new file and the other names keep the old content.
TEST(ReplaceFile, SplitsAHardLinkAsQSaveFileDoes) {
  const TempFolder temp;
  const fs::path saved = temp.write("saved.csv", "old");
  fs::create_hard_link(saved, temp.path() / "other.csv");
  replace_file(saved, "new");
  EXPECT_EQ(read_file(saved), "new");
  EXPECT_EQ(read_file(temp.path() / "other.csv"), "old");
}

TEST(ReplaceFile, KeepsTheGroupOfTheFileItReplaces) {
  const TempFolder temp;
  const fs::path saved = temp.write("shared.csv", "old");
  const gid_t other_group = ::getegid() + 4321;
  if (::chown(saved.c_str(), static_cast<uid_t>(-1), other_group) != 0) {
    GTEST_SKIP() << "this user may not give a file another group";
  }
  ASSERT_EQ(::chmod(saved.c_str(), 0640), 0);
  replace_file(saved, "new");
  struct stat st {};
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, other_group);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

// A file that a plain write may not change is not replaced either.
TEST(ReplaceFile, RefusesWhereAPlainWriteWouldBeRefused) {
  const TempFolder temp;
  const fs::path read_only = temp.write("read-only.csv", "old");
  const fs::path owner_read = temp.write("owner-read.csv", "old");
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(owner_read.c_str(), 0400), 0);
  ASSERT_NE(::access(read_only.c_str(), W_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  fs::create_symlink(read_only, temp.path() / "link.csv");
  for (const fs::path& name : {read_only, owner_read, temp.path() / "link.csv"}) {
    try {
      replace_file(name, "new");
      ADD_FAILURE() << name << ": no exception";
    } catch (const FileError& error) {
      EXPECT_EQ(error.kind(), FileErrorKind::AccessDenied) << name << ": " << error.what();
      EXPECT_EQ(error.path(), name);
    }
  }
  EXPECT_EQ(read_file(read_only), "old");
  EXPECT_EQ(read_file(owner_read), "old");
  EXPECT_EQ(permissions_of(read_only), 0444U);
  EXPECT_EQ(entry_count(temp.path()), 3U) << "no temporary file is left";
}

// The temporary file's name must not make a legal name too long: whatever a plain write
// accepts saves, and whatever it refuses is refused with the same reason.
TEST(Files, SaveEveryNameThatAPlainWriteAccepts) {
  const TempFolder temp;
  std::string umlauts;
  for (int i = 0; i < 127; ++i) {
    umlauts += "\xc3\xbc";  // two bytes each
  }
  const std::string names[] = {
      std::string(234, 'a'), std::string(240, 'b'), std::string(255, 'c'),
      umlauts + "d",  // 255 bytes
  };
  for (const std::string& name : names) {
    ASSERT_LE(name.size(), 255U);
    const fs::path replaced = temp.path() / ("r" + name.substr(1));
    const fs::path created = temp.path() / ("n" + name.substr(1));
    EXPECT_NO_THROW(replace_file(replaced, "one")) << name.size();
    EXPECT_NO_THROW(replace_file(replaced, "two")) << name.size();
    EXPECT_EQ(read_file(replaced), "two");
    EXPECT_TRUE(create_new_file(created, "id"));
    EXPECT_EQ(read_file(created), "id");
  }
  EXPECT_EQ(entry_count(temp.path()), 8U) << "no temporary file is left";

  const fs::path too_long = temp.path() / std::string(256, 'e');
  ASSERT_LT(::open(too_long.c_str(), O_WRONLY | O_CREAT, 0644), 0);
  ASSERT_EQ(errno, ENAMETOOLONG) << "a plain write refuses 256 bytes";
  for (const auto& call : std::initializer_list<std::function<void()>>{
           [&] { replace_file(too_long, "x"); }, [&] { create_new_file(too_long, "x"); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const FileError& error) {
      EXPECT_EQ(error.kind(), FileErrorKind::NameTooLong) << error.what();
    }
  }
}

}  // namespace
}  // namespace tessaroll::platform
