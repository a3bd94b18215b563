#include "discovery/listing_completion.h"

#include <string>
#include <system_error>
#include <unordered_set>

#include "discovery/product_identity.h"
#include "inventory/id_file.h"
#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "inventory/listing_order.h"
#include "inventory/scan.h"

namespace tessaroll {

namespace {

using Identities = std::unordered_set<std::string>;

Identities identities_of(const std::vector<InstallationIdRow>& rows, bool only_with_id) {
  Identities identities;
  for (const InstallationIdRow& row : rows) {
    if (!only_with_id || !row.installation_id().empty()) {
      identities.insert(normalize_product_name(row.product()));
    }
  }
  return identities;
}

}  // namespace

std::size_t provision_missing_installation_ids(const InstalledProducts& products,
                                               const std::vector<InstallationIdRow>& rows) {
  const std::optional<platform::Path> local = local_app_data_folder();
  if (!local) {
    return 0;  // nowhere to write: every product stays without an ID
  }
  Identities names_with_id = identities_of(rows, true);
  std::size_t created = 0;
  for (const InstalledProduct& product : products) {
    // The canonical folder name holds no separator, and is never "." or "..", so the target
    // always lies directly in the maker folder. A name that Windows would take for a device or
    // shorten ("CON", "nul.txt", "data.") is refused there by the platform layer: such a product
    // stays without an ID and is listed as missing.
    const std::string folder = canonical_product_folder(product.name, product.location);
    std::string identity = normalize_product_name(folder);
    if (names_with_id.contains(identity)) {
      continue;
    }
    const platform::Path target =
        platform::join(platform::join(platform::join(*local, MAKER_FOLDER), folder), ID_FILE_NAME);
    try {
      if (create_installation_id_file(target)) {
        ++created;
      }
    } catch (const std::system_error&) {
      continue;  // this product stays without an ID; a platform::FileError is a system_error
    }
    names_with_id.insert(std::move(identity));
  }
  return created;
}

void complete_listing(std::vector<InstallationIdRow>& rows,
                      const std::vector<platform::Path>& roots, platform::Registry& registry) {
  const InstalledProducts installed = discover_installed_products(registry);
  if (provision_missing_installation_ids(installed, rows) > 0) {
    rows = scan_installation_roots(roots);
  }
  const Identities names_with_id = identities_of(rows, false);
  std::vector<InstallationIdRow> missing;
  for (const InstalledProduct& product : installed) {
    if (!names_with_id.contains(product_identity(product.name, product.location))) {
      missing.emplace_back(product.name, std::string(), std::string(FORMAT_MISSING),
                           product.location);
    }
  }
  insert_in_listing_order(rows, std::move(missing));
}

}  // namespace tessaroll
