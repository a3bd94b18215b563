// Listings as text lines for comparing them in tests: "product | installation_id | format |
// relative_path" per row.
#pragma once

#include <string>
#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll::testing {

enum class Ids { shown, masked };

// With Ids::masked every non-empty ID reads "<id>", for listings whose IDs the code under test
// made afresh.
inline std::vector<std::string> describe(const std::vector<InstallationIdRow>& rows,
                                         Ids ids = Ids::shown) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const InstallationIdRow& row : rows) {
    const std::string id(row.installation_id());
    lines.push_back(std::string(row.product()) + " | " +
                    (ids == Ids::masked && !id.empty() ? "<id>" : id) + " | " +
                    std::string(row.format()) + " | " + std::string(row.relative_path()));
  }
  return lines;
}

}  // namespace tessaroll::testing
