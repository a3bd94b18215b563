#include "inventory/listing_order.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "text/case_fold.h"

namespace tessaroll {

void sort_into_listing_order(std::vector<InstallationIdRow>& rows) {
  struct Key {
    std::string product;
    std::string relative_path;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keys.push_back(
        {text::case_fold(rows[i].product()), text::case_fold(rows[i].relative_path()), i});
  }
  // std::string compares its chars as unsigned (char_traits<char>::lt), so UTF-8 byte order,
  // which is code-point order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (const int c = a.product.compare(b.product); c != 0) {
      return c < 0;
    }
    return a.relative_path < b.relative_path;
  });
  std::vector<InstallationIdRow> sorted;
  sorted.reserve(rows.size());
  for (const Key& key : keys) {
    sorted.push_back(std::move(rows[key.index]));
  }
  rows = std::move(sorted);
}

}  // namespace tessaroll
