// Discovery of the maker's installed products, whether or not they have an installation ID
// yet: the product folders directly below the maker folders of the local app-data folder, and
// the entries of the Windows uninstall list that name the maker. It writes nothing, shows
// nothing and keeps nothing between calls.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace tessaroll {

// One installed product: its name without version (strip_display_version) and its
// normalized_location; "windows-deinstallationsliste" for an uninstall entry without a location.
struct InstalledProduct {
  std::string name;
  std::string location;

  friend bool operator==(const InstalledProduct&, const InstalledProduct&) = default;
};

// Unique names (letter case counts), in the order in which the products were first met.
using InstalledProducts = std::vector<InstalledProduct>;

// The installed products found now: the product folders below the maker folders of the local
// app-data folder (and of its Programs folder), then the maker's entries of the uninstall list of
// both hives in every registry view, merged by product identity. Whatever cannot be read is
// skipped; every registry key opened is closed. `registry` is for tests.
InstalledProducts discover_installed_products(
    platform::Registry& registry = platform::system_registry());

}  // namespace tessaroll
