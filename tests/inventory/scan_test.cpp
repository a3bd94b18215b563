#include "inventory/scan.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "inventory/product_attribution.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "text/windows_path.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

constexpr const char* ID_A = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";
constexpr const char* ID_B = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr const char* ID_V2 = "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b";

std::vector<std::string> describe(const std::vector<InstallationIdRow>& rows) {
  std::vector<std::string> out;
  for (const InstallationIdRow& row : rows) {
    out.push_back(row.product() + " | " + row.installation_id() + " | " + row.format() + " | " +
                  row.relative_path());
  }
  return out;
}

std::string line(const std::string& product, const std::string& id, const std::string& format,
                 const std::string& path) {
  return product + " | " + id + " | " + format + " | " + path;
}

// The names of a folder in the order in which the file system lists them.
std::vector<std::string> listing_order_of(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

TEST(ScanInstallationIds, ReadsFilesAndAttributesProducts) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("Local/Programs");
  temp.write("Local/Programs/installation-id.txt", std::string(ID_A) + "\r\n");
  temp.write("Local/Programs/VelmoraSoftware/Demo/bin/conf/installation-id.txt", ID_V2);
  temp.write("Local/Programs/velmora software/INSTALLATION-ID.TXT", ID_B);
  temp.write("Local/Programs/Other/installation-id.txt", "not an id");
  temp.write("Local/Programs/Velmora-Software/Tool/installation-id.txt", ID_B);

  EXPECT_EQ(
      describe(scan_installation_ids(root)),
      (std::vector<std::string>{
          line("Demo", ID_V2, "v2", "VelmoraSoftware\\Demo\\bin\\conf\\installation-id.txt"),
          line("Programs", ID_A, "UUID4 (legacy)", "installation-id.txt"),
          line("Tool", ID_B, "UUID4 (legacy)", "Velmora-Software\\Tool\\installation-id.txt"),
          line("velmora software", ID_B, "UUID4 (legacy)", "velmora software\\INSTALLATION-ID.TXT"),
      }));
}

TEST(ScanInstallationIds, RootThatIsAMakerFolderGivesTheProductFolder) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("Local/VelmoraSoftware");
  temp.write("Local/VelmoraSoftware/Tessaroll/installation-id.txt", ID_A);
  temp.write("Local/VelmoraSoftware/installation-id.txt", ID_B);
  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("Tessaroll", ID_A, "UUID4 (legacy)", "Tessaroll\\installation-id.txt"),
                line("VelmoraSoftware", ID_B, "UUID4 (legacy)", "installation-id.txt"),
            }));
}

TEST(ScanInstallationIds, WalkRules) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write("root/real/installation-id.txt", ID_A);
  temp.write("outside/installation-id.txt", ID_B);
  fs::create_directory_symlink(temp.path() / "outside", root / "link-to-folder");
  temp.make_folder("root/id-is-folder/installation-id.txt");
  temp.write("root/id-is-folder/installation-id.txt/installation-id.txt", ID_B);
  temp.make_folder("root/fifo");
  ASSERT_EQ(::mkfifo((root / "fifo" / "installation-id.txt").c_str(), 0600), 0);
  temp.write("root/too-big/installation-id.txt", std::string(ID_A) + std::string(1024 * 1024, ' '));

  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("installation-id.txt", ID_B, "UUID4 (legacy)",
                     "id-is-folder\\installation-id.txt\\installation-id.txt"),
                line("real", ID_A, "UUID4 (legacy)", "real\\installation-id.txt"),
            }));
}

TEST(ScanInstallationIds, LinkToAFileIsRead) {
  const TempFolder temp;
  temp.write("outside/id.txt", ID_B);
  const fs::path root = temp.make_folder("root/Foo");
  fs::create_symlink(temp.path() / "outside" / "id.txt", root / "installation-id.txt");
  EXPECT_EQ(
      describe(scan_installation_ids(temp.path() / "root")),
      (std::vector<std::string>{line("Foo", ID_B, "UUID4 (legacy)", "Foo\\installation-id.txt")}));
}

TEST(ScanInstallationIds, RootMayBeALink) {
  const TempFolder temp;
  temp.write("real/Foo/installation-id.txt", ID_A);
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "alias");
  EXPECT_EQ(scan_installation_ids(temp.path() / "alias").size(), 1U);
}

TEST(ScanInstallationIds, DeniedFolderIsMissingWithItsSubtree) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write("root/a/installation-id.txt", ID_A);
  temp.write("root/b/installation-id.txt", ID_B);
  temp.write("root/b/deeper/installation-id.txt", ID_A);
  temp.write("root/c/installation-id.txt", ID_B);
  fs::permissions(root / "b", fs::perms::none);
  ASSERT_NE(::access((root / "b").c_str(), R_OK), 0)
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";

  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("a", ID_A, "UUID4 (legacy)", "a\\installation-id.txt"),
                line("c", ID_B, "UUID4 (legacy)", "c\\installation-id.txt"),
            }));
}

TEST(ScanInstallationIds, OnlyTheFirstListedOfTwoFoldingNamesIsRead) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root/Foo");
  temp.write("root/Foo/installation-id.txt", "invalid");
  temp.write("root/Foo/Installation-ID.txt", ID_A);
  const std::vector<std::string> order = listing_order_of(root);
  ASSERT_EQ(order.size(), 2U);
  // Whichever the file system lists first decides; make that one invalid.
  temp.write("root/Foo/" + order[0], "invalid");
  temp.write("root/Foo/" + order[1], ID_A);
  EXPECT_TRUE(scan_installation_ids(temp.path() / "root").empty());

  temp.write("root/Foo/" + order[0], ID_B);
  temp.write("root/Foo/" + order[1], "invalid");
  EXPECT_EQ(describe(scan_installation_ids(temp.path() / "root")),
            (std::vector<std::string>{line("Foo", ID_B, "UUID4 (legacy)", "Foo\\" + order[0])}));
}

// A link that bears the ID file's name and is listed first: one that leads to a folder is no
// file entry, so the file after it is read; a dangling one is the folder's first file entry.
TEST(ScanInstallationIds, LinkWithTheIdFileNameListedFirst) {
  struct Case {
    const char* name;
    bool leads_to_folder;
    bool row;
  };
  for (const Case c : {Case{"to-folder", true, true}, Case{"dangling", false, false}}) {
    SCOPED_TRACE(c.name);
    const TempFolder temp;
    const fs::path product = temp.make_folder("root/Foo");
    temp.make_folder("elsewhere");
    temp.write("root/Foo/installation-id.txt", "");
    temp.write("root/Foo/INSTALLATION-ID.TXT", "");
    const std::vector<std::string> order = listing_order_of(product);
    ASSERT_EQ(order.size(), 2U);
    fs::remove(product / order[0]);
    fs::create_symlink(c.leads_to_folder ? temp.path() / "elsewhere" : temp.path() / "missing",
                       product / order[0]);
    temp.write("root/Foo/" + order[1], ID_A);
    ASSERT_EQ(listing_order_of(product), order);

    const std::vector<std::string> expected = {
        line("Foo", ID_A, "UUID4 (legacy)", "Foo\\" + order[1])};
    EXPECT_EQ(describe(scan_installation_ids(temp.path() / "root")),
              c.row ? expected : std::vector<std::string>{});
  }
}

TEST(ScanInstallationIds, NamesThatFoldToTheFileNameAndNamesThatAreNotUtf8) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write("root/a/in\xc5\xbftallation-id.txt", ID_A);  // long s folds to "s"
  temp.write("root/b\xff/installation-id.txt", ID_B);     // not UTF-8
  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("a", ID_A, "UUID4 (legacy)", "a\\in\xc5\xbftallation-id.txt"),
                line("b\xef\xbf\xbd", ID_B, "UUID4 (legacy)", "b\xef\xbf\xbd\\installation-id.txt"),
            }));
}

TEST(ScanInstallationIds, RootsThatGiveNothing) {
  const TempFolder temp;
  const fs::path file = temp.write("file", ID_A);
  EXPECT_TRUE(scan_installation_ids(temp.path() / "missing").empty());
  EXPECT_TRUE(scan_installation_ids(file).empty());
  EXPECT_TRUE(scan_installation_roots({}).empty());
  EXPECT_TRUE(scan_installation_roots({temp.path() / "missing", temp.path() / "gone"}).empty());
}

TEST(ScanInstallationRoots, DropsDuplicatesKeepingTheEarlierRoot) {
  const TempFolder temp;
  const fs::path first = temp.make_folder("first");
  const fs::path second = temp.make_folder("second");
  const std::string upper_a = "3F2B8C1E-9A4D-4E7B-8C2A-1D5E6F7A8B9C";
  temp.write("second/Foo/installation-id.txt", upper_a);  // same ID, other letter case
  temp.write("first/Foo/installation-id.txt", ID_A);
  temp.write("first/Bar/installation-id.txt", ID_A);
  temp.write("second/BAR/installation-id.txt", ID_B);  // same path, other ID

  EXPECT_EQ(describe(scan_installation_roots({first, second})),
            (std::vector<std::string>{
                line("Bar", ID_A, "UUID4 (legacy)", "Bar\\installation-id.txt"),
                line("BAR", ID_B, "UUID4 (legacy)", "BAR\\installation-id.txt"),
                line("Foo", ID_A, "UUID4 (legacy)", "Foo\\installation-id.txt"),
            }));
  EXPECT_EQ(describe(scan_installation_roots({second, first}))[2],
            line("Foo", upper_a, "UUID4 (legacy)", "Foo\\installation-id.txt"));
}

TEST(ScanInstallationRoots, NestedRootsGiveTwoRowsForOneFile) {
  const TempFolder temp;
  temp.write("outer/inner/Foo/installation-id.txt", ID_A);
  EXPECT_EQ(describe(scan_installation_roots({temp.path() / "outer", temp.path() / "outer/inner"})),
            (std::vector<std::string>{
                line("Foo", ID_A, "UUID4 (legacy)", "Foo\\installation-id.txt"),
                line("Foo", ID_A, "UUID4 (legacy)", "inner\\Foo\\installation-id.txt"),
            }));
}

struct AttributionCase {
  const char* file_path;  // Windows form
  const char* product;
};

void PrintTo(const AttributionCase& c, std::ostream* out) {
  *out << c.file_path;
}

class AttributionTest : public ::testing::TestWithParam<AttributionCase> {};

TEST_P(AttributionTest, NamesTheProduct) {
  std::vector<std::string> folders = text::split_windows_path(GetParam().file_path).names;
  folders.pop_back();  // the file's own name
  EXPECT_EQ(attribute_product(folders), GetParam().product) << GetParam().file_path;
}

INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, AttributionTest,
    ::testing::Values(
        AttributionCase{"C:\\installation-id.txt", "(unbekannt)"},
        AttributionCase{"\\\\server\\share\\installation-id.txt", "(unbekannt)"},
        AttributionCase{"D:\\Picked\\installation-id.txt", "Picked"},
        AttributionCase{"C:\\Apps\\VelmoraSoftware\\Demo\\bin\\conf\\installation-id.txt", "Demo"},
        AttributionCase{"C:\\Apps\\VELMORA software\\Demo\\installation-id.txt", "Demo"},
        AttributionCase{"C:\\Apps\\VelmoraSoftware\\installation-id.txt", "VelmoraSoftware"},
        AttributionCase{"C:\\Apps\\Velmora-Software\\Demo\\installation-id.txt", "Demo"},
        AttributionCase{"C:\\Apps\\Velmora-Software\\Demo\\bin\\installation-id.txt", "bin"},
        AttributionCase{"C:\\Velmora  Software\\Demo\\bin\\installation-id.txt", "bin"},
        AttributionCase{"C:\\A\\VelmoraSoftware\\X\\Velmora Software\\Y\\installation-id.txt", "X"},
        AttributionCase{"C:\\VelmoraSoftware\\Velmora Software\\installation-id.txt",
                        "Velmora Software"},
        AttributionCase{"\\\\server\\share\\Velmora Software\\Demo\\installation-id.txt", "Demo"}));

TEST(DefaultScanRoots, OrderFallbacksAndDuplicates) {
  const TempFolder temp;
  const fs::path t = temp.path();
  ScopedEnv env;
  env.set("LOCALAPPDATA", (t / "local").string())
      .set("APPDATA", (t / "roaming").string())
      .set("PROGRAMDATA", (t / "common").string())
      .set("ProgramFiles", (t / "pf").string())
      .unset("ProgramFiles(x86)");
  const std::vector<fs::path> nine = {
      t / "local/Programs",          t / "local/VelmoraSoftware",    t / "local/Velmora Software",
      t / "roaming/VelmoraSoftware", t / "roaming/Velmora Software", t / "common/VelmoraSoftware",
      t / "common/Velmora Software", t / "pf/VelmoraSoftware",       t / "pf/Velmora Software"};
  EXPECT_EQ(default_scan_roots(), nine);

  env.set("ProgramFiles(x86)", "");
  EXPECT_EQ(default_scan_roots(), nine);

  env.set("ProgramFiles(x86)", (t / "pf86").string());
  std::vector<fs::path> eleven = nine;
  eleven.push_back(t / "pf86/VelmoraSoftware");
  eleven.push_back(t / "pf86/Velmora Software");
  EXPECT_EQ(default_scan_roots(), eleven);

  env.set("ProgramFiles(x86)", (t / "PF").string() + "/");
  EXPECT_EQ(default_scan_roots(), nine);
}

TEST(DefaultScanRoots, EmptyOrMissingVariablesFallBack) {
  const TempFolder temp;
  ScopedEnv env;
  env.set("HOME", temp.path().string())
      .set("LOCALAPPDATA", "")
      .unset("APPDATA")
      .set("PROGRAMDATA", "")
      .unset("ProgramFiles")
      .unset("ProgramFiles(x86)");
  // Without drive letters the fallbacks on drive C: are left out.
  EXPECT_EQ(default_scan_roots(),
            (std::vector<fs::path>{temp.path() / "AppData/Local/Programs",
                                   temp.path() / "AppData/Local/VelmoraSoftware",
                                   temp.path() / "AppData/Local/Velmora Software",
                                   temp.path() / "AppData/Roaming/VelmoraSoftware",
                                   temp.path() / "AppData/Roaming/Velmora Software"}));
}

}  // namespace
}  // namespace tessaroll
