/*
 * Tests how a listing gets completed: the fixture redirects every base folder into a temporary
 * folder, places product folders and fake uninstall entries, then scans the default roots and lets
 * complete_listing write missing ID files and add rows. Each test compares the rows as masked
 * text, and some also inspect which files exist afterwards. Provisioning is made to fail by
 * putting a plain file where a folder must be created; the product then gets a "Kennung fehlt" row
 * carrying its normalized location instead of an ID.
 */
#include "discovery/listing_completion.h"

#include <gtest/gtest.h>

#include "discovery/product_identity.h"
#include "inventory/scan.h"
#include "platform/path_text.h"
#include "tests/support/fake_registry.h"
#include "tests/support/row_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::FakeRegistry;
using testing::Ids;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::uninstall_entry;

constexpr const char* ID_A = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";

class Completion : public ::testing::Test {
 protected:
  // temp_ is declared before env_, so env_ is destroyed first and restores the environment before
  // the temporary folder goes away.
  Completion() { env_.base_folders_below(temp_.path()); }

  fs::path local() const { return temp_.path() / "Local"; }

  // A product folder below Programs\VelmoraSoftware, found by the folder pass.
  void install_folder(const std::string& name) const {
    temp_.write(fs::path("Local/Programs/VelmoraSoftware") / name / "Tool.exe", "");
  }

  // A listing of the default roots as the window makes it.
  std::vector<InstallationIdRow> listing(FakeRegistry& registry) const {
    const std::vector<fs::path> roots = default_scan_roots();
    std::vector<InstallationIdRow> rows = scan_installation_roots(roots);
    complete_listing(rows, roots, registry);
    // Every registry key the completion opens must be closed again by the time it returns.
    EXPECT_EQ(registry.open_keys(), 0U);
    return rows;
  }

  TempFolder temp_;
  ScopedEnv env_;
};

TEST_F(Completion, ProductWithAnIdInItsOwnFolderGetsNothing) {
  install_folder("Foo App");
  // The first scan already finds this ID, so completion has nothing to provision and must not
  // create the local maker folder.
  temp_.write("Local/Programs/VelmoraSoftware/Foo App/installation-id.txt", ID_A);
  FakeRegistry registry;
  EXPECT_EQ(
      describe(listing(registry), Ids::masked),
      (std::vector<std::string>{
          "Foo App | <id> | UUID4 (legacy) | VelmoraSoftware\\Foo App\\installation-id.txt"}));
  EXPECT_FALSE(fs::exists(local() / "VelmoraSoftware"));
}

TEST_F(Completion, ProductsWithoutIdGetAFileAndAreListedFromIt) {
  install_folder("Foo App");
  // Bar Tool's location lies outside any maker folder, so its folder comes from the display name
  // without its version; Foo App lies below one, so its folder name is taken in lower case.
  FakeRegistry registry({uninstall_entry("{1}", "Bar Tool 1.0", "D:\\Tools\\Bar Tool")});
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{
                "Bar Tool | <id> | UUID4 (legacy) | Bar Tool\\installation-id.txt",
                "foo app | <id> | UUID4 (legacy) | foo app\\installation-id.txt",
            }));
  const std::string content =
      read_file(local() / "VelmoraSoftware" / "foo app" / "installation-id.txt");
  EXPECT_EQ(content.size(), 38U);

  // The next listing finds the files in its first scan and writes nothing more.
  EXPECT_EQ(describe(listing(registry), Ids::masked).size(), 2U);
  // Comparing the whole content shows the second listing did not rewrite the file.
  EXPECT_EQ(read_file(local() / "VelmoraSoftware" / "foo app" / "installation-id.txt"), content);
}

TEST_F(Completion, AFailedProductIsListedAsMissingAndTheOthersAreWritten) {
  install_folder("Alpha");
  install_folder("Beta");
  // This plain file sits where Beta's ID folder must go, so only Beta fails; Alpha and Gamma,
  // whose empty location falls back to its display name, are written.
  temp_.write("Local/VelmoraSoftware/beta", "a file where the folder must go");
  FakeRegistry registry({uninstall_entry("{g}", "Gamma 2.0", "")});

  const InstalledProducts products = discover_installed_products(registry);
  EXPECT_EQ(provision_missing_installation_ids(products, {}), 2U);
  // Deleting the two written folders means the listing below has to write them again itself.
  fs::remove_all(local() / "VelmoraSoftware" / "alpha");
  fs::remove_all(local() / "VelmoraSoftware" / "Gamma");

  // A missing row shows the product's location normalized, here lower-cased with backslashes.
  const std::string beta_location = normalized_location(
      platform::path_to_utf8(temp_.path() / "Local/Programs/VelmoraSoftware/Beta"));
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{
                "alpha | <id> | UUID4 (legacy) | alpha\\installation-id.txt",
                "Beta |  | Kennung fehlt | " + beta_location,
                "Gamma | <id> | UUID4 (legacy) | Gamma\\installation-id.txt",
            }));
}

TEST_F(Completion, AnInvalidFileAtTheTargetIsLeftAloneAndNoSecondScanRuns) {
  install_folder("Foo");
  // Content that is not a valid ID occupies the target file, so provisioning counts nothing and
  // leaves it in place.
  temp_.write("Local/VelmoraSoftware/foo/installation-id.txt", "kaputt");
  // A file that only a second scan would find.
  temp_.write("Roaming/VelmoraSoftware/Other/installation-id.txt", ID_A);
  FakeRegistry registry;
  const InstalledProducts products = discover_installed_products(registry);
  EXPECT_EQ(provision_missing_installation_ids(products, {}), 0U);

  // Completion starts from an empty listing; since the Roaming file never shows up in the result,
  // no rescan took place.
  std::vector<InstallationIdRow> rows;  // as if the first scan had found nothing
  complete_listing(rows, default_scan_roots(), registry);
  EXPECT_EQ(describe(rows, Ids::masked),
            (std::vector<std::string>{"Foo |  | Kennung fehlt | " + products.at(0).location}));
  EXPECT_EQ(read_file(local() / "VelmoraSoftware/foo/installation-id.txt"), "kaputt");
}

TEST_F(Completion, RegistryOnlyProductWithoutLocationAndFailedProvisioning) {
  // The plain file blocks every product folder; entries without a location are listed with the
  // uninstall list as their location, and the nameless entry sorts first.
  temp_.write("Local/VelmoraSoftware", "no folder can be made here");
  FakeRegistry registry({uninstall_entry("{1}", "Solo 3.1", ""), uninstall_entry("{2}", "", "")});
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{" |  | Kennung fehlt | windows-deinstallationsliste",
                                      "Solo |  | Kennung fehlt | windows-deinstallationsliste"}));
}

TEST_F(Completion, EmptyDisplayNameGetsTheFallbackFolder) {
  // An empty display name still gets an ID file, in the fallback folder.
  FakeRegistry registry({uninstall_entry("{1}", "", "")});
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{"Unbekanntes-Produkt | <id> | UUID4 (legacy) | "
                                      "Unbekanntes-Produkt\\installation-id.txt"}));
}

TEST_F(Completion, EntriesOfOneIdentityShareOneFileOrBothMissTheirRow) {
  // "Foo 2.0" and "Foo" both have the identity foo once cleaned.
  FakeRegistry registry(
      {uninstall_entry("{1}", "Foo 1.0 2.0", "C:\\A"), uninstall_entry("{2}", "Foo 2.0", "C:\\B")});
  const InstalledProducts products = discover_installed_products(registry);
  ASSERT_EQ(products.size(), 2U) << "the discovery merges by the identity of the raw names";

  // Blocking the local maker folder makes both products fail, and each gets its own missing row.
  temp_.write("Local/VelmoraSoftware", "blocker");
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{"Foo |  | Kennung fehlt | c:\\b",
                                      "Foo 1.0 |  | Kennung fehlt | c:\\a"}));

  fs::remove(local() / "VelmoraSoftware");
  // Once the blocker is removed, the two products together produce a single written file, because
  // they share one target.
  EXPECT_EQ(provision_missing_installation_ids(products, {}), 1U);
}

TEST_F(Completion, MissingRowsSortAmongIdRows) {
  temp_.write("Roaming/VelmoraSoftware/beta/installation-id.txt", ID_A);
  temp_.write("Local/VelmoraSoftware", "blocker");
  // With every local folder blocked, the two registry products get missing rows, while beta is
  // found under Roaming.
  FakeRegistry registry(
      {uninstall_entry("{1}", "Gamma", "E:\\G"), uninstall_entry("{2}", "Alpha", "E:\\A")});
  // The order ignores letter case, so missing rows fall between ID rows: Alpha, beta, Gamma.
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{"Alpha |  | Kennung fehlt | e:\\a",
                                      "beta | <id> | UUID4 (legacy) | beta\\installation-id.txt",
                                      "Gamma |  | Kennung fehlt | e:\\g"}));
}

TEST_F(Completion, NothingInstalledChangesNothing) {
  temp_.write("Roaming/VelmoraSoftware/Zeta/installation-id.txt", ID_A);
  temp_.write("Roaming/VelmoraSoftware/Alpha/installation-id.txt", ID_A);
  FakeRegistry registry;
  const std::vector<InstallationIdRow> first = scan_installation_roots(default_scan_roots());
  // With nothing installed, completion leaves the first scan's rows exactly as they were.
  EXPECT_EQ(listing(registry), first);
  // No local app-data folder is created when there is nothing to write.
  EXPECT_FALSE(fs::exists(local()));
}

// The local app-data folder from the environment is used as the system gave it: with a name
// that is not UTF-8, the new ID files go into that folder and are listed from there, and no
// second folder named with U+FFFD appears.
TEST_F(Completion, ALocalAppDataFolderThatIsNotUtf8GetsItsFilesInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << testing::SKIP_BYTE_NAMES;
#endif
  const fs::path odd = temp_.path() / "M\xfcller";
  // The raw bytes of the path go into the environment unchanged.
  env_.set("LOCALAPPDATA", odd.string());
  temp_.write(fs::path("M\xfcller") / "VelmoraSoftware" / "Foo App" / "Tool.exe", "");
  FakeRegistry registry({uninstall_entry("{1}", "Bar Tool", "D:\\Tools\\Bar Tool")});
  EXPECT_EQ(describe(listing(registry), Ids::masked),
            (std::vector<std::string>{
                "Bar Tool | <id> | UUID4 (legacy) | Bar Tool\\installation-id.txt",
                "foo app | <id> | UUID4 (legacy) | foo app\\installation-id.txt",
            }));
  // The files have to land in the folder whose name is not UTF-8, taken exactly as the environment
  // gave it.
  EXPECT_EQ(read_file(odd / "VelmoraSoftware" / "Bar Tool" / "installation-id.txt").size(), 38U);
  EXPECT_EQ(read_file(odd / "VelmoraSoftware" / "foo app" / "installation-id.txt").size(), 38U);
  EXPECT_FALSE(fs::exists(temp_.path() / "M\xef\xbf\xbdller"));
}

}  // namespace
}  // namespace tessaroll
