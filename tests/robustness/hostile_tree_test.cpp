// What the ID scan and the folder pass of the discovery meet on disks that they do not control:
// trees thousands of levels deep, a folder with 200,000 entries, names that are no text, roots
// and ID files that are no regular files. Each must end, find what can be read and skip the
// rest without throwing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "discovery/installed_products.h"
#include "discovery/product_identity.h"
#include "export/json_text.h"
#include "inventory/installation_id.h"
#include "inventory/scan.h"
#include "platform/path_text.h"
#include "tests/robustness/scratch.h"
#include "tests/support/fake_registry.h"
#include "tests/support/row_text.h"
#include "tests/support/scoped_env.h"
#include "text/utf8.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::FakeRegistry;
using testing::ScopedEnv;
using testing::ScratchFolder;

// "product | relative path | ID" for each row, in the order given.
// The line of a row holding a UUID4 ID, as describe() gives it.
std::string line(const std::string& product, const std::string& path, const std::string& id) {
  return product + " | " + id + " | UUID4 (legacy) | " + path;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The folder pass alone: an empty registry, with LOCALAPPDATA set to `local`.
InstalledProducts discover_below(const fs::path& local) {
  ScopedEnv env;
  env.set("LOCALAPPDATA", local.string());
  FakeRegistry registry;
  return discover_installed_products(registry);
}

std::vector<std::string> product_names(const InstalledProducts& products) {
  std::vector<std::string> names;
  for (const InstalledProduct& product : products) {
    names.push_back(product.name);
  }
  return sorted(names);
}

TEST(HostileTree, NestingFiveThousandFoldersDeep) {
  const ScratchFolder scratch;
  const fs::path maker = scratch.temp().make_folder("VelmoraSoftware");
  const fs::path product = scratch.temp().make_folder("VelmoraSoftware/Deep");
  testing::write_raw(product, "Deep.exe", "");
  // 5,000 names of 12 bytes: the deepest path is about 65,000 bytes, far beyond PATH_MAX.
  const std::string id = new_installation_id();
  constexpr int DEPTH = 5000;
  ASSERT_EQ(testing::make_chain(product, DEPTH, "level-folder", 1000, id + "\r\n"), 5);
  // Siblings created before and after the deep branch: whatever the listing order, some are
  // listed after it, and finding them proves that the walk climbed all the way back.
  const std::string before = new_installation_id();
  const std::string after = new_installation_id();
  scratch.temp().write("VelmoraSoftware/Before/installation-id.txt", before);
  scratch.temp().write("VelmoraSoftware/After/installation-id.txt", after);
  testing::make_chain(maker / "Before", 300, "x");
  testing::make_chain(maker / "After", 300, "x");

  const std::vector<InstallationIdRow> rows = scan_installation_ids(maker);
  std::vector<std::string> expected = {
      line("After", "After\\installation-id.txt", after),
      line("Before", "Before\\installation-id.txt", before),
  };
  std::string path = "Deep";
  for (int level = 1; level <= DEPTH; ++level) {
    path += "\\level-folder";
    if (level % 1000 == 0) {
      expected.push_back(line("Deep", path + "\\installation-id.txt", id));
    }
  }
  EXPECT_EQ(sorted(describe(rows)), sorted(expected));

  EXPECT_EQ(product_names(discover_below(scratch.path())),
            (std::vector<std::string>{"After", "Before", "Deep"}));
}

// One folder with 200,000 entries: 199,997 plain files, the ID file in capitals, one ".EXE"
// entry and one subfolder.
TEST(HostileTree, OneFolderWithTwoHundredThousandEntries) {
  constexpr int ENTRIES = 200'000;
  const ScratchFolder scratch;
  const std::string id = new_installation_id();
  const std::string sub_id = new_installation_id();
  const fs::path huge = scratch.temp().make_folder("VelmoraSoftware/Huge");
  testing::fill_with_files(huge, ENTRIES - 3, "f");
  testing::write_raw(huge, "Installation-Id.TXT", id);
  testing::write_raw(huge, "Tool.EXE", "");
  scratch.temp().write("VelmoraSoftware/Huge/sub/installation-id.txt", sub_id);
  ASSERT_EQ(std::distance(fs::directory_iterator(huge), fs::directory_iterator()), ENTRIES);

  EXPECT_EQ(describe(scan_installation_ids(huge.parent_path())),
            (std::vector<std::string>{line("Huge", "Huge\\Installation-Id.TXT", id),
                                      line("Huge", "Huge\\sub\\installation-id.txt", sub_id)}));
  // Linux names are case-sensitive, so "Installation-Id.TXT" is no ID file for the discovery:
  // only the ".EXE" entry, somewhere among the 200,000, makes this a product folder.
  EXPECT_EQ(product_names(discover_below(scratch.path())), std::vector<std::string>{"Huge"});
}

// Folder names as Linux allows them: any bytes but "/" and NUL. Each name begins with its own
// word, so that no two products share an identity.
const std::vector<std::string>& hostile_names() {
  static const std::vector<std::string> names = {
      "alpha\nline feed",
      "bravo\r\ncarriage return",
      "charlie,comma,separated",
      "delta \"double\" quotes",
      "echo 'single' quotes",
      "foxtrot\x01\x02\x07\x08\x1b\x7f controls",
      "golf\ttab",
      "hotel \xff\xfe not utf-8",
      "india cut \xc3",
      "juliet \xed\xa0\x80 surrogate",
      "kilo \xc0\xaf overlong",
      "lima back\\slash",
      " mike blanks ",
      "november ; $(echo) `x` %s %n",
      "\xff\xfe\xfd",
      "\x01\x02\x03",
  };
  return names;
}

TEST(HostileTree, NamesThatAreNoTextAreScannedAndExportedAsValidUtf8) {
  const ScratchFolder scratch;
  const fs::path root = scratch.temp().make_folder("root");
  std::vector<std::string> expected;
  for (const std::string& name : hostile_names()) {
    const std::string id = new_installation_id();
    ASSERT_EQ(::mkdir((root / name).c_str(), 0755), 0) << name;
    testing::write_raw(root / name, "installation-id.txt", id);
    const std::string shown = text::to_valid_utf8(name);
    expected.push_back(line(shown, shown + "\\installation-id.txt", id));
  }

  const std::vector<InstallationIdRow> rows = scan_installation_ids(root);
  EXPECT_EQ(sorted(describe(rows)), sorted(expected));

  // What the scan found survives the export: the JSON file is valid and reads back as the rows.
  const std::string json = list_export::json_text(rows, platform::CivilTime{});
  ASSERT_TRUE(text::is_valid_utf8(json));
  const nlohmann::json parsed = nlohmann::json::parse(json);
  ASSERT_EQ(parsed.at("installation_ids").size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const nlohmann::json& object = parsed.at("installation_ids").at(i);
    EXPECT_EQ(object.at("product").get<std::string>(), rows[i].product());
    EXPECT_EQ(object.at("relative_path").get<std::string>(), rows[i].relative_path());
  }
}

TEST(HostileTree, NamesThatAreNoTextAreDiscovered) {
  const ScratchFolder scratch;
  const fs::path maker = scratch.temp().make_folder("VelmoraSoftware");
  std::vector<std::string> expected;
  for (const std::string& name : hostile_names()) {
    ASSERT_EQ(::mkdir((maker / name).c_str(), 0755), 0) << name;
    testing::write_raw(maker / name, "run.exe", "");
    expected.push_back(strip_display_version(text::to_valid_utf8(name)));
  }
  const InstalledProducts products = discover_below(scratch.path());
  for (const InstalledProduct& product : products) {
    EXPECT_TRUE(text::is_valid_utf8(product.name)) << product.name;
    EXPECT_TRUE(text::is_valid_utf8(product.location)) << product.location;
  }
  // The last two names hold no letter or digit and so share one identity: the one listed first
  // stands for both.
  std::vector<std::string> names = product_names(products);
  const std::string last = expected.back();
  expected.pop_back();
  const std::string second_last = expected.back();
  expected.pop_back();
  ASSERT_EQ(names.size(), expected.size() + 1);
  const auto one_of_both = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
    return name == last || name == second_last;
  });
  ASSERT_NE(one_of_both, names.end());
  names.erase(one_of_both);
  EXPECT_EQ(names, sorted(expected));
}

// Roots and maker folders that exist but are no folders: nothing is found, nothing blocks.
enum class NoFolder { File, Fifo, LinkToZero, DanglingLink, LinkLoop };

// Puts the kind of entry at `at`, whose parent folder exists.
void make_no_folder(NoFolder kind, const fs::path& at) {
  switch (kind) {
    case NoFolder::File:
      testing::write_raw(at.parent_path(), at.filename(), "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c");
      break;
    case NoFolder::Fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
      break;
    case NoFolder::LinkToZero:
      fs::create_symlink("/dev/zero", at);
      break;
    case NoFolder::DanglingLink:
      fs::create_symlink(at.string() + "-nowhere", at);
      break;
    case NoFolder::LinkLoop:
      fs::create_symlink(at.string() + "-other", at);
      fs::create_symlink(at, at.string() + "-other");
      break;
  }
}

TEST(HostileTree, RootsThatAreNoFolders) {
  const ScratchFolder scratch;
  std::vector<fs::path> roots = {"/dev/null"};
  for (const NoFolder kind : {NoFolder::File, NoFolder::Fifo, NoFolder::LinkToZero,
                              NoFolder::DanglingLink, NoFolder::LinkLoop}) {
    const std::string tag = std::to_string(static_cast<int>(kind));
    SCOPED_TRACE("kind " + tag);
    const fs::path root = scratch.path() / ("root-" + tag);
    make_no_folder(kind, root);
    roots.push_back(root);
    EXPECT_TRUE(scan_installation_ids(root).empty());
    EXPECT_TRUE(scan_installation_ids(root / "below").empty());

    // The same as the local app-data folder, and as the maker folder inside it.
    const fs::path local = scratch.path() / ("local-" + tag);
    make_no_folder(kind, local);
    EXPECT_TRUE(discover_below(local).empty());
    const fs::path holder = scratch.temp().make_folder("holder-" + tag);
    make_no_folder(kind, holder / "VelmoraSoftware");
    EXPECT_TRUE(discover_below(holder).empty());
    EXPECT_TRUE(scan_installation_ids(holder / "VelmoraSoftware").empty());
  }
  EXPECT_TRUE(scan_installation_roots(roots).empty());
}

// ID files that are no regular files, or cannot be read: the scan skips them without blocking
// or reading gigabytes; the discovery goes by what they are, never by their content.
TEST(HostileTree, IdFilesThatAreNoRegularFilesOrCannotBeRead) {
  const ScratchFolder scratch;
  const fs::path maker = scratch.temp().make_folder("VelmoraSoftware");
  const std::string id = new_installation_id();
  auto id_file = [&](const std::string& product) {
    return scratch.temp().make_folder("VelmoraSoftware/" + product) / "installation-id.txt";
  };

  scratch.temp().write("VelmoraSoftware/Readable/installation-id.txt", id);
  ASSERT_EQ(::mkfifo(id_file("Fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", id_file("LinkToZero"));
  fs::create_symlink("/dev/urandom", id_file("LinkToUrandom"));
  fs::create_symlink(maker / "Fifo" / "installation-id.txt", id_file("LinkToFifo"));
  const bool have_device = ::mknod(id_file("Device").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  if (!have_device) {
    fs::remove(maker / "Device");
  }
  // 2 GiB without a single block on disk, once all zeros and once a valid ID followed by zeros.
  for (const std::string product : {"Sparse", "SparseWithId"}) {
    const fs::path path = id_file(product);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (product == "SparseWithId") {
      ASSERT_EQ(::write(fd, id.data(), id.size()), static_cast<ssize_t>(id.size()));
    }
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
  }
  const fs::path locked = scratch.temp().write("VelmoraSoftware/Locked/installation-id.txt", id);
  fs::permissions(locked, fs::perms::none);
  ASSERT_NE(::access(locked.c_str(), R_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";

  EXPECT_EQ(describe(scan_installation_ids(maker)),
            std::vector<std::string>{line("Readable", "Readable\\installation-id.txt", id)});

  // A product folder directly holds a regular file of that name, whatever it holds.
  EXPECT_EQ(product_names(discover_below(scratch.path())),
            (std::vector<std::string>{"Locked", "Readable", "Sparse", "SparseWithId"}));
  if (!have_device) {
    GTEST_SKIP() << "mknod of a character device is not permitted here; the links to "
                    "/dev/zero and /dev/urandom were tried instead";
  }
}

}  // namespace
}  // namespace tessaroll
