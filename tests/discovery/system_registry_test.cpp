// The discovery and the listing completion against the real Win32 registry (of the Wine prefix
// in the test command): uninstall entries written with the Win32 API in both hives and both
// views, read back through the system's Registry. Only the entries of this run count; whatever
// else the registry holds is left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "discovery/installed_products.h"
#include "discovery/listing_completion.h"
#include "discovery/product_identity.h"
#include "inventory/scan.h"
#include "platform/path_text.h"
#include "platform/random.h"
#include "platform/win32/win32.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/win32_fixtures.h"

namespace tessaroll {

// Printed in failure messages.
void PrintTo(const InstalledProduct& product, std::ostream* out) {
  *out << "{\"" << product.name << "\", \"" << product.location << "\"}";
}

namespace {

namespace fs = std::filesystem;
using platform::win32::to_utf8;
using platform::win32::to_wide;
using testing::UninstallEntries;

// A word of letters that no other run uses: names with digits would lose them as a version.
std::string unique_word() {
  std::array<std::byte, 10> random{};
  platform::fill_random(random);
  std::string word = "Probe";
  for (const std::byte b : random) {
    word += static_cast<char>('a' + static_cast<unsigned>(b) % 26);
  }
  return word;
}

struct Written {
  HKEY hive;
  REGSAM view;
  const char* suffix;        // of the key name, which sets the order within one uninstall key
  const char* display_name;  // after the run's word and a space; null: no DisplayName
  const char* publisher;
  const char* location;  // "{}" stands for the run's word
};

std::string with_word(std::string text, const std::string& word) {
  if (const auto at = text.find("{}"); at != std::string::npos) {
    text.replace(at, 2, word);
  }
  return text;
}

class SystemRegistryDiscovery : public ::testing::Test {
 protected:
  SystemRegistryDiscovery() { env_.base_folders_below(temp_.path()); }

  // Writes the table; false when the system refuses HKEY_LOCAL_MACHINE (Windows without
  // administrator rights), which Wine does not.
  bool write(const std::vector<Written>& table) {
    for (const Written& w : table) {
      const HKEY key = entries_.create(w.hive, w.view, key_prefix_ + to_wide(w.suffix));
      if (key == nullptr) {
        return false;
      }
      const auto put = [&](const wchar_t* name, const std::string& text) {
        const std::wstring wide = to_wide(text);
        testing::set_value(key, name, REG_SZ, wide.c_str(),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
      };
      if (w.display_name != nullptr) {
        put(L"DisplayName", word_ + " " + w.display_name);
      }
      put(L"Publisher", w.publisher);
      if (w.location != nullptr) {
        put(L"InstallLocation", with_word(w.location, word_));
      }
      ::RegCloseKey(key);
    }
    return true;
  }

  // The discovered products of this run, in their order.
  InstalledProducts ours(const InstalledProducts& products) const {
    InstalledProducts found;
    std::ranges::copy_if(products, std::back_inserter(found),
                         [&](const InstalledProduct& p) { return p.name.starts_with(word_); });
    return found;
  }

  const std::string word_ = unique_word();
  const std::wstring key_prefix_ = testing::unique_name(L"TessarollTest") + L"-";
  testing::TempFolder temp_;
  testing::ScopedEnv env_;
  UninstallEntries entries_;
};

TEST_F(SystemRegistryDiscovery, FindsTheMakersEntriesInBothHivesAndBothViews) {
  const std::vector<Written> user = {
      {HKEY_CURRENT_USER, 0, "1", "Eins 1.0", "Velmora Software GmbH", R"(C:\Apps\Eins{}\)"},
      // HKCU\Software is one key in every view: written through the 32-bit view, it is found
      // in the process's own view first.
      {HKEY_CURRENT_USER, KEY_WOW64_32KEY, "2", "Zwei", "Jemand", R"(D:\Velmora Software\{})"},
      {HKEY_CURRENT_USER, KEY_WOW64_64KEY, "3", "Gr\u00f6\u00dfe \u00c4rger", "KELVARRO",
       "C:\\Gr\u00f6\u00dfe\\{}"},
      {HKEY_CURRENT_USER, 0, "4", nullptr, "Velmora Software", R"(C:\Ohne\{})"},
  };
  // HKLM\Software is redirected: the 32-bit view is Software\Wow6432Node.
  const std::vector<Written> machine = {
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "5", "Drei", "Velmora Software", R"(E:\Drei\{})"},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "6", "Vier 2.1", "VELMORA SOFTWARE", nullptr},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "7", "Fremd", "Jemand", R"(E:\Fremd\{})"},
      {HKEY_LOCAL_MACHINE, 0, "8", "Nord", "Velmora Software",
       R"(C:\Program Files\Velmora Software\Nordlicht\{})"},
  };
  ASSERT_TRUE(write(user));
  const bool has_machine = write(machine);

  std::string lower_word = word_;
  std::ranges::transform(lower_word, lower_word.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  });
  InstalledProducts expected = {
      {word_ + " Eins", "c:\\apps\\eins" + lower_word},
      {word_ + " Zwei", "d:\\velmora software\\" + lower_word},
      {word_ + " Gr\u00f6\u00dfe \u00c4rger", "c:\\gr\u00f6\u00dfe\\" + lower_word},
  };
  if (has_machine) {
    expected.push_back({word_ + " Drei", "e:\\drei\\" + lower_word});
    expected.push_back({word_ + " Vier", "windows-deinstallationsliste"});
  }
  EXPECT_EQ(ours(discover_installed_products()), expected);

  // The listing of the default roots writes an ID file for each of them, below the local
  // app-data folder, and lists it.
  std::vector<InstallationIdRow> rows;
  complete_listing(rows, default_scan_roots());
  for (const InstalledProduct& product : expected) {
    SCOPED_TRACE(product.name);
    const std::string folder = canonical_product_folder(product.name, product.location);
    EXPECT_EQ(testing::read_file(temp_.path() / "Local" / "VelmoraSoftware" /
                                 platform::utf8_to_path(folder) / "installation-id.txt")
                  .size(),
              38U);
    EXPECT_EQ(std::ranges::count_if(rows,
                                    [&](const InstallationIdRow& row) {
                                      return row.relative_path() ==
                                                 folder + "\\installation-id.txt" &&
                                             !row.installation_id().empty();
                                    }),
              1);
  }
  if (!has_machine) {
    GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here: the machine entries did not run";
  }
}

}  // namespace
}  // namespace tessaroll
