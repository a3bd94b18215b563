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

// Those of the `wanted` identities that a row has (a row with an ID when `only_with_id`). The
// listing may be large and the installed products few: only their identities are held.
Identities identities_listed(const std::vector<InstallationIdRow>& rows, const Identities& wanted,
                             bool only_with_id) {
  Identities listed;
  for (const InstallationIdRow& row : rows) {
    if (listed.size() == wanted.size()) {
      break;
    }
    if (only_with_id && row.installation_id().empty()) {
      continue;
    }
    if (std::string identity = normalize_product_name(row.product()); wanted.contains(identity)) {
      listed.insert(std::move(identity));
    }
  }
  return listed;
}

}  // namespace

std::size_t provision_missing_installation_ids(const InstalledProducts& products,
                                               const std::vector<InstallationIdRow>& rows) {
  const std::optional<platform::Path> local = local_app_data_folder();
  if (!local) {
    return 0;  // nowhere to write: every product stays without an ID
  }
  Identities wanted;
  for (const InstalledProduct& product : products) {
    wanted.insert(normalize_product_name(canonical_product_folder(product.name, product.location)));
  }
  Identities names_with_id = identities_listed(rows, wanted, true);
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
  Identities wanted;
  for (const InstalledProduct& product : installed) {
    wanted.insert(product_identity(product.name, product.location));
  }
  const Identities names_with_id = identities_listed(rows, wanted, false);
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
