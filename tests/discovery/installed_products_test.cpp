/*
 * Tests discovery of installed products from product folders below the local app-data folder and
 * from uninstall entries in a fake registry. Each test gets a fresh temporary folder set as
 * LOCALAPPDATA. Every discovery checks that each opened key was closed and none was misused.
 * Folder tests build trees on disk, with link and permission cases only where the platform allows
 * them. Registry tests script failures and changes through the fake's hooks and read its call log,
 * and merge tests check which entry wins when two name the same product.
 */
#include "discovery/installed_products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "discovery/product_identity.h"
#include "platform/path_text.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryView;
using testing::FakeRegistry;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::uninstall_entry;
using Call = FakeRegistry::Call;
using Operation = FakeRegistry::Operation;

// A local app-data folder of its own, so the folder pass sees only what a test puts there.
class Discovery : public ::testing::Test {
 protected:
  // temp_ is declared before env_, so its folder exists when the constructor body runs, and env_
  // is destroyed first.
  Discovery() { env_.set("LOCALAPPDATA", platform::path_to_utf8(temp_.path())); }

  // Discovers with `registry`, and checks that every key opened was closed once.
  static InstalledProducts discover(FakeRegistry& registry) {
    // The open-key and misuse counts are checked after each discovery, over every call made on
    // that registry.
    InstalledProducts products = discover_installed_products(registry);
    EXPECT_EQ(registry.open_keys(), 0U) << "a registry key was left open";
    EXPECT_EQ(registry.misuses(), 0U) << "a registry key was misused";
    return products;
  }

  // Builds a fresh fake for tests that do not read the call log.
  static InstalledProducts discover(std::vector<FakeRegistry::Entry> entries) {
    FakeRegistry registry(std::move(entries));
    return discover(registry);
  }

  // A product folder below the local app-data folder, holding an ".exe" file.
  fs::path product_folder(const fs::path& relative) const {
    // Only the file name matters, so the content is empty.
    temp_.write(relative / "Tool.exe", "");
    return temp_.path() / relative;
  }

  // The cleaned location of a folder below the local app-data folder.
  std::string location_of(const fs::path& relative) const {
    // Expected locations go through normalized_location, the same cleaning the code applies, so
    // lower case and separators match on any platform.
    return normalized_location(platform::path_to_utf8(temp_.path() / relative));
  }

  TempFolder temp_;
  ScopedEnv env_;
};

// ---- Folder pass ----

TEST_F(Discovery, NothingInstalledGivesNothing) {
  FakeRegistry registry;
  // With an empty registry and an empty app-data folder, the result equals an empty list.
  EXPECT_EQ(discover(registry), InstalledProducts{});
}

// Four parents hold products: the maker's folder name with and without its space, directly and
// below Programs. Parents such as Programs/Other and Roaming are ignored. The expected order is
// fixed by parent, Programs spaceless first and plain spaced last, not by creation order.
TEST_F(Discovery, ProductFoldersOfTheFourParentsInOrder) {
  product_folder("Velmora Software/D");
  product_folder("VelmoraSoftware/C");
  product_folder("Programs/Velmora Software/B");
  product_folder("Programs/VelmoraSoftware/A");
  product_folder("Programs/Other/E");
  product_folder("Roaming/VelmoraSoftware/F");
  EXPECT_EQ(discover({}), (InstalledProducts{
                              {"A", location_of("Programs/VelmoraSoftware/A")},
                              {"B", location_of("Programs/Velmora Software/B")},
                              {"C", location_of("VelmoraSoftware/C")},
                              {"D", location_of("Velmora Software/D")},
                          }));
}

// The version is cut from the name, "Foo 1.2" becomes "Foo", while the location keeps the full
// folder name in lower case.
TEST_F(Discovery, FolderNameIsCleanedAndItsPathLowerCased) {
  product_folder("Programs/VelmoraSoftware/Foo 1.2");
  const InstalledProducts products = discover({});
  ASSERT_EQ(products.size(), 1U);
  EXPECT_EQ(products[0].name, "Foo");
  EXPECT_TRUE(products[0].location.ends_with(R"(\programs\velmorasoftware\foo 1.2)"))
      << products[0].location;
  EXPECT_EQ(products[0].location, location_of("Programs/VelmoraSoftware/Foo 1.2"));
}

// A child folder counts as a product when it directly holds an entry whose name ends in ".exe" in
// any case and of any kind, or when it holds a regular file named installation-id.txt. On Windows
// no links are made, so only four products appear.
TEST_F(Discovery, WhatMakesAProductFolder) {
  const fs::path parent = temp_.make_folder("VelmoraSoftware");
  temp_.write("VelmoraSoftware/Setup/SETUP.EXE", "");
  temp_.write("VelmoraSoftware/IdOnly/installation-id.txt", "");
  temp_.write("VelmoraSoftware/ExeFolder/tool.Exe/readme.txt", "");  // any kind of entry
  temp_.make_folder("VelmoraSoftware/BareExe/.exe");
#ifndef _WIN32
  // The link's target never exists; its name alone makes DanglingExe a product.
  temp_.make_folder("VelmoraSoftware/DanglingExe");
  fs::create_symlink(temp_.path() / "nowhere", parent / "DanglingExe" / "gone.exe");
  temp_.write("Elsewhere/Linked/run.exe", "");
  // A linked folder counts as a child like a real one.
  fs::create_directory_symlink(temp_.path() / "Elsewhere" / "Linked", parent / "Linked");
#endif
  // None of these.
  temp_.write("VelmoraSoftware/OnlyBin/bin/Foo.exe", "");             // subfolders are not searched
  temp_.write("VelmoraSoftware/IdFolder/installation-id.txt/x", "");  // not a regular file
  temp_.write("VelmoraSoftware/Text/foo.exe.txt", "");
  temp_.make_folder("VelmoraSoftware/Empty");
  temp_.write("VelmoraSoftware/loose.exe", "");  // a file is never a product
  temp_.write("VelmoraSoftware/installation-id.txt", "");
#ifndef _WIN32
  // A link placed directly in the parent is still a file there, so it is not a product.
  fs::create_symlink(temp_.path() / "Elsewhere" / "Linked" / "run.exe", parent / "link.exe");
#endif

  std::vector<std::string> names;
  for (const InstalledProduct& product : discover({})) {
    names.push_back(product.name);
  }
  std::ranges::sort(names);
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"BareExe", "ExeFolder", "IdOnly", "Setup"}));
  // The skip comes after the check, so the Windows results are still verified.
  GTEST_SKIP() << testing::SKIP_LINKS;
#else
  EXPECT_EQ(names, (std::vector<std::string>{"BareExe", "DanglingExe", "ExeFolder", "IdOnly",
                                             "Linked", "Setup"}));
#endif
}

// The children can be entered but not listed. The id file is found by its path, so WithId counts.
// The ".exe" file can only be found by listing, so WithExe does not count.
TEST_F(Discovery, AChildThatCannotBeListedCanStillHoldTheIdFile) {
  const fs::path with_id = temp_.make_folder("VelmoraSoftware/WithId");
  const fs::path with_exe = temp_.make_folder("VelmoraSoftware/WithExe");
  temp_.write("VelmoraSoftware/WithId/installation-id.txt", "");
  temp_.write("VelmoraSoftware/WithExe/Tool.exe", "");
  for (const fs::path& folder : {with_id, with_exe}) {
    temp_.set_permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);  // not readable
    // Guards against a run whose rights bypass permissions, where the test would pass for the
    // wrong reason.
    ASSERT_FALSE(testing::may_read(folder))
        << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  }
  EXPECT_EQ(discover({}), (InstalledProducts{{"WithId", location_of("VelmoraSoftware/WithId")}}));
}

// A parent with only execute permission cannot be listed, so its children are skipped. A file
// standing where a parent folder would be is skipped too, and the remaining parent is still read.
TEST_F(Discovery, ParentsThatCannotBeListedAreSkipped) {
  product_folder("Programs/VelmoraSoftware/Locked");
  product_folder("VelmoraSoftware/Open");
  temp_.write("Velmora Software", "a file, not a folder");
  const fs::path locked = temp_.path() / "Programs" / "VelmoraSoftware";
  temp_.set_permissions(locked, fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_read(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  EXPECT_EQ(discover({}), (InstalledProducts{{"Open", location_of("VelmoraSoftware/Open")}}));
}

TEST_F(Discovery, WithoutALocalAppDataFolderOnlyTheRegistryIsRead) {
  product_folder("VelmoraSoftware/Foo");
  // With neither variable set there is no folder pass, so the product folder in temp_ is ignored.
  env_.unset("LOCALAPPDATA").unset(testing::HOME_VARIABLE);
  EXPECT_EQ(discover({uninstall_entry("k", "Bar", R"(D:\Bar)")}),
            (InstalledProducts{{"Bar", R"(d:\bar)"}}));
}

// ---- Registry pass ----

TEST_F(Discovery, ReadsBothHivesInThreeViewsInOrderAskingEachCountOnce) {
  // Every open of the uninstall key is recorded with its hive and view. Opens of entries must
  // carry no view of their own, since they inherit one. Each count must belong to the latest
  // uninstall-key open.
  FakeRegistry registry({uninstall_entry("k", "Foo", R"(D:\Foo)")});
  discover(registry);
  std::vector<std::pair<Hive, RegistryView>> opened;
  std::size_t counts = 0;
  for (const Call& call : registry.calls()) {
    if (call.operation == Operation::Open && call.key == FakeRegistry::UNINSTALL_KEY) {
      opened.emplace_back(call.hive, call.open_view);
    } else if (call.operation == Operation::Open) {
      EXPECT_EQ(call.open_view, RegistryView::Default) << "an entry is opened without a view flag";
    } else if (call.operation == Operation::SubkeyCount) {
      ++counts;
      ASSERT_FALSE(opened.empty());
      EXPECT_EQ(std::pair(call.hive, call.view), opened.back());
    }
  }
  EXPECT_EQ(opened, (std::vector<std::pair<Hive, RegistryView>>{
                        {Hive::CurrentUser, RegistryView::Default},
                        {Hive::CurrentUser, RegistryView::Wow64_64},
                        {Hive::CurrentUser, RegistryView::Wow64_32},
                        {Hive::LocalMachine, RegistryView::Default},
                        {Hive::LocalMachine, RegistryView::Wow64_64},
                        {Hive::LocalMachine, RegistryView::Wow64_32},
                    }));
  // One count per hive and view, six in all.
  EXPECT_EQ(counts, 6U);
}

// The location names the maker, but without a DisplayName the entry is skipped anyway.
TEST_F(Discovery, AnEntryWithoutDisplayNameIsSkippedEvenForTheMaker) {
  FakeRegistry::Entry nameless = uninstall_entry("a", "", R"(D:\Velmora Software\A)");
  nameless.values.erase("DisplayName");
  EXPECT_EQ(discover({nameless, uninstall_entry("b", "B", R"(D:\B)")}),
            (InstalledProducts{{"B", R"(d:\b)"}}));
}

// Publisher and location are searched together for the maker's name, ignoring letter case and
// ordinary spaces only. A second publisher name also passes. A hyphen, a no-break space, an
// unrelated publisher and empty values fail.
TEST_F(Discovery, MarkerTest) {
  struct Case {
    std::string publisher;
    std::string location;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"KELVARRO", R"(D:\Tool)", true},
      {"Velmora Software GmbH", R"(D:\Tool)", true},
      {"V E L M O R A software", R"(D:\Tool)", true},         // spaces inside the words
      {"Someone", R"(D:\Apps\Velmora Software\Tool)", true},  // the location names the maker
      {"Someone", R"(D:\Apps\VELMORASOFTWARE\Tool)", true},
      {"Velmora", R"(Software\Tool)", true},  // across the seam of publisher and location
      {"Velmora-Software", R"(D:\Tool)", false},
      {"Velmora\u00A0Software", R"(D:\Tool)", false},  // only spaces are removed
      {"Someone", R"(D:\Tool)", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const InstalledProducts products =
        discover({uninstall_entry("k", "Tool", c.location, c.publisher)});
    EXPECT_EQ(products.size(), c.passes ? 1U : 0U) << c.publisher << " | " << c.location;
  }
}

// Only a location inside a certain product subfolder is dropped, after the same cleaning of
// slashes, case and doubled or trailing separators. The folder itself, a longer name, a path that
// leaves through "..", and an empty location are kept.
TEST_F(Discovery, EntriesInsideANordlichtFolderAreDropped) {
  struct Case {
    std::string location;
    bool kept;
  };
  const std::vector<Case> cases = {
      {R"(C:\Program Files\Velmora Software\Nordlicht\Tool)", false},
      {"c:/program files/velmora software/NORDLICHT//Tool/", false},
      {R"(C:\Program Files\Velmora Software\Nordlicht)", true},
      {R"(C:\Program Files\Velmora Software\Nordlicht\)", true},
      {R"(C:\Program Files\Velmora Software\Nordlicht Kartei\Tool)", true},
      {R"(C:\Program Files\Velmora Software\Nordlicht\..\Tool)", true},
      {"", true},
  };
  for (const Case& c : cases) {
    const InstalledProducts products = discover({uninstall_entry("k", "Tool", c.location)});
    EXPECT_EQ(products.size(), c.kept ? 1U : 0U) << c.location;
  }
}

// A missing, blank or whitespace-only location gives the fixed uninstall-list location, and names
// are still cleaned. An empty DisplayName that is present still gives an entry.
TEST_F(Discovery, AnEntryWithoutLocationIsListedInTheUninstallList) {
  FakeRegistry::Entry missing = uninstall_entry("a", "Alpha 1.0", "");
  missing.values.erase("InstallLocation");
  EXPECT_EQ(discover({missing, uninstall_entry("b", "Beta", " \t "), uninstall_entry("c", "", "")}),
            (InstalledProducts{
                {"Alpha", "windows-deinstallationsliste"},
                {"Beta", "windows-deinstallationsliste"},
                {"", "windows-deinstallationsliste"},  // present but empty name
            }));
}

// Tabs, an ideographic space and no-break spaces are trimmed from both name and location. The
// location is then lower-cased, uses backslashes and loses its trailing separator, and a padded
// publisher still marks the maker.
TEST_F(Discovery, NameAndLocationAreTrimmedAndThePublisherNeedNotBe) {
  EXPECT_EQ(discover({uninstall_entry("k", " \tFoo Tool 1.0\u3000", "\u00A0D:/Apps/Foo/ ",
                                      " KELVARRO ")}),
            (InstalledProducts{{"Foo Tool", R"(d:\apps\foo)"}}));
}

TEST_F(Discovery, AnEntryInAllViewsAndBothHivesGivesOneProduct) {
  FakeRegistry::Entry machine = uninstall_entry("k", "Foo", R"(D:\Foo)");
  machine.hive = Hive::LocalMachine;
  FakeRegistry registry({uninstall_entry("k", "Foo", R"(D:\Foo)"), machine});
  EXPECT_EQ(discover(registry), (InstalledProducts{{"Foo", R"(d:\foo)"}}));
  // The entry key is opened once per hive and view, six times, yet only one product results.
  EXPECT_EQ(std::ranges::count_if(registry.calls(),
                                  [](const Call& call) {
                                    return call.operation == Operation::Open && call.key == "k";
                                  }),
            6);
}

// The first hive and view only, so that one change during the pass shows alone.
bool fails_but_the_first_key(const Call& call) {
  // Fails every uninstall-key open except CurrentUser in the default view, so entries are read in
  // one pass only.
  return call.operation == Operation::Open && call.key == FakeRegistry::UNINSTALL_KEY &&
         (call.hive != Hive::CurrentUser || call.open_view != RegistryView::Default);
}

TEST_F(Discovery, AnEntryRemovedDuringThePassIsSkippedAtItsIndex) {
  FakeRegistry registry({uninstall_entry("a", "A", R"(D:\A)"), uninstall_entry("b", "B", R"(D:\B)"),
                         uninstall_entry("c", "C", R"(D:\C)")});
  registry.fail = fails_but_the_first_key;
  // The hook runs after the count is read. Removing "a" moves "b" to index 0 and "c" to index 1,
  // and index 2 then fails.
  registry.after_subkey_count = [&] { registry.entries.erase(registry.entries.begin()); };
  // "a" is missed; the others move up one index, and the last index fails.
  EXPECT_EQ(discover(registry), (InstalledProducts{{"B", R"(d:\b)"}, {"C", R"(d:\c)"}}));
}

TEST_F(Discovery, OnlyTheIndicesBelowTheCountAreVisited) {
  FakeRegistry registry(
      {uninstall_entry("a", "A", R"(D:\A)"), uninstall_entry("b", "B", R"(D:\B)")});
  registry.fail = fails_but_the_first_key;
  registry.after_subkey_count = [&] {
    // An entry added after the count is never visited, and no name is asked at an index at or
    // beyond the count.
    registry.entries.push_back(uninstall_entry("c", "C", R"(D:\C)"));
  };
  EXPECT_EQ(discover(registry), (InstalledProducts{{"A", R"(d:\a)"}, {"B", R"(d:\b)"}}));
  for (const Call& call : registry.calls()) {
    if (call.operation == Operation::SubkeyName) {
      EXPECT_LT(call.index, 2U);
    }
  }
}

TEST_F(Discovery, AFailingCountSkipsThatHiveAndView) {
  FakeRegistry::Entry only_own_view = uninstall_entry("a", "A", R"(D:\A)");
  // A lives only in the default view and B only in the 32-bit view. Failing both default-view
  // counts loses A, while B is still found through the 32-bit view.
  only_own_view.views = {RegistryView::Default};
  FakeRegistry::Entry only_32 = uninstall_entry("b", "B", R"(D:\B)");
  only_32.views = {RegistryView::Wow64_32};
  FakeRegistry registry({only_own_view, only_32});
  registry.fail = [](const Call& call) {
    return call.operation == Operation::SubkeyCount && call.view == RegistryView::Default;
  };
  EXPECT_EQ(discover(registry), (InstalledProducts{{"B", R"(d:\b)"}}));
}

// Each row fails one kind of call and expects only the entries it touches to vanish.
TEST_F(Discovery, EachFailureSkipsOnlyWhatItConcerns) {
  struct Case {
    std::string what;
    std::function<bool(const Call&)> fail;
    InstalledProducts expected;
  };
  const InstalledProducts all = {{"A", R"(d:\velmora software\a)"}, {"B", R"(d:\b)"}};
  // Builds a predicate that fails every call of one operation.
  const auto is = [](Operation operation) {
    return [operation](const Call& call) { return call.operation == operation; };
  };
  const std::vector<Case> cases = {
      {"uninstall key of one hive and view",
       [](const Call& c) {
         // A single failing hive and view is covered by the others, so all entries remain.
         return c.operation == Operation::Open && c.key == FakeRegistry::UNINSTALL_KEY &&
                c.hive == Hive::CurrentUser && c.open_view == RegistryView::Wow64_64;
       },
       all},
      {"every uninstall key",
       [](const Call& c) {
         return c.operation == Operation::Open && c.key == FakeRegistry::UNINSTALL_KEY;
       },
       {}},
      {"every count", is(Operation::SubkeyCount), {}},
      {"name at index 0",
       [](const Call& c) { return c.operation == Operation::SubkeyName && c.index == 0; },
       {{"B", R"(d:\b)"}}},
      {"name at index 1",
       [](const Call& c) { return c.operation == Operation::SubkeyName && c.index == 1; },
       {{"A", R"(d:\velmora software\a)"}}},
      {"opening entry a",
       [](const Call& c) { return c.operation == Operation::Open && c.key == "a"; },
       {{"B", R"(d:\b)"}}},
      {"DisplayName of b",
       [](const Call& c) {
         return c.operation == Operation::StringValue && c.key == "b" && c.value == "DisplayName";
       },
       {{"A", R"(d:\velmora software\a)"}}},
      // "a" names the maker in its location, "b" only in its publisher.
      {"every Publisher",
       [](const Call& c) {
         return c.operation == Operation::StringValue && c.value == "Publisher";
       },
       {{"A", R"(d:\velmora software\a)"}}},
      {"every InstallLocation",
       [](const Call& c) {
         return c.operation == Operation::StringValue && c.value == "InstallLocation";
       },
       {{"B", "windows-deinstallationsliste"}}},
  };
  // When Publisher reads fail, B loses its only mark of the maker while A keeps its mark through
  // its location. When InstallLocation reads fail, A loses its mark and B gets the uninstall-list
  // location.
  for (const Case& c : cases) {
    FakeRegistry registry({uninstall_entry("a", "A", R"(D:\Velmora Software\A)", "Someone"),
                           uninstall_entry("b", "B", R"(D:\B)")});
    registry.fail = c.fail;
    EXPECT_EQ(discover(registry), c.expected) << c.what;
  }
}

// ---- Merge ----

TEST_F(Discovery, ASpacedNameOutranksOneWithoutAndKeepsThePlace) {
  // "FooTool 2.0" and "Foo Tool" are matched as the same product. The spaced name wins and brings
  // its location, but the entry keeps the place of the first one.
  EXPECT_EQ(discover({uninstall_entry("1", "FooTool 2.0", R"(D:\FT)"),
                      uninstall_entry("2", "Bar", R"(D:\Bar)"),
                      uninstall_entry("3", "Foo Tool", R"(D:\Tools\Foo)")}),
            (InstalledProducts{{"Foo Tool", R"(d:\tools\foo)"}, {"Bar", R"(d:\bar)"}}));
  EXPECT_EQ(discover({uninstall_entry("1", "Foo Tool", R"(D:\Tools\Foo)"),
                      uninstall_entry("2", "FooTool 2.0", R"(D:\FT)")}),
            (InstalledProducts{{"Foo Tool", R"(d:\tools\foo)"}}));
}

// When neither name outranks the other, the earlier entry stays with its own location.
TEST_F(Discovery, BetweenEquallySpacedNamesTheFirstStays) {
  EXPECT_EQ(discover({uninstall_entry("1", "FooTool", R"(D:\A)"),
                      uninstall_entry("2", "FOOTOOL 1.0", R"(D:\B)")}),
            (InstalledProducts{{"FooTool", R"(d:\a)"}}));
  EXPECT_EQ(discover({uninstall_entry("1", "Foo Tool", R"(D:\A)"),
                      uninstall_entry("2", "Foo  Tool 1.0", R"(D:\B)")}),
            (InstalledProducts{{"Foo Tool", R"(d:\a)"}}));
}

TEST_F(Discovery, EqualCleanedNamesOfTwoIdentitiesGiveOneEntryWithTheLaterLocation) {
  product_folder("Programs/VelmoraSoftware/Foo 1.2");  // identity foo12
  // The folder product comes first and keeps its place, but takes the location of the later
  // uninstall entry.
  EXPECT_EQ(discover({uninstall_entry("1", "Bar", R"(D:\Bar)"),
                      uninstall_entry("2", "Foo", R"(D:\Foo)")}),
            (InstalledProducts{{"Foo", R"(d:\foo)"}, {"Bar", R"(d:\bar)"}}));
}

TEST_F(Discovery, AFolderNameWithoutSpaceYieldsToASpacedUninstallName) {
  product_folder("VelmoraSoftware/NordlichtKartei");
  // The spaced uninstall name replaces the spaceless folder name along with its location.
  EXPECT_EQ(discover({uninstall_entry("k", "Nordlicht Kartei 2.1", R"(C:\Apps\NK)")}),
            (InstalledProducts{{"Nordlicht Kartei", R"(c:\apps\nk)"}}));
}

TEST_F(Discovery, AFolderStandsAgainstAnUninstallNameWithoutSpace) {
  product_folder("VelmoraSoftware/Nordlicht Kartei");
  // Here the folder holds the spaced name, so the folder's name and location are kept.
  EXPECT_EQ(
      discover({uninstall_entry("k", "NordlichtKartei 2.1", R"(C:\Apps\NK)")}),
      (InstalledProducts{{"Nordlicht Kartei", location_of("VelmoraSoftware/Nordlicht Kartei")}}));
}

}  // namespace
}  // namespace tessaroll
