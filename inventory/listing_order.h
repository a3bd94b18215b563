// The listing order: by the case-folded product, then the case-folded relative path, both
// compared code point by code point (UTF-8 byte order), without locale collation; stable.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll {

void sort_into_listing_order(std::vector<InstallationIdRow>& rows);

// The listing of several roots: `rows` holds each root's rows in walk order, one root after the
// other, root r's rows ending before `root_ends[r]`. Of rows with equal case-folded ID and
// relative path only one stays, the first that listing each root in listing order and the roots
// one after another would give: the one from the earliest root, within that root the first in
// listing order. The others are sorted into listing order, rows of equal keys in root order,
// then walk order. Each row's case-folded texts are made once and serve both steps.
void order_root_listings(std::vector<InstallationIdRow>& rows,
                         std::span<const std::size_t> root_ends);

// Adds `added` to `rows`, which are in listing order, where a stable sort of `rows` followed by
// `added` would put them; only the added rows are sorted.
void insert_in_listing_order(std::vector<InstallationIdRow>& rows,
                             std::vector<InstallationIdRow> added);

}  // namespace tessaroll
