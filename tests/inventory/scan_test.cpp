/*
 * Exercises the scan that walks roots for installation-ID files, reads and classifies each,
 * attributes it to a product by its folder names and returns rows in listing order. Each test
 * builds a tree in a TempFolder and compares describe() of the result with expected lines. Each
 * line holds product, ID, format and a backslash-separated path relative to the root. Other suites
 * check product attribution on Windows-form paths, and how default_scan_roots builds its roots
 * from environment variables that ScopedEnv sets and later restores. Cases that need links or
 * FIFOs are skipped on Windows.
 */
#include "inventory/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include "inventory/product_attribution.h"
#include "platform/path_text.h"
#include "tests/support/row_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"
#include "text/windows_path.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::ScopedEnv;
using testing::TempFolder;

// Two distinct version-4 IDs and one v2 ID, so rows can be told apart by ID as well as by format.
constexpr const char* ID_A = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";
constexpr const char* ID_B = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr const char* ID_V2 = "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b";

// Builds one expected row in the form the tests compare describe() output against: four fields
// joined by " | ".
std::string line(const std::string& product, const std::string& id, const std::string& format,
                 const std::string& path) {
  return product + " | " + id + " | " + format + " | " + path;
}

// The names of a folder in the order in which the file system lists them (readdir on Linux,
// FindNextFileW on Windows, as the scan itself).
std::vector<fs::path> listing_order_of(const fs::path& folder) {
  std::vector<fs::path> names;
  // directory_iterator yields entries in the system's own unsorted order, which tells the tests
  // which of two folding names the scan meets first.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  return names;
}

// An ID file in the root is named after the root folder ("Programs"). Below a maker folder the
// product is the folder right under it ("Demo", however deep the file is). A maker folder holding
// the file directly keeps its own name. The file name matches in any letter case, and "not an id"
// gives no row. Rows come sorted by folded product name.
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

// When the root itself is a maker folder, a file one level down goes to that subfolder, and a file
// in the root keeps the root's name.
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

// The link leads outside the root; if it were followed, its file would add an ID_B row under
// link-to-folder.
TEST(ScanInstallationIds, WalkRules) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write("root/real/installation-id.txt", ID_A);
  temp.write("outside/installation-id.txt", ID_B);
#ifndef _WIN32
  fs::create_directory_symlink(temp.path() / "outside", root / "link-to-folder");
#endif
  // A folder that bears the ID file's name is walked into rather than read, and the file inside it
  // is named after that folder.
  temp.make_folder("root/id-is-folder/installation-id.txt");
  temp.write("root/id-is-folder/installation-id.txt/installation-id.txt", ID_B);
#ifndef _WIN32
  temp.make_folder("root/fifo");
  ASSERT_EQ(::mkfifo((root / "fifo" / "installation-id.txt").c_str(), 0600), 0);
#endif
  // Trimmed, this text would be a valid ID, so its missing row shows that the file's size alone
  // keeps it out.
  temp.write("root/too-big/installation-id.txt", std::string(ID_A) + std::string(1024 * 1024, ' '));

  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("installation-id.txt", ID_B, "UUID4 (legacy)",
                     "id-is-folder\\installation-id.txt\\installation-id.txt"),
                line("real", ID_A, "UUID4 (legacy)", "real\\installation-id.txt"),
            }));
#ifdef _WIN32
  // The skip comes after the checks, so Windows still runs the parts that need no links or FIFOs
  // and reports the parts it leaves out.
  GTEST_SKIP() << testing::SKIP_LINKS << "; " << testing::SKIP_FIFOS;
#endif
}

// A file link with the ID name is read through to its target, and the row keeps the link's path
// under the root, not the target's.
TEST(ScanInstallationIds, LinkToAFileIsRead) {
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_LINKS;
#endif
  const TempFolder temp;
  temp.write("outside/id.txt", ID_B);
  const fs::path root = temp.make_folder("root/Foo");
  fs::create_symlink(temp.path() / "outside" / "id.txt", root / "installation-id.txt");
  EXPECT_EQ(
      describe(scan_installation_ids(temp.path() / "root")),
      (std::vector<std::string>{line("Foo", ID_B, "UUID4 (legacy)", "Foo\\installation-id.txt")}));
}

// Only the count is checked: a root that is itself a folder link is followed, unlike folder links
// met during the walk.
TEST(ScanInstallationIds, RootMayBeALink) {
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_LINKS;
#endif
  const TempFolder temp;
  temp.write("real/Foo/installation-id.txt", ID_A);
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "alias");
  EXPECT_EQ(scan_installation_ids(temp.path() / "alias").size(), 1U);
}

// An unreadable folder loses its own file and its whole subtree, while its siblings still give
// rows and the scan still returns.
TEST(ScanInstallationIds, DeniedFolderIsMissingWithItsSubtree) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write("root/a/installation-id.txt", ID_A);
  temp.write("root/b/installation-id.txt", ID_B);
  temp.write("root/b/deeper/installation-id.txt", ID_A);
  temp.write("root/c/installation-id.txt", ID_B);
  temp.set_permissions(root / "b", fs::perms::none);
  // A process that may read despite perms::none would list b's rows and fail for reasons that have
  // nothing to do with the scan.
  ASSERT_FALSE(testing::may_read(root / "b"))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";

  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("a", ID_A, "UUID4 (legacy)", "a\\installation-id.txt"),
                line("c", ID_B, "UUID4 (legacy)", "c\\installation-id.txt"),
            }));
}

// Two names in one folder fold to the ID file's name; only the first one listed is read, so an
// invalid first file hides a valid second one.
TEST(ScanInstallationIds, OnlyTheFirstListedOfTwoFoldingNamesIsRead) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root/Foo");
  temp.write("root/Foo/installation-id.txt", "invalid");
#ifdef _WIN32
  // Windows names ignore letter case; the ligature "st" (U+FB06) makes another name that folds
  // to the same text.
  temp.write(platform::utf8_to_path("root/Foo/in\uFB06allation-id.txt"), ID_A);
#else
  temp.write("root/Foo/Installation-ID.txt", ID_A);
#endif
  // The order is learned at run time because it differs between file systems.
  const std::vector<fs::path> order = listing_order_of(root);
  ASSERT_EQ(order.size(), 2U);
  // Whichever the file system lists first decides; make that one invalid.
  temp.write(fs::path("root/Foo") / order[0], "invalid");
  temp.write(fs::path("root/Foo") / order[1], ID_A);
  // The first file listed is invalid: no row, although the second holds a valid ID.
  EXPECT_TRUE(scan_installation_ids(temp.path() / "root").empty());

  // With the contents swapped, the row carries the first listed name in its own letter case.
  temp.write(fs::path("root/Foo") / order[0], ID_B);
  temp.write(fs::path("root/Foo") / order[1], "invalid");
  EXPECT_EQ(describe(scan_installation_ids(temp.path() / "root")),
            (std::vector<std::string>{
                line("Foo", ID_B, "UUID4 (legacy)", "Foo\\" + platform::path_to_utf8(order[0]))}));
}

// A link that bears the ID file's name and is listed first: one that leads to a folder is no
// file entry, so the file after it is read; a dangling one is the folder's first file entry.
TEST(ScanInstallationIds, LinkWithTheIdFileNameListedFirst) {
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_LINKS;
#endif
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
    // Two empty files only fix the two names, so their listing order can be learned before one is
    // replaced.
    temp.write("root/Foo/installation-id.txt", "");
    temp.write("root/Foo/INSTALLATION-ID.TXT", "");
    const std::vector<fs::path> order = listing_order_of(product);
    ASSERT_EQ(order.size(), 2U);
    // Replacing the first listed file with a link of the same name is meant to keep its place in
    // the listing; the assertion below checks that it did.
    fs::remove(product / order[0]);
    fs::create_symlink(c.leads_to_folder ? temp.path() / "elsewhere" : temp.path() / "missing",
                       product / order[0]);
    temp.write(fs::path("root/Foo") / order[1], ID_A);
    ASSERT_EQ(listing_order_of(product), order);

    const std::vector<std::string> expected = {
        line("Foo", ID_A, "UUID4 (legacy)", "Foo\\" + platform::path_to_utf8(order[1]))};
    EXPECT_EQ(describe(scan_installation_ids(temp.path() / "root")),
              c.row ? expected : std::vector<std::string>{});
  }
}

// A name that folds to the ID file's name through a long s counts as the ID file, and a folder
// name that is not valid text still gives a row, shown with U+FFFD in both product and path.
TEST(ScanInstallationIds, NamesThatFoldToTheFileNameAndNamesThatAreNotUtf8) {
  const TempFolder temp;
  const fs::path root = temp.make_folder("root");
  temp.write(platform::utf8_to_path("root/a/in\xc5\xbftallation-id.txt"), ID_A);  // long s
#ifdef _WIN32
  // Windows names are UTF-16; what UTF-8 cannot show there is an unpaired surrogate, and Wine 8
  // cannot make such a name (it fails with "not found").
  std::error_code made;
  fs::create_directory(root / L"b\xD800", made);
  // If such a name cannot be made, only the long-s case is checked and the rest of the test is
  // skipped.
  if (made) {
    EXPECT_EQ(describe(scan_installation_ids(root)),
              (std::vector<std::string>{
                  line("a", ID_A, "UUID4 (legacy)", "a\\in\xc5\xbftallation-id.txt")}));
    GTEST_SKIP() << "a folder name with an unpaired surrogate left out: " << made.message();
  }
  temp.write(fs::path(L"root/b\xD800/installation-id.txt"), ID_B);
#else
  temp.write("root/b\xff/installation-id.txt", ID_B);  // not UTF-8
#endif
  EXPECT_EQ(describe(scan_installation_ids(root)),
            (std::vector<std::string>{
                line("a", ID_A, "UUID4 (legacy)", "a\\in\xc5\xbftallation-id.txt"),
                line("b\xef\xbf\xbd", ID_B, "UUID4 (legacy)", "b\xef\xbf\xbd\\installation-id.txt"),
            }));
}

// A missing root, a root that is a file and an empty root list all give empty results.
TEST(ScanInstallationIds, RootsThatGiveNothing) {
  const TempFolder temp;
  const fs::path file = temp.write("file", ID_A);
  EXPECT_TRUE(scan_installation_ids(temp.path() / "missing").empty());
  EXPECT_TRUE(scan_installation_ids(file).empty());
  EXPECT_TRUE(scan_installation_roots({}).empty());
  EXPECT_TRUE(scan_installation_roots({temp.path() / "missing", temp.path() / "gone"}).empty());
}

// A later root's row is dropped when its folded ID and folded path both equal an earlier row's.
// Foo has the same ID in another letter case, so it is dropped. Bar and BAR share a folded path
// but have different IDs, so both stay.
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
  // With the roots reversed, the second root's upper-case ID is kept for Foo, which shows that the
  // earlier root wins.
  EXPECT_EQ(describe(scan_installation_roots({second, first}))[2],
            line("Foo", upper_a, "UUID4 (legacy)", "Foo\\installation-id.txt"));
}

// Nested roots see one file under two different relative paths, so duplicate removal keeps both
// rows.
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
  // Only folder names reach attribute_product, so the product comes from folders alone and never
  // from the file name.
  std::vector<std::string> folders = text::split_windows_path(GetParam().file_path).names;
  folders.pop_back();  // the file's own name
  EXPECT_EQ(attribute_product(folders), GetParam().product) << GetParam().file_path;
}

// With a maker folder present, the product is the folder right under the outermost one, or that
// folder's own name when the file sits in it. A maker folder is spelled with one space or none, in
// any case; a hyphen or two spaces do not make one. Without a maker folder the file's own folder
// is the product, and without any folder it is "(unbekannt)".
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

// Each base variable gives the maker folder in two spellings, in a fixed order, and LOCALAPPDATA
// gives Programs first. An unset or empty ProgramFiles(x86) adds nothing.
TEST(DefaultScanRoots, OrderFallbacksAndDuplicates) {
  const TempFolder temp;
  const fs::path t = temp.path();
  ScopedEnv env;
  env.set("LOCALAPPDATA", platform::path_to_utf8(t / "local"))
      .set("APPDATA", platform::path_to_utf8(t / "roaming"))
      .set("PROGRAMDATA", platform::path_to_utf8(t / "common"))
      .set("ProgramFiles", platform::path_to_utf8(t / "pf"))
      .unset("ProgramFiles(x86)");
  const std::vector<fs::path> nine = {
      t / "local/Programs",          t / "local/VelmoraSoftware",    t / "local/Velmora Software",
      t / "roaming/VelmoraSoftware", t / "roaming/Velmora Software", t / "common/VelmoraSoftware",
      t / "common/Velmora Software", t / "pf/VelmoraSoftware",       t / "pf/Velmora Software"};
  EXPECT_EQ(default_scan_roots(), nine);

  env.set("ProgramFiles(x86)", "");
  EXPECT_EQ(default_scan_roots(), nine);

  env.set("ProgramFiles(x86)", platform::path_to_utf8(t / "pf86"));
  std::vector<fs::path> eleven = nine;
  eleven.push_back(t / "pf86/VelmoraSoftware");
  eleven.push_back(t / "pf86/Velmora Software");
  EXPECT_EQ(default_scan_roots(), eleven);

  // Differs from ProgramFiles only in letter case and a trailing separator, so it names the same
  // root and adds nothing.
  env.set("ProgramFiles(x86)", platform::path_to_utf8(t / "PF") + "/");
  EXPECT_EQ(default_scan_roots(), nine);
}

// Empty and unset variables are treated alike: local and roaming fall back to AppData under the
// home folder.
TEST(DefaultScanRoots, EmptyOrMissingVariablesFallBack) {
  const TempFolder temp;
  ScopedEnv env;
  env.set(testing::HOME_VARIABLE, platform::path_to_utf8(temp.path()))
      .set("LOCALAPPDATA", "")
      .unset("APPDATA")
      .set("PROGRAMDATA", "")
      .unset("ProgramFiles")
      .unset("ProgramFiles(x86)");
  std::vector<fs::path> expected = {temp.path() / "AppData/Local/Programs",
                                    temp.path() / "AppData/Local/VelmoraSoftware",
                                    temp.path() / "AppData/Local/Velmora Software",
                                    temp.path() / "AppData/Roaming/VelmoraSoftware",
                                    temp.path() / "AppData/Roaming/Velmora Software"};
  // Without drive letters the fallbacks on drive C: are left out; with them they follow.
#ifdef _WIN32
  for (const char* base : {"C:\\ProgramData", "C:\\Program Files"}) {
    expected.push_back(fs::path(base) / "VelmoraSoftware");
    expected.push_back(fs::path(base) / "Velmora Software");
  }
#endif
  EXPECT_EQ(default_scan_roots(), expected);
}

// A path from the environment reaches the file system as the system gave it: a folder whose
// name is not UTF-8 is that folder, not a second one named with U+FFFD.
TEST(DefaultScanRoots, VariablesReachTheFileSystemAsTheSystemGaveThem) {
  const TempFolder temp;
  ScopedEnv env;
  env.unset("HOME");
  const char* variables[] = {"LOCALAPPDATA", "APPDATA", "PROGRAMDATA", "ProgramFiles",
                             "ProgramFiles(x86)"};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(variables); ++i) {
    const std::string folder = "M\xfcller " + std::to_string(i);  // Latin-1, not UTF-8
    // The raw native path text goes into the variable, not a UTF-8 conversion, so the variable
    // holds bytes that are not UTF-8.
    env.set(variables[i], (temp.path() / folder).string());
    temp.write(
        fs::path(folder) / "VelmoraSoftware" / ("P" + std::to_string(i)) / "installation-id.txt",
        ID_A);
    expected.push_back(line("P" + std::to_string(i), ID_A, "UUID4 (legacy)",
                            "P" + std::to_string(i) + "\\installation-id.txt"));
  }
  const std::vector<fs::path> roots = default_scan_roots();
  for (std::size_t i = 0; i < std::size(variables); ++i) {
    const fs::path folder = temp.path() / ("M\xfcller " + std::to_string(i)) / "VelmoraSoftware";
    EXPECT_NE(std::find(roots.begin(), roots.end(), folder), roots.end()) << variables[i];
  }
  // Each root must reach the real folder; a folder renamed with U+FFFD would not exist and would
  // give no row.
  EXPECT_EQ(describe(scan_installation_roots(roots)), expected);
}

// Two roots are one root when their normalised texts are equal; a drive without a separator
// ("C:foo", relative to the drive's current folder) is not the drive's root folder.
TEST(DefaultScanRoots, RootsAreComparedAsNormalisedTextsWithTheirAnchorAsWritten) {
  struct Case {
    const char* appdata;
    const char* programdata;
    bool same;
  };
  // Single dots and doubled separators are dropped, but ".." is kept as written, so foo\..\bar
  // stays apart from bar; "C:foo" and "C:\foo" differ in their anchor.
  const Case cases[] = {
      {"C:foo", "C:\\foo", false},
      {"C:\\foo", "C:foo", false},
      {"C:foo", "c:FOO", true},
      {"C:\\foo", "c:/FOO/", true},
      {"C:\\foo\\.\\bar", "C:\\foo\\\\bar", true},
      {"C:\\foo\\..\\bar", "C:\\bar", false},
      {"\\\\server\\share\\x", "\\\\SERVER\\share\\x\\", true},
      {"\\\\server\\share\\x", "\\\\server\\sharex", false},
  };
  const TempFolder temp;
  ScopedEnv env;
  env.set("LOCALAPPDATA", (temp.path() / "local").string())
      .unset("ProgramFiles")
      .unset("ProgramFiles(x86)");
  for (const Case& c : cases) {
    // With the same text in both variables, PROGRAMDATA adds nothing; with another text it adds
    // its two maker folders unless the two texts name one root.
    env.set("APPDATA", c.appdata).set("PROGRAMDATA", c.appdata);
    const std::size_t one_root = default_scan_roots().size();
    env.set("PROGRAMDATA", c.programdata);
    // Two extra roots mean the texts named different folders; none means they count as one root.
    EXPECT_EQ(default_scan_roots().size(), one_root + (c.same ? 0U : 2U))
        << c.appdata << " and " << c.programdata;
  }
}

}  // namespace
}  // namespace tessaroll
