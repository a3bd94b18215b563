// Completing a listing of the default roots: ID files for installed products that have none,
// and a row "Kennung fehlt" for every installed product that still has no ID.
#pragma once

#include <cstddef>
#include <vector>

#include "discovery/installed_products.h"
#include "inventory/installation_id_row.h"
#include "platform/path.h"
#include "platform/registry.h"

namespace tessaroll {

// Creates "installation-id.txt" in the local app-data folder's VelmoraSoftware\<canonical folder
// name> for each product whose identity no row with an ID has, in order, and answers how many
// files it wrote. Once a product's identity has a file (a new one, or anything that already
// stood at the target), later products of that identity are passed over. A product whose file
// cannot be created is passed over and not counted. `rows` is not changed.
std::size_t provision_missing_installation_ids(const InstalledProducts& products,
                                               const std::vector<InstallationIdRow>& rows);

// The completion of a listing of `roots`, which are the default roots, in `rows`, which are in
// listing order (as scan_installation_roots gives them): discovers the installed products,
// provisions the missing ID files, scans the roots again when any file was written, and adds a
// missing-ID row (product, "", "Kennung fehlt", location) for each installed product whose
// identity no row has, in listing order after the listed rows of an equal key. `registry` is
// for tests.
void complete_listing(std::vector<InstallationIdRow>& rows,
                      const std::vector<platform::Path>& roots,
                      platform::Registry& registry = platform::system_registry());

}  // namespace tessaroll
