// The Win32 registry through the Registry interface, read back from entries the test writes.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/win32/registry_view.h"
#include "platform/win32/win32.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll::platform {
namespace {

using testing::UninstallEntries;

// The uninstall key's path below a hive, as the tests open it.
constexpr std::string_view UNINSTALL = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)";

// Passes every call on, keeps count of the keys handed out and taken back, and checks that a
// closed key is really gone. (Wine 8 always reports 0 from GetProcessHandleCount, so counting
// the process's handles shows nothing there.)
class CountingRegistry final : public Registry {
 public:
  // Holds a reference, so the inner registry must outlive this wrapper.
  explicit CountingRegistry(Registry& inner) : inner_(inner) {}

  // Hive keys are not counted, so they must not be closed through this wrapper, whose close
  // expects every key in open_keys.
  RegistryKey hive(Hive hive) const override { return inner_.hive(hive); }
  std::optional<RegistryKey> open(RegistryKey parent, std::string_view path,
                                  RegistryView view) override {
    // Only successful opens are counted; a value already in open_keys would mean two live keys
    // share one handle.
    const auto key = inner_.open(parent, path, view);
    if (key) {
      ++opened;
      EXPECT_TRUE(open_keys.insert(key->value).second) << "handle given out twice";
    }
    return key;
  }
  std::optional<std::uint32_t> subkey_count(RegistryKey key) override {
    return inner_.subkey_count(key);
  }
  std::optional<std::string> subkey_name(RegistryKey key, std::uint32_t index) override {
    return inner_.subkey_name(key, index);
  }
  std::optional<std::string> string_value(RegistryKey key, std::string_view name) override {
    return inner_.string_value(key, name);
  }
  void close(RegistryKey key) override {
    // Erasing first makes a double close show up as a count of 0.
    EXPECT_EQ(open_keys.erase(key.value), 1U) << "closing a key that is not open";
    inner_.close(key);
    DWORD subkeys = 0;
    // After the inner close, a query on the handle must fail with ERROR_INVALID_HANDLE; any other
    // result means it still refers to a key.
    EXPECT_EQ(
        ::RegQueryInfoKeyW(reinterpret_cast<HKEY>(key.value), nullptr, nullptr, nullptr, &subkeys,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ERROR_INVALID_HANDLE)
        << "the key is still open after close";
  }

  // Values of keys opened through this wrapper and not yet closed; empty at the end means every
  // key was closed.
  std::set<std::uintptr_t> open_keys;
  // The number of successful opens, never decreased.
  int opened = 0;

 private:
  Registry& inner_;
};

// The display names of the uninstall entries whose key names start with `prefix`, keyed by
// key name, as one hive and view show them; the reading pass of the discovery in small.
std::map<std::string, std::string> entries_in_view(Registry& registry, Hive hive, RegistryView view,
                                                   std::string_view prefix) {
  std::map<std::string, std::string> found;
  // The uninstall key is opened in the chosen view; the entries below it are opened with Default
  // and so take its view.
  const auto uninstall = registry.open(registry.hive(hive), UNINSTALL, view);
  if (!uninstall) {
    return found;
  }
  // A count that cannot be read counts as no subkeys.
  const std::uint32_t count = registry.subkey_count(*uninstall).value_or(0);
  for (std::uint32_t index = 0; index < count; ++index) {
    // An entry whose name cannot be read is skipped.
    const auto name = registry.subkey_name(*uninstall, index);
    if (!name) {
      continue;
    }
    const auto entry = registry.open(*uninstall, *name, RegistryView::Default);
    if (!entry) {
      continue;
    }
    const auto display_name = registry.string_value(*entry, "DisplayName");
    // Publisher and InstallLocation are read and discarded, so the pattern of opens, reads and
    // closes matches the discovery's, though only DisplayName is checked.
    registry.string_value(*entry, "Publisher");
    registry.string_value(*entry, "InstallLocation");
    // Closed before the prefix check, so other programs' entries are closed too.
    registry.close(*entry);
    // Other programs' entries share the key, so only names with this run's prefix count, and the
    // prefix is cut off the map key.
    if (name->starts_with(prefix) && display_name) {
      found[name->substr(prefix.size())] = *display_name;
    }
  }
  registry.close(*uninstall);
  return found;
}

// Stores the characters of `text` as raw bytes of length text.size(), so a terminating NUL is
// stored only when the text holds one.
void set_string(HKEY key, const wchar_t* name, std::wstring_view text, DWORD type = REG_SZ) {
  testing::set_value(key, name, type, text.data(),
                     static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// The entry `suffix` below the uninstall key, written in `view`, with a display name.
bool add_entry(UninstallEntries& entries, HKEY hive, REGSAM view, const std::wstring& prefix,
               const std::wstring& suffix) {
  const HKEY key = entries.create(hive, view, prefix + suffix);
  if (key == nullptr) {
    return false;
  }
  // The display name is stored with a terminating NUL.
  set_string(key, L"DisplayName", L"Produkt " + suffix + std::wstring(1, L'\0'));
  ::RegCloseKey(key);
  return true;
}

TEST(Registry, ViewsShowWhatWindowsShowsAndEveryKeyIsClosed) {
  // The unique prefix separates this run's entries from everything else under the uninstall key.
  const std::wstring prefix = testing::unique_name(L"TessarollTest") + L"-";
  const std::string prefix_text = win32::to_utf8(prefix);
  UninstallEntries entries;
  // HKCU\Software is shared by both views on 64-bit Windows: all three entries show everywhere.
  ASSERT_TRUE(add_entry(entries, HKEY_CURRENT_USER, 0, prefix, L"cu-\u00fc"));
  ASSERT_TRUE(add_entry(entries, HKEY_CURRENT_USER, KEY_WOW64_64KEY, prefix, L"cu-64"));
  ASSERT_TRUE(add_entry(entries, HKEY_CURRENT_USER, KEY_WOW64_32KEY, prefix, L"cu-32"));
  // HKLM\Software is redirected: the 32-bit view is Software\Wow6432Node.
  const bool has_machine =
      add_entry(entries, HKEY_LOCAL_MACHINE, 0, prefix, L"lm") &&
      add_entry(entries, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, prefix, L"lm-64") &&
      add_entry(entries, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, prefix, L"lm-32");

  // Wraps the system registry so every open below is counted and every close checked.
  CountingRegistry registry(system_registry());
  const std::map<std::string, std::string> user = {
      {"cu-\u00fc", "Produkt cu-\u00fc"}, {"cu-64", "Produkt cu-64"}, {"cu-32", "Produkt cu-32"}};
  for (const RegistryView view :
       {RegistryView::Default, RegistryView::Wow64_64, RegistryView::Wow64_32}) {
    // All three user entries show in each of the three views.
    EXPECT_EQ(entries_in_view(registry, Hive::CurrentUser, view, prefix_text), user);
  }
  const std::map<std::string, std::string> machine_64 = {{"lm", "Produkt lm"},
                                                         {"lm-64", "Produkt lm-64"}};
  const std::map<std::string, std::string> machine_32 = {{"lm-32", "Produkt lm-32"}};
  const auto lm_default =
      entries_in_view(registry, Hive::LocalMachine, RegistryView::Default, prefix_text);
  const auto lm_64 =
      entries_in_view(registry, Hive::LocalMachine, RegistryView::Wow64_64, prefix_text);
  const auto lm_32 =
      entries_in_view(registry, Hive::LocalMachine, RegistryView::Wow64_32, prefix_text);
  if (has_machine) {
    EXPECT_EQ(lm_default, machine_64);  // a 64-bit program's own view is the 64-bit one
    EXPECT_EQ(lm_64, machine_64);
    // The 32-bit view shows only the entry written in it.
    EXPECT_EQ(lm_32, machine_32);
  }

  // Three user views each open the uninstall key and at least the three test entries: 3 + 3 × 3 =
  // 12; the machine views and other programs' entries add more.
  EXPECT_GE(registry.opened, 3 + 3 * 3);
  // Every key opened, other programs' entries included, has been closed again.
  EXPECT_TRUE(registry.open_keys.empty());
  if (!has_machine) {
    // Skipped only at the end, so the user-hive checks above still ran.
    GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here: the machine views did not run";
  }
}

TEST(Registry, StringValuesUpToTheFirstNulUnexpandedOtherTypesMissing) {
  UninstallEntries entries;
  const std::wstring name = testing::unique_name(L"TessarollTest");
  const HKEY key = entries.create(HKEY_CURRENT_USER, 0, name);
  ASSERT_NE(key, nullptr);
  const std::wstring long_text = std::wstring(100'000, L'v') + L"\u00e9\U0001F600";
  const wchar_t unterminated[] = L"TrulyXYZ";
  const wchar_t odd[] = L"abc";
  const DWORD number = 42;
  const unsigned char bytes[] = {'C', 0, ':', 0};
  // The length of 17 characters includes the final NUL.
  set_string(key, L"Plain", std::wstring(L"Velmora Software\0", 17));
  set_string(key, L"Unterminated", std::wstring_view(unterminated, 5));  // no NUL stored
  set_string(key, L"EmbeddedNul", std::wstring_view(L"ab\0cd\0", 6));
  // A REG_EXPAND_SZ value must come back with %ProgramFiles% unexpanded.
  set_string(key, L"Expand", std::wstring(L"%ProgramFiles%\\Velmora\0", 23), REG_EXPAND_SZ);
  set_string(key, L"Empty", L"");
  set_string(key, L"Long", long_text);
  set_string(key, L"Unpaired", std::wstring(L"x\xD800y"));
  // REG_MULTI_SZ is not read as a string and must give no value.
  set_string(key, L"Multi", std::wstring_view(L"one\0two\0\0", 9), REG_MULTI_SZ);
  testing::set_value(key, L"Odd", REG_SZ, odd, 5);  // two characters and half a third
  // A DWORD under a name the discovery reads shows that a non-string type gives no value.
  testing::set_value(key, L"InstallLocation", REG_DWORD, &number, sizeof number);
  testing::set_value(key, L"Binary", REG_BINARY, bytes, sizeof bytes);
  ::RegCloseKey(key);

  Registry& registry = system_registry();
  const auto entry =
      registry.open(registry.hive(Hive::CurrentUser),
                    std::string(UNINSTALL) + "\\" + win32::to_utf8(name), RegistryView::Default);
  ASSERT_TRUE(entry);

  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // Each expected text ends at the first NUL or at the data's end: "Unterminated" gives the 5
  // stored characters "Truly", and "Odd" keeps the two whole characters of its 5 bytes.
  const Case cases[] = {
      {"Plain", "Velmora Software"},
      {"plain", "Velmora Software"},  // value names ignore case
      {"Unterminated", "Truly"},
      {"EmbeddedNul", "ab"},
      {"Expand", "%ProgramFiles%\\Velmora"},
      {"Empty", ""},
      {"Long", std::string(100'000, 'v') + "\u00e9\U0001F600"},
      {"Unpaired", "x\uFFFDy"},
      {"Odd", "ab"},
      {"Multi", std::nullopt},
      {"InstallLocation", std::nullopt},
      {"Binary", std::nullopt},
      {"Missing", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.string_value(*entry, c.name), c.expected) << c.name;
  }
  registry.close(*entry);
}

TEST(Registry, FailuresGiveNoValue) {
  UninstallEntries entries;
  const std::wstring name = testing::unique_name(L"TessarollTest");
  const HKEY key = entries.create(HKEY_CURRENT_USER, 0, name);
  ASSERT_NE(key, nullptr);
  ::RegCloseKey(key);

  Registry& registry = system_registry();
  const RegistryKey user = registry.hive(Hive::CurrentUser);
  // A key that does not exist gives no value.
  EXPECT_EQ(registry.open(user, "Software\\Tessaroll\\No such key", RegistryView::Wow64_32),
            std::nullopt);
  const auto entry = registry.open(user, std::string(UNINSTALL) + "\\" + win32::to_utf8(name),
                                   RegistryView::Default);
  ASSERT_TRUE(entry);
  // A key without subkeys counts 0, and index 0 then gives no name.
  EXPECT_EQ(registry.subkey_count(*entry), 0U);
  EXPECT_EQ(registry.subkey_name(*entry, 0), std::nullopt);
  registry.close(*entry);
  // Closing a hive through the system registry must leave it usable for the open below.
  registry.close(user);  // a hive needs no closing and stays usable
  const auto again = registry.open(user, std::string(UNINSTALL), RegistryView::Default);
  ASSERT_TRUE(again);
  registry.close(*again);
}

TEST(Registry, AKeyAskedForWithoutAViewTakesItsParentsView) {
  struct Case {
    REGSAM parent;
    RegistryView requested;
    REGSAM flag;
  };
  // With Default the parent's flag is kept; an explicit view replaces it.
  const Case cases[] = {
      {0, RegistryView::Default, 0},
      {KEY_WOW64_32KEY, RegistryView::Default, KEY_WOW64_32KEY},
      {KEY_WOW64_64KEY, RegistryView::Default, KEY_WOW64_64KEY},
      {KEY_WOW64_32KEY, RegistryView::Wow64_64, KEY_WOW64_64KEY},
      {0, RegistryView::Wow64_32, KEY_WOW64_32KEY},
  };
  for (const Case& c : cases) {
    // The parent flag and the requested view name the failing case.
    EXPECT_EQ(win32::view_flag_for(c.parent, c.requested), c.flag)
        << c.parent << " " << static_cast<int>(c.requested);
  }

  // Through the system: below HKLM opened in the 32-bit view, the uninstall key asked for
  // without a view is the 32-bit one too.
  const std::wstring prefix = testing::unique_name(L"TessarollTest") + L"-";
  UninstallEntries entries;
  // Both entries need write access below HKEY_LOCAL_MACHINE; without it the test is skipped.
  if (!add_entry(entries, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, prefix, L"lm-64") ||
      !add_entry(entries, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, prefix, L"lm-32")) {
    GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
  }
  Registry& registry = system_registry();
  const auto machine_32 =
      registry.open(registry.hive(Hive::LocalMachine), "", RegistryView::Wow64_32);
  ASSERT_TRUE(machine_32);
  const auto uninstall = registry.open(*machine_32, UNINSTALL, RegistryView::Default);
  // The parent is closed at once; the child keeps the view it was opened in.
  registry.close(*machine_32);
  ASSERT_TRUE(uninstall);
  std::set<std::string> names;
  const std::uint32_t count = registry.subkey_count(*uninstall).value_or(0);
  for (std::uint32_t index = 0; index < count; ++index) {
    if (const auto name = registry.subkey_name(*uninstall, index)) {
      names.insert(*name);
    }
  }
  registry.close(*uninstall);
  const std::string prefix_text = win32::to_utf8(prefix);
  // lm-32 present and lm-64 absent show the child took its parent's 32-bit view.
  EXPECT_TRUE(names.contains(prefix_text + "lm-32"));
  EXPECT_FALSE(names.contains(prefix_text + "lm-64"));
}

}  // namespace
}  // namespace tessaroll::platform
