// Files of the POSIX layer where Linux alone has the case: FIFOs, devices and sockets as save
// targets, mounts and sticky folders that keep a new file from being put beside the old one, a
// write into the file itself that fails, links that the system does not follow, permission bits
// and groups, names counted in bytes. The cases both systems share are in files_test.cpp.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/platform_cases.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::platform {
namespace {

namespace fs = std::filesystem;
using testing::entry_count;
using testing::read_file;
using testing::TempFolder;

constexpr const char* DENIED =
    "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";

struct stat lstat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The kind of the FileError that saving `content` to `name` throws; no value when it throws none.
std::optional<FileErrorKind> failure_of_replace(const fs::path& name, std::string_view content) {
  try {
    replace_file(name, content);
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), name);
    EXPECT_FALSE(error.target_changed()) << error.what();
    return error.kind();
  }
  return std::nullopt;
}

// A plain write would write into the node; replacing it would put a file in place of a device,
// a FIFO or a socket that is not the user's listing. Refused, directly and through links, and
// the node stays what it was.
TEST(Saving, RefusesWhatIsNoRegularFileAndLeavesItAlone) {
  const TempFolder temp;
  const fs::path fifo = temp.path() / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const fs::path socket_file = temp.path() / "socket.csv";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_file.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_file.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::vector<fs::path> nodes = {fifo, socket_file};
  // A device node of our own with the numbers of /dev/null, where this user may make one.
  const fs::path device = temp.path() / "device.csv";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    nodes.push_back(device);
  }
  std::vector<fs::path> names = nodes;
  for (const fs::path& node : nodes) {
    const fs::path link = temp.path() / ("link-to-" + node.filename().string());
    fs::create_symlink(node, link);
    names.push_back(link);
  }
  fs::create_symlink("/dev/null", temp.path() / "link-to-dev-null.csv");
  names.push_back(temp.path() / "link-to-dev-null.csv");
  const struct stat dev_null = lstat_of("/dev/null");
  ASSERT_TRUE(S_ISCHR(dev_null.st_mode));

  for (const fs::path& name : names) {
    const struct stat before = lstat_of(name);
    EXPECT_EQ(failure_of_replace(name, "new"), FileErrorKind::NotAFile) << name;
    const struct stat after = lstat_of(name);
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(after.st_ino, before.st_ino) << name;
  }
  for (const fs::path& node : nodes) {
    EXPECT_FALSE(S_ISREG(lstat_of(node).st_mode)) << node;
  }
  const struct stat dev_null_after = lstat_of("/dev/null");
  EXPECT_TRUE(S_ISCHR(dev_null_after.st_mode));
  EXPECT_EQ(dev_null_after.st_ino, dev_null.st_ino);
  EXPECT_EQ(dev_null_after.st_rdev, dev_null.st_rdev);
  EXPECT_EQ(entry_count(temp.path()), names.size()) << "no temporary file is left";
  ::close(listener);
}

// What a failed write leaves behind: the replacement beside the file leaves the old content;
// the write into the file itself (no new file can be put beside it) leaves it cut short, and the
// error says so. The write is made to fail by a limit on the size of files that this process
// may write.
TEST(Saving, AFailedWriteIntoTheFileLeavesItCutShort) {
  const TempFolder temp;
  const fs::path beside = temp.write("open/out.csv", "the old content");
  const fs::path locked = temp.make_folder("locked");
  const fs::path in_place = temp.write("locked/out.csv", "the old content");
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked)) << DENIED;

  const auto changed_by = [](const fs::path& name) -> std::optional<bool> {
    const testing::FileSizeLimit limit(4);
    EXPECT_TRUE(limit);
    try {
      replace_file(name, "the new content");
    } catch (const FileError& error) {
      return error.target_changed();
    }
    return std::nullopt;
  };
  const std::optional<bool> beside_changed = changed_by(beside);
  const std::optional<bool> in_place_changed = changed_by(in_place);

  EXPECT_EQ(beside_changed, false);
  EXPECT_EQ(read_file(beside), "the old content");
  EXPECT_EQ(entry_count(temp.path() / "open"), 1U) << "no temporary file is left";
  EXPECT_EQ(in_place_changed, true);
  EXPECT_EQ(read_file(in_place), "the ") << "cut short: the first part of the new content";
}

// A file that is a mount point of its own (a bind mount, as containers mount single files)
// cannot be renamed over; a plain write goes into the mounted file.
TEST(Saving, WritesIntoAFileThatIsAMountPoint) {
  const TempFolder temp;
  const fs::path source = temp.write("source.csv", "old source");
  const fs::path mount_point = temp.write("mounted.csv", "hidden");
  std::string why;
  const std::optional<std::string> answer = testing::in_private_mount_namespace(
      [&]() -> std::string {
        if (std::string failure = testing::bind(source, mount_point); !failure.empty()) {
          return failure;
        }
        try {
          replace_file(mount_point, "new");
        } catch (const FileError& error) {
          return std::string("refused: ") + error.what();
        }
        return read_file(mount_point);
      },
      why);
  if (!answer) {
    GTEST_SKIP() << "no bind mount on this machine: " << why;
  }
  EXPECT_EQ(*answer, "new");
  EXPECT_EQ(read_file(source), "new");
  EXPECT_EQ(read_file(mount_point), "hidden") << "the file under the mount is not touched";
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";
}

// The sysctl fs.protected_regular, set for one scope and given its old value back after it. It
// holds for the whole machine, so a test sets it only around the one save that it concerns.
class ProtectedRegular {
 public:
  static constexpr const char* FILE = "/proc/sys/fs/protected_regular";

  // The value now; no value where it cannot be read.
  static std::optional<int> now() {
    std::ifstream in(FILE);
    int value = 0;
    return in >> value ? std::optional<int>(value) : std::nullopt;
  }

  // Sets `value`; `why` says what kept it from being set.
  ProtectedRegular(int value, std::string& why) : old_(now()) {
    if (old_ == value) {
      set_ = true;
      return;
    }
    if (old_ && write(value)) {
      set_ = true;
      changed_ = true;
      return;
    }
    why = std::string("fs.protected_regular cannot be set to ") + std::to_string(value) +
          " here: " + (old_ ? std::strerror(errno) : "the sysctl is missing");
  }
  ~ProtectedRegular() {
    if (changed_) {
      write(*old_);
    }
  }
  ProtectedRegular(const ProtectedRegular&) = delete;
  ProtectedRegular& operator=(const ProtectedRegular&) = delete;

  explicit operator bool() const noexcept { return set_; }

 private:
  static bool write(int value) {
    const int fd = ::open(FILE, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const std::string text = std::to_string(value) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
  }

  std::optional<int> old_;
  bool set_ = false;
  bool changed_ = false;
};

// In a shared folder with the sticky bit (such as /tmp) only a file's owner may replace its
// name; whether anyone else may write it is the kernel's answer to a plain open. With
// fs.protected_regular on, an open that may create refuses another user's file there (1: in
// folders that anyone may write, 2: also in those that a group may write), so that nobody can
// plant a file under a name that a user is likely to save to and read what is saved into it.
// The save writes into the file itself only where that open succeeds, and otherwise leaves it
// as it was.
TEST(Saving, WritesIntoAnotherUsersFileInASharedStickyFolderOnlyWhereAPlainWriteMay) {
  constexpr uid_t OWNER = 54321;
  constexpr uid_t WRITER = 54322;
  struct Case {
    const char* what;
    mode_t folder_mode;
    int protected_regular;
    bool written;
  };
  const Case cases[] = {
      {"anyone may write the folder, protection off", 01777, 0, true},
      {"anyone may write the folder, protection on", 01777, 1, false},
      {"the group may write the folder, protected where anyone may", 01770, 1, true},
      {"the group may write the folder, protected where a group may", 01770, 2, false},
  };
  const TempFolder temp;
  std::string skipped;
  int number = 0;
  for (const Case& c : cases) {
    const fs::path shared = temp.make_folder("shared-" + std::to_string(++number));
    const fs::path file = temp.write(shared.filename() / "list.csv", "old");
    // A plain write truncates what it opens: its answer is asked of a file of its own.
    const fs::path probe = temp.write(shared.filename() / "probe.csv", "old");
    if (::chown(file.c_str(), OWNER, OWNER) != 0 || ::chown(probe.c_str(), OWNER, OWNER) != 0 ||
        ::chown(shared.c_str(), static_cast<uid_t>(-1), WRITER) != 0) {
      GTEST_SKIP() << "this user may not give a file to another user: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(probe.c_str(), 0666), 0);

    std::string why;
    std::optional<std::string> answer;
    {
      const ProtectedRegular sysctl(c.protected_regular, why);
      if (!sysctl) {
        skipped += std::string(c.what) + ": " + why + "; ";
        continue;
      }
      answer = testing::in_child_process(
          [&]() -> std::string {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(WRITER, WRITER, WRITER) != 0 ||
                ::setresuid(WRITER, WRITER, WRITER) != 0) {
              return std::string("SKIP changing the user: ") + std::strerror(errno);
            }
            if (::rename(file.c_str(), (shared / "other.csv").c_str()) == 0 || errno != EPERM) {
              return "the sticky folder lets another user rename the file";
            }
            const int plain = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if ((plain >= 0) != c.written) {
              return plain >= 0 ? "a plain write opens the file"
                                : std::string("a plain write is refused: ") + std::strerror(errno);
            }
            try {
              replace_file(file, "new");
            } catch (const FileError& error) {
              return error.kind() == FileErrorKind::AccessDenied && !error.target_changed()
                         ? std::string("refused")
                         : std::string("refused otherwise: ") + error.what();
            }
            return "saved";
          },
          why);
    }
    if (!answer) {
      GTEST_SKIP() << why;
    }
    EXPECT_EQ(*answer, c.written ? "saved" : "refused") << c.what;
    EXPECT_EQ(read_file(file), c.written ? "new" : "old") << c.what;
    EXPECT_EQ(lstat_of(file).st_uid, OWNER) << c.what;
    EXPECT_EQ(entry_count(shared), 2U) << c.what << ": no temporary file is left";
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << skipped;
  }
}

// A folder with the append-only attribute (chattr +a) takes new names but lets none be renamed
// or removed: a temporary file put there would stay with the whole content beside the saved
// file. The file is written directly instead, an existing one and a new one; a new one whose
// writing fails cannot be removed again, and the error says so.
TEST(Saving, LeavesNoTemporaryFileInAnAppendOnlyFolder) {
  const TempFolder temp;
  const fs::path folder = temp.make_folder("append-only");
  const fs::path existing = temp.write("append-only/list.csv", "the old content");
  const ino_t inode = lstat_of(existing).st_ino;
  const auto set_flags = [&](int flags) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return set;
  };
  int flags = 0;
  {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!got || !set_flags(flags | FS_APPEND_FL)) {
      GTEST_SKIP()
          << "the append-only attribute cannot be set on this file system or by this user: "
          << std::strerror(errno);
    }
  }
  struct Unset {
    std::function<void()> call;
    ~Unset() { call(); }
  } const unset{[&] { set_flags(flags); }};
  ASSERT_NE(::rename(existing.c_str(), (folder / "moved.csv").c_str()), 0);
  ASSERT_EQ(errno, EPERM) << "the folder lets a name be moved";

  replace_file(existing, "the new content");
  EXPECT_EQ(read_file(existing), "the new content");
  EXPECT_EQ(lstat_of(existing).st_ino, inode) << "the same file, written directly";
  EXPECT_EQ(entry_count(folder), 1U) << "no temporary file is left";
  EXPECT_NO_THROW(replace_file(folder / "fresh.csv", "fresh"));
  EXPECT_EQ(read_file(folder / "fresh.csv"), "fresh");

  std::optional<TargetState> left;
  {
    const testing::FileSizeLimit limit(4);
    ASSERT_TRUE(limit);
    try {
      replace_file(folder / "cut.csv", "the new content");
    } catch (const FileError& error) {
      left = error.target();
    }
  }
  EXPECT_EQ(left, TargetState::MadeShort);
  EXPECT_EQ(read_file(folder / "cut.csv"), "the ");
  EXPECT_EQ(entry_count(folder), 3U) << "no temporary file is left";
}

// A link is followed only where a plain open would follow it. A file system mounted with
// nosymfollow follows no link; with fs.protected_symlinks on, a link in a sticky folder that
// anyone may write is not followed for another user than its owner, unless the folder's owner
// owns it.
TEST(Saving, FollowsOnlyLinksThatAPlainOpenFollows) {
  const TempFolder temp;
  const fs::path target = temp.write("target.csv", "old");
  const fs::path no_follow = temp.make_folder("nosymfollow");
  std::string why;
  const std::optional<std::string> answer = testing::in_private_mount_namespace(
      [&]() -> std::string {
        if (::mount("tmpfs", no_follow.c_str(), "tmpfs", MS_NOSYMFOLLOW, nullptr) != 0) {
          return std::string("SKIP mount tmpfs nosymfollow: ") + std::strerror(errno);
        }
        const fs::path link = no_follow / "list.csv";
        fs::create_symlink(target, link);
        if (::open(link.c_str(), O_WRONLY | O_CLOEXEC) >= 0 || errno != ELOOP) {
          return "SKIP a plain open follows the link";
        }
        try {
          replace_file(link, "new");
        } catch (const FileError&) {
          return fs::is_symlink(link) ? "refused" : "refused, but the link is gone";
        }
        return "saved";
      },
      why);
  if (answer) {
    EXPECT_EQ(*answer, "refused");
    EXPECT_EQ(read_file(target), "old");
  }

  std::ifstream sysctl("/proc/sys/fs/protected_symlinks");
  int protected_symlinks = 0;
  if (!(sysctl >> protected_symlinks) || protected_symlinks == 0) {
    GTEST_SKIP() << "fs.protected_symlinks is off on this machine"
                 << (answer ? "" : "; no nosymfollow mount: " + why);
  }
  const fs::path shared = temp.make_folder("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path link = shared / "list.csv";
  fs::create_symlink(target, link);
  if (::lchown(link.c_str(), 54321, 54321) != 0) {
    GTEST_SKIP() << "this user may not give a link to another user: " << std::strerror(errno);
  }
  ASSERT_LT(::open(link.c_str(), O_WRONLY | O_CLOEXEC), 0) << "a plain open follows the link";
  ASSERT_EQ(errno, EACCES);
  EXPECT_EQ(failure_of_replace(link, "new"), FileErrorKind::AccessDenied);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(entry_count(shared), 1U) << "no temporary file is left";
  if (!answer) {
    GTEST_SKIP() << "no nosymfollow mount on this machine: " << why;
  }
}

TEST(ReadRegularFile, NeverOpensAFifo) {
  const TempFolder temp;
  const fs::path fifo = temp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_regular_file(fifo, 16), std::nullopt);  // must not block
}

TEST(EntryExists, SeesLinksWithoutFollowingThemAndFailsBelowAClosedFolder) {
  const TempFolder temp;
  fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
  EXPECT_TRUE(entry_exists(temp.path() / "dangling"));
  const fs::path closed = temp.make_folder("closed");
  fs::permissions(closed, fs::perms::owner_read);
  ASSERT_NE(::access(closed.c_str(), X_OK), 0) << DENIED;
  try {
    entry_exists(closed / "x");
    ADD_FAILURE() << "no exception";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileErrorKind::AccessDenied) << error.what();
    EXPECT_EQ(error.path(), closed / "x");
    EXPECT_EQ(error.operation(), "examine");
  }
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

// Saving over an existing name writes the file that the name leads to, keeps its permission
// bits and leaves every link as it was.
TEST(Saving, WritesWhatTheNameLeadsToAndKeepsItsPermissions) {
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

TEST(Saving, KeepsTheGroupOfTheFileItReplaces) {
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

// A file that a plain write may not change is not replaced either, whatever its mode says of the
// others, and a link to it neither.
TEST(Saving, RefusesWhereAPlainWriteWouldBeRefused) {
  const TempFolder temp;
  const fs::path read_only = temp.write("read-only.csv", "old");
  const fs::path owner_read = temp.write("owner-read.csv", "old");
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(owner_read.c_str(), 0400), 0);
  ASSERT_NE(::access(read_only.c_str(), W_OK), 0) << DENIED;
  fs::create_symlink(read_only, temp.path() / "link.csv");
  for (const fs::path& name : {read_only, owner_read, temp.path() / "link.csv"}) {
    EXPECT_EQ(failure_of_replace(name, "new"), FileErrorKind::AccessDenied) << name;
  }
  EXPECT_EQ(read_file(read_only), "old");
  EXPECT_EQ(read_file(owner_read), "old");
  EXPECT_EQ(permissions_of(read_only), 0444U);
  EXPECT_EQ(entry_count(temp.path()), 3U) << "no temporary file is left";
}

// Linux counts a name's length in bytes: a name of 255 bytes with two-byte letters saves, one of
// 256 bytes is refused as too long, as a plain write refuses it.
TEST(Files, NamesAreCountedInBytes) {
  const TempFolder temp;
  std::string umlauts;
  for (int i = 0; i < 127; ++i) {
    umlauts += "\xc3\xbc";  // two bytes each
  }
  const std::string name = umlauts + "d";
  ASSERT_EQ(name.size(), 255U);
  EXPECT_NO_THROW(replace_file(temp.path() / name, "one"));
  EXPECT_NO_THROW(replace_file(temp.path() / name, "two"));
  EXPECT_EQ(read_file(temp.path() / name), "two");
  EXPECT_TRUE(create_new_file(temp.path() / ("n" + name.substr(2)), "id"));
  EXPECT_EQ(entry_count(temp.path()), 2U) << "no temporary file is left";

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
      EXPECT_EQ(error.path(), too_long);
    }
  }
}

}  // namespace
}  // namespace tessaroll::platform
