// Discovery of the maker's installed products, whether or not they have an installation ID
// yet: the product folders directly below the maker folders of the local app-data folder, and
// the entries of the Windows uninstall list that name the maker. It writes nothing, shows
// nothing and keeps nothing between calls.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace tessaroll {

// One installed product: its cleaned name (strip_display_version of the name as found, in its
// own letter case) and its cleaned location (normalized_location of the install location, so
// lower case, "\" only, no trailing separator). An uninstall entry that names no install
// location has the location "windows-deinstallationsliste".
struct InstalledProduct {
  std::string name;
  std::string location;

  friend bool operator==(const InstalledProduct&, const InstalledProduct&) = default;
};

// An ordered mapping from cleaned name to cleaned location: the names are unique (exact
// comparison, letter case counts), and the order is the order in which the products' identities
// were first met.
using InstalledProducts = std::vector<InstalledProduct>;

// Sightings are gathered in order, all product folders first, then all uninstall entries, and
// merged by product identity (product_identity of the name and location as found): the first
// sighting of an identity stays, unless a later one has a space in its cleaned name where the
// stored one has none; then the later name and location replace it in place. Identities whose
// cleaned names are equal give one entry, at the place of the first, with the location of the
// last.
//
// Folders: the parents are the local app-data folder's Programs\VelmoraSoftware,
// Programs\Velmora Software, VelmoraSoftware and Velmora Software, in this order. A child of a
// parent is a product folder when it is a folder (a link to one counts) that directly holds a
// regular file "installation-id.txt" or any entry whose name ends in ".exe" in any letter case.
//
// Registry: the uninstall key of the current user, then of the local machine, each in the
// process's own view, the 64-bit view and the 32-bit view. An entry needs a "DisplayName"; it
// counts when its case-folded "Publisher" followed by its case-folded "InstallLocation", with
// spaces removed, contains "kelvarro" or "velmorasoftware", and is dropped when its normalised
// location contains "\nordlicht\".
//
// Whatever cannot be read is skipped: a parent that is missing, no folder or not completely
// listable; a child that cannot be examined or listed (it can still hold the ID file); an
// uninstall key that does not open, or whose number of subkeys cannot be asked (that hive and
// view are skipped); an entry whose name, key or "DisplayName" cannot be read. A missing
// "Publisher" or "InstallLocation" is the empty text. Every registry key opened is closed.
//
// `registry` is for tests; callers take the system's.
InstalledProducts discover_installed_products(
    platform::Registry& registry = platform::system_registry());

}  // namespace tessaroll
