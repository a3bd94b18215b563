// The listing order: by the case-folded product, then the case-folded relative path, both
// compared code point by code point (UTF-8 byte order), without locale collation; stable.
#pragma once

#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll {

void sort_into_listing_order(std::vector<InstallationIdRow>& rows);

}  // namespace tessaroll
