// Trees that change while they are walked, and trees that lead back into themselves. What the
// walk reaches through folders that stay must always be found; what is moved or removed may
// or may not be, but never stops the walk or makes it throw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discovery/installed_products.h"
#include "inventory/installation_id.h"
#include "inventory/scan.h"
#include "platform/folder_walk.h"
#include "tests/robustness/scratch.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scoped_env.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::bind;
using testing::FakeRegistry;
using testing::in_private_mount_namespace;
using testing::ScopedEnv;
using testing::ScratchFolder;

constexpr const char* ID_FILE = "installation-id.txt";

// Folders at the top of a tree, each holding an ID file: "stable-N" with N from 0. Half are
// made before `made_between` runs and half after it, so that whatever order the file system
// lists them in, some come before and some after what `made_between` makes.
std::set<std::string> make_stable_folders(const fs::path& root, int count,
                                          const std::function<void()>& made_between) {
  std::set<std::string> paths;
  for (int i = 0; i < count; ++i) {
    if (i == count / 2) {
      made_between();
    }
    const std::string name = "stable-" + std::to_string(i);
    fs::create_directory(root / name);
    testing::write_raw(root / name, ID_FILE, new_installation_id());
    paths.insert(name + "\\" + ID_FILE);
  }
  return paths;
}

std::set<std::string> relative_paths(const std::vector<InstallationIdRow>& rows) {
  std::set<std::string> paths;
  for (const InstallationIdRow& row : rows) {
    paths.emplace(row.relative_path());
  }
  return paths;
}

// The walk is 300 levels down, with the folders above it closed to save descriptors, when a
// folder near the top of its path is moved out of the tree. Climbing back through ".." then
// leads elsewhere; the walk must find its way back to the folders that stayed.
TEST(TreeChange, FolderMovedAwayWhileTheWalkIsDeepBelowIt) {
  for (const int moved_level : {1, 2, 150}) {
    SCOPED_TRACE("moved at level " + std::to_string(moved_level));
    const ScratchFolder scratch;
    const fs::path root = scratch.temp().make_folder("root");
    const std::set<std::string> stable = make_stable_folders(root, 10, [&] {
      fs::create_directory(root / "moving");
      testing::make_chain(root / "moving", 300, "d", 300, "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c");
    });
    fs::path moved = root / "moving";
    for (int level = 1; level < moved_level; ++level) {
      moved /= "d";
    }

    std::set<std::string> found;
    bool did_move = false;
    platform::walk_folders(
        root, [](std::string_view name) { return name == ID_FILE; },
        [&](const platform::MatchedFile& file) {
          std::string path;
          for (const std::string& folder : file.folders()) {
            path += folder + "\\";
          }
          found.insert(path + std::string(file.name()));
          if (file.folders().size() == 301) {
            // Moved with rename(2), which handles any depth: the path below is short.
            ASSERT_EQ(::rename(moved.c_str(), (scratch.path() / "elsewhere").c_str()), 0)
                << std::strerror(errno);
            did_move = true;
          }
        });
    ASSERT_TRUE(did_move);
    for (const std::string& path : stable) {
      EXPECT_TRUE(found.count(path)) << path;
    }
    EXPECT_EQ(found.size(), stable.size() + 1);
  }
}

// Another thread moves deep subtrees away and back, and deletes and rebuilds them, while the
// scan and the discovery run again and again.
class ConcurrentRemoval : public ::testing::Test {
 protected:
  static constexpr int VOLATILE_TREES = 3;
  static constexpr int VOLATILE_DEPTH = 200;

  void SetUp() override {
    root_ = scratch_.temp().make_folder("VelmoraSoftware");
    trash_ = scratch_.temp().make_folder("trash");
    stable_ = make_stable_folders(root_, 8, [&] {
      for (int i = 0; i < VOLATILE_TREES; ++i) {
        build_volatile(i);
      }
    });
    for (const std::string name : {"stable-deep-a", "stable-deep-b"}) {
      // Deeper than the walk keeps folders open, so the walk climbs out of them through "..".
      fs::create_directory(root_ / name);
      testing::write_raw(root_ / name, "tool.exe", "");
      testing::make_chain(root_ / name, 140, "s", 140, new_installation_id());
      std::string path = name;
      for (int level = 0; level < 140; ++level) {
        path += "\\s";
      }
      stable_.insert(path + "\\" + ID_FILE);
    }
  }

  void build_volatile(int i) const {
    const fs::path tree = root_ / ("volatile-" + std::to_string(i));
    fs::create_directory(tree);
    testing::write_raw(tree, "tool.exe", "");
    testing::make_chain(tree, VOLATILE_DEPTH, "v", 50, new_installation_id());
  }

  // Runs `check` `rounds` times while another thread keeps replacing the volatile trees.
  void while_trees_change(int rounds, const std::function<void()>& check) {
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread changer([&] {
      const int root_fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int trash_fd = ::open(trash_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (int n = 0; !stop; ++n) {
        const int i = n % VOLATILE_TREES;
        const std::string tree = "volatile-" + std::to_string(i);
        if (n % 16 == 0) {
          // Deleted bottom-up and built again: the walk finds its folders empty, without "..".
          testing::remove_tree_at(root_fd, tree.c_str());
          build_volatile(i);
        } else {
          // Moved away and back, at one of three levels: a walk below it that climbs out
          // meanwhile lands in another folder.
          std::string moved = tree;
          const int level = std::array{1, 2, 150}[static_cast<std::size_t>(n / 3 % 3)];
          for (int l = 1; l < level; ++l) {
            moved += "/v";
          }
          // Away for as long as in place, so that a walk climbing out often finds it away.
          if (::renameat(root_fd, moved.c_str(), trash_fd, "away") == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            ::renameat(trash_fd, "away", root_fd, moved.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
        }
        ++changes;
      }
      ::close(root_fd);
      ::close(trash_fd);
    });
    for (int round = 0; round < rounds; ++round) {
      check();
    }
    stop = true;
    changer.join();
    RecordProperty("tree_changes", changes.load());
  }

  ScratchFolder scratch_;
  fs::path root_;
  fs::path trash_;
  std::set<std::string> stable_;
};

TEST_F(ConcurrentRemoval, ScanAlwaysFindsTheStableFolders) {
  while_trees_change(40, [&] {
    const std::set<std::string> found = relative_paths(scan_installation_ids(root_));
    for (const std::string& path : stable_) {
      ASSERT_TRUE(found.count(path)) << path;
    }
    for (const std::string& path : found) {
      ASSERT_TRUE(stable_.count(path) || path.starts_with("volatile-")) << path;
    }
  });
}

TEST_F(ConcurrentRemoval, DiscoveryAlwaysFindsTheStableProducts) {
  ScopedEnv env;
  env.set("LOCALAPPDATA", scratch_.path().string());
  while_trees_change(200, [&] {
    FakeRegistry registry;
    std::set<std::string> names;
    for (const InstalledProduct& product : discover_installed_products(registry)) {
      names.insert(product.name);
    }
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(names.count("stable-" + std::to_string(i))) << i;
    }
    ASSERT_TRUE(names.count("stable-deep-a"));
    ASSERT_TRUE(names.count("stable-deep-b"));
  });
}

// ---- Bind-mount loops ----

// Makes every openat2 call of this process fail with `error`, as the system-call filters of
// container runtimes do for calls they do not know; false when no filter can be installed.
bool refuse_openat2(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The app-data folder and the maker folder bind-mounted below themselves; what the scan and
// the discovery make of it, with openat2 refused with `openat2_error` where that is not 0.
std::optional<std::string> listing_of_bind_mount_loop(int openat2_error, std::string& why) {
  const ScratchFolder scratch;
  const fs::path local = scratch.path();
  const fs::path maker = scratch.temp().make_folder("VelmoraSoftware");
  const std::string top_id = new_installation_id();
  const std::string demo_id = new_installation_id();
  scratch.temp().write("VelmoraSoftware/installation-id.txt", top_id);
  scratch.temp().write("VelmoraSoftware/Demo/Demo.exe", "");
  scratch.temp().write("VelmoraSoftware/Demo/bin/installation-id.txt", demo_id);
  // The local app-data folder below the product, and the maker folder deeper still.
  const fs::path loop_to_local = scratch.temp().make_folder("VelmoraSoftware/Demo/bin/up");
  const fs::path loop_to_maker = scratch.temp().make_folder("VelmoraSoftware/Demo/bin/x/y/back");

  return in_private_mount_namespace(
      [&]() -> std::string {
        for (const std::string& failure :
             {bind(local, loop_to_local), bind(maker, loop_to_maker)}) {
          if (!failure.empty()) {
            return failure;
          }
        }
        if (openat2_error != 0 && !refuse_openat2(openat2_error)) {
          return std::string("SKIP no system-call filter: ") + std::strerror(errno);
        }
        std::string text;
        for (const InstallationIdRow& row : scan_installation_ids(maker)) {
          text.append("scan: ").append(row.product()).append(" | ").append(row.relative_path());
          text += "\n";
        }
        for (const InstallationIdRow& row : scan_installation_ids(local)) {
          text.append("scan local: ").append(row.product()).append(" | ");
          text.append(row.relative_path()).append("\n");
        }
        FakeRegistry registry;
        ScopedEnv env;
        env.set("LOCALAPPDATA", local.string());
        for (const InstalledProduct& product : discover_installed_products(registry)) {
          text += "discovered: " + product.name + "\n";
        }
        return text;
      },
      why);
}

constexpr const char* BIND_MOUNT_LOOP_LISTING =
    "scan: Demo | Demo\\bin\\installation-id.txt\n"
    "scan: VelmoraSoftware | installation-id.txt\n"
    "scan local: Demo | VelmoraSoftware\\Demo\\bin\\installation-id.txt\n"
    "scan local: VelmoraSoftware | VelmoraSoftware\\installation-id.txt\n"
    "discovered: Demo\n";

TEST(BindMountLoop, AncestorsMountedBelowThemselvesAreNotEnteredAgain) {
  std::string why;
  const std::optional<std::string> seen = listing_of_bind_mount_loop(0, why);
  if (!seen) {
    GTEST_SKIP() << "no bind-mount loop on this machine: " << why;
  }
  EXPECT_EQ(*seen, BIND_MOUNT_LOOP_LISTING);
}

// Where openat2 is missing (an older kernel) or refused by a filter, every folder's identity
// comes from fstat: the same loops end in the same places. A filter may answer with any code,
// "access denied" too, which then says nothing about the folder.
TEST(BindMountLoop, TheSameWithoutOpenat2) {
  for (const int error : {ENOSYS, EPERM, EACCES}) {
    SCOPED_TRACE(std::strerror(error));
    std::string why;
    const std::optional<std::string> seen = listing_of_bind_mount_loop(error, why);
    if (!seen) {
      GTEST_SKIP() << "no bind-mount loop or no system-call filter on this machine: " << why;
    }
    EXPECT_EQ(*seen, BIND_MOUNT_LOOP_LISTING);
  }
}

// A file system mounted inside the tree and bound below itself, and the maker folder bound
// into it: tmpfs, whose listing tells folder identities like ext4's, and ramfs, for which the
// walk asks fstat.
TEST(BindMountLoop, AcrossFileSystemsOfOtherKinds) {
  for (const std::string kind : {"tmpfs", "ramfs"}) {
    SCOPED_TRACE(kind);
    const ScratchFolder scratch;
    const fs::path maker = scratch.temp().make_folder("VelmoraSoftware");
    const fs::path mounted = scratch.temp().make_folder("VelmoraSoftware/Mounted");
    scratch.temp().write("VelmoraSoftware/Demo/installation-id.txt", new_installation_id());
    const std::string inner_id = new_installation_id();

    std::string why;
    const std::optional<std::string> seen = in_private_mount_namespace(
        [&]() -> std::string {
          if (::mount(kind.c_str(), mounted.c_str(), kind.c_str(), 0, nullptr) != 0) {
            return "SKIP mount " + kind + ": " + std::strerror(errno);
          }
          const fs::path inner = mounted / "Inner";
          fs::create_directories(inner / "bin" / "again");
          fs::create_directories(inner / "bin" / "maker");
          testing::write_raw(inner, ID_FILE, inner_id);
          for (const std::string& failure :
               {bind(mounted, inner / "bin" / "again"), bind(maker, inner / "bin" / "maker")}) {
            if (!failure.empty()) {
              return failure;
            }
          }
          std::string text;
          for (const InstallationIdRow& row : scan_installation_ids(maker)) {
            text.append(row.product()).append(" | ").append(row.relative_path()).append("\n");
          }
          return text;
        },
        why);
    if (!seen) {
      GTEST_SKIP() << "no " << kind << " mount on this machine: " << why;
    }
    EXPECT_EQ(*seen,
              "Demo | Demo\\installation-id.txt\n"
              "Mounted | Mounted\\Inner\\installation-id.txt\n");
  }
}

}  // namespace
}  // namespace tessaroll
