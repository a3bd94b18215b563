#include "discovery/installed_products.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "discovery/product_identity.h"
#include "inventory/known_folders.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "text/case_fold.h"
#include "text/white_space.h"

namespace tessaroll {

namespace {

constexpr std::string_view UNINSTALL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The location of an uninstall entry that names no install location.
constexpr std::string_view PLACEHOLDER_LOCATION = "Windows-Deinstallationsliste";

// One sighting of a product, with its name and location as found; the location is never empty.
struct RawProduct {
  std::string name;
  std::string location;
};

// ---- Folder pass ----

// Whether any entry directly in `folder`, of any kind, has a name that ends in ".exe" in any
// letter case. A folder that cannot be listed holds none.
bool holds_exe_entry(const platform::Path& folder) {
  bool found = false;
  platform::list_folder(folder, [&found](const platform::FolderEntry& entry) {
    found = text::case_fold(platform::path_to_utf8(entry.name)).ends_with(".exe");
    return !found;
  });
  return found;
}

// A product folder is a folder (a link to one counts) that directly holds a regular file
// "installation-id.txt" or any entry whose name ends in ".exe" in any letter case. A child that
// cannot be examined or listed may still hold the ID file.
bool is_product_folder(const platform::Path& folder) {
  // Asked of the file system, so its own rule on letter case decides; it needs no listing.
  if (platform::entry_kind(platform::join(folder, ID_FILE_NAME)) == platform::EntryKind::File) {
    return true;
  }
  return holds_exe_entry(folder);
}

// The parents, in this order: Programs\VelmoraSoftware, Programs\Velmora Software,
// VelmoraSoftware and Velmora Software below the local app-data folder. A parent that is missing,
// no folder or not completely listable gives nothing.
void add_folder_products(std::vector<RawProduct>& raw_products) {
  const std::optional<platform::Path> local = local_app_data_folder();
  if (!local) {
    return;
  }
  const std::array<platform::Path, 4> parents{
      platform::join(platform::join(*local, "Programs"), MAKER_FOLDER),
      platform::join(platform::join(*local, "Programs"), MAKER_FOLDER_SPACED),
      platform::join(*local, MAKER_FOLDER),
      platform::join(*local, MAKER_FOLDER_SPACED),
  };
  for (const platform::Path& parent : parents) {
    // The complete listing first: a parent whose listing fails is skipped as a whole.
    std::vector<platform::Path> folders;
    if (!platform::list_folder(parent, [&folders](const platform::FolderEntry& entry) {
          if (entry.kind == platform::EntryKind::Folder) {
            folders.push_back(entry.name);
          }
          return true;
        })) {
      continue;
    }
    for (const platform::Path& name : folders) {
      const platform::Path folder = platform::child(parent, name);
      if (is_product_folder(folder)) {
        raw_products.push_back({platform::path_to_utf8(name), platform::path_to_utf8(folder)});
      }
    }
  }
}

// ---- Registry pass ----

// An open registry key, closed when this goes.
class OpenKey {
 public:
  OpenKey(platform::Registry& registry, platform::RegistryKey key)
      : registry_(registry), key_(key) {}
  ~OpenKey() { registry_.close(key_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  platform::RegistryKey get() const noexcept { return key_; }

 private:
  platform::Registry& registry_;
  platform::RegistryKey key_;
};

// The marker test: the maker named in the publisher or the install location, in any letter
// case, with or without spaces inside the words (also across the seam of the two).
bool names_the_maker(std::string_view publisher, std::string_view location) {
  std::string marker = text::case_fold(publisher) + text::case_fold(location);
  std::erase(marker, ' ');
  return marker.find("kelvarro") != std::string::npos ||
         marker.find("velmorasoftware") != std::string::npos;
}

// The entry at `index` of an open uninstall key, if it is one of the maker's products.
std::optional<RawProduct> read_uninstall_entry(platform::Registry& registry,
                                               platform::RegistryKey uninstall_key,
                                               std::uint32_t index) {
  const std::optional<std::string> key_name = registry.subkey_name(uninstall_key, index);
  if (!key_name) {
    return std::nullopt;
  }
  const std::optional<platform::RegistryKey> opened =
      registry.open(uninstall_key, *key_name, platform::RegistryView::Default);
  if (!opened) {
    return std::nullopt;
  }
  std::string name;
  std::string publisher;
  std::string location;
  {
    const OpenKey entry(registry, *opened);
    const std::optional<std::string> display_name =
        registry.string_value(entry.get(), "DisplayName");
    if (!display_name) {
      return std::nullopt;
    }
    name = text::trim_white_space(*display_name);
    publisher = registry.string_value(entry.get(), "Publisher").value_or(std::string());
    location = text::trim_white_space(
        registry.string_value(entry.get(), "InstallLocation").value_or(std::string()));
  }
  if (!names_the_maker(publisher, location)) {
    return std::nullopt;
  }
  // Dropped when a folder named "nordlicht" has a further folder after it in the location; a
  // location that ends in that folder, or none at all, is kept.
  if (normalized_location(location).find("\\nordlicht\\") != std::string::npos) {
    return std::nullopt;
  }
  if (location.empty()) {
    location = PLACEHOLDER_LOCATION;
  }
  return RawProduct{std::move(name), std::move(location)};
}

// The uninstall key of the current user, then of the local machine, each in the process's own
// view, the 64-bit view and the 32-bit view. A key that does not open, or whose number of subkeys
// cannot be asked, skips that hive and view; an entry needs a readable "DisplayName", and one
// whose location lies below "\nordlicht\" is left out. A missing "Publisher" or "InstallLocation"
// is the empty text.
void add_registry_products(platform::Registry& registry, std::vector<RawProduct>& raw_products) {
  using platform::Hive;
  using platform::RegistryView;
  for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    for (const RegistryView view :
         {RegistryView::Default, RegistryView::Wow64_64, RegistryView::Wow64_32}) {
      const std::optional<platform::RegistryKey> opened =
          registry.open(registry.hive(hive), UNINSTALL_KEY, view);
      if (!opened) {
        continue;
      }
      const OpenKey uninstall_key(registry, *opened);
      // Asked once: entries added meanwhile are not visited, removed ones fail at their index.
      // Without the count the entries cannot be visited, so this hive and view are skipped.
      const std::optional<std::uint32_t> count = registry.subkey_count(uninstall_key.get());
      if (!count) {
        continue;
      }
      for (std::uint32_t index = 0; index < *count; ++index) {
        if (auto product = read_uninstall_entry(registry, uninstall_key.get(), index)) {
          raw_products.push_back(std::move(*product));
        }
      }
    }
  }
}

// ---- Merge ----

// By product identity: the first sighting of an identity stays, unless a later one has a space in
// its name where the stored one has none; then the later name and location replace it in place.
// Identities whose cleaned names are equal give one entry, at the place of the first, with the
// location of the last.
InstalledProducts merge(const std::vector<RawProduct>& raw_products) {
  InstalledProducts by_identity;  // in the order in which the identities were first met
  std::unordered_map<std::string, std::size_t> identity_places;
  for (const RawProduct& raw : raw_products) {
    InstalledProduct cleaned{strip_display_version(raw.name), normalized_location(raw.location)};
    const auto [place, added] =
        identity_places.try_emplace(product_identity(raw.name, raw.location), by_identity.size());
    if (added) {
      by_identity.push_back(std::move(cleaned));
    } else if (InstalledProduct& stored = by_identity[place->second];
               cleaned.name.find(' ') != std::string::npos &&
               stored.name.find(' ') == std::string::npos) {
      stored = std::move(cleaned);  // a spaced name outranks one without; the place stays
    }
  }

  InstalledProducts result;
  std::unordered_map<std::string, std::size_t> name_places;
  for (InstalledProduct& product : by_identity) {
    const auto [place, added] = name_places.try_emplace(product.name, result.size());
    if (added) {
      result.push_back(std::move(product));
    } else {
      result[place->second].location = std::move(product.location);
    }
  }
  return result;
}

}  // namespace

InstalledProducts discover_installed_products(platform::Registry& registry) {
  std::vector<RawProduct> raw_products;
  add_folder_products(raw_products);
  add_registry_products(registry, raw_products);
  return merge(raw_products);
}

}  // namespace tessaroll
