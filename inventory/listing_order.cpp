#include "inventory/listing_order.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "text/case_fold.h"
#include "text/utf8.h"

namespace tessaroll {

namespace {

constexpr unsigned char ascii_lower(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The text that a text is compared by: a pure-ASCII text is its own key, lower-cased on the fly
// by the comparison (its case fold is its ASCII lower case); any other text is keyed by its case
// fold, made once here, which holds no ASCII capital for that lower-casing to change. So no key
// is made for the common ASCII name, and ICU folds each other name once.
class FoldedTexts {
 public:
  std::string_view key(std::string_view text) {
    if (text::is_ascii(text)) {
      return text;
    }
    return folds_.emplace_back(text::case_fold(text));
  }

 private:
  std::deque<std::string> folds_;  // keys point into it: a deque keeps its elements in place
};

// Compares two keys as their case folds compare: code point order, through unsigned bytes.
int compare_folded(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = ascii_lower(a[i]);
    const unsigned char y = ascii_lower(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// FNV-1a over the case-folded bytes of `key`, continuing from `hash`.
std::uint64_t hash_folded(std::string_view key, std::uint64_t hash) noexcept {
  for (const char c : key) {
    hash = (hash ^ ascii_lower(c)) * 0x100000001b3ULL;
  }
  return hash;
}

struct RowKey {
  std::string_view product;
  std::string_view path;
  std::uint32_t row;   // index in the rows as they were keyed
  std::uint32_t root;  // index of the root the row came from
};

bool listing_less(const RowKey& a, const RowKey& b) noexcept {
  if (const int c = compare_folded(a.product, b.product); c != 0) {
    return c < 0;
  }
  return compare_folded(a.path, b.path) < 0;
}

RowKey key_of(const InstallationIdRow& row, std::size_t index, std::size_t root,
              FoldedTexts& folds) {
  return {folds.key(row.product()), folds.key(row.relative_path()),
          static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(root)};
}

// Keys of `rows` in their order; `root_ends` as for order_root_listings (empty: all one root).
std::vector<RowKey> keys_of(const std::vector<InstallationIdRow>& rows,
                            std::span<const std::size_t> root_ends, FoldedTexts& folds) {
  std::vector<RowKey> keys;
  keys.reserve(rows.size());
  std::size_t root = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    while (root < root_ends.size() && i >= root_ends[root]) {
      ++root;
    }
    keys.push_back(key_of(rows[i], i, root, folds));
  }
  return keys;
}

// Leaves out the keys of rows with the case-folded ID and relative path of a row kept before:
// of such rows the one from the earliest root stays, within a root the one first in listing
// order, which for equal paths is the lesser product, then the earlier row. The keys are those
// of keys_of, in row order (keys[k].row == k).
void drop_duplicates(std::vector<RowKey>& keys, const std::vector<InstallationIdRow>& rows,
                     FoldedTexts& folds) {
  // The IDs' keys only for this step, so that the sort's keys stay small.
  std::vector<std::string_view> ids;
  ids.reserve(keys.size());
  for (const RowKey& key : keys) {
    ids.push_back(folds.key(rows[key.row].installation_id()));
  }
  // Open addressing, at most half full: a slot holds a key's index + 1, or 0 when empty.
  std::vector<std::uint32_t> slots(std::bit_ceil(std::max<std::size_t>(2 * keys.size(), 2)));
  const std::size_t mask = slots.size() - 1;
  std::vector<bool> dropped(keys.size());
  for (std::uint32_t k = 0; k < keys.size(); ++k) {
    const RowKey& key = keys[k];
    std::size_t at = hash_folded(key.path, hash_folded(ids[k], 0xcbf29ce484222325ULL)) & mask;
    for (;; at = (at + 1) & mask) {
      const std::uint32_t held = slots[at];
      if (held == 0) {
        slots[at] = k + 1;
        break;
      }
      const RowKey& kept = keys[held - 1];
      if (compare_folded(ids[held - 1], ids[k]) == 0 && compare_folded(kept.path, key.path) == 0) {
        if (kept.root == key.root && compare_folded(key.product, kept.product) < 0) {
          dropped[held - 1] = true;
          slots[at] = k + 1;
        } else {
          dropped[k] = true;
        }
        break;
      }
    }
  }
  std::erase_if(keys, [&](const RowKey& key) { return dropped[key.row]; });
}

// Moves the rows into the order of `keys`, which name each row at most once, and drops the rows
// that no key names. In place: the rows are never held twice.
void reorder(std::vector<InstallationIdRow>& rows, const std::vector<RowKey>& keys) {
  // source[i]: the row that goes to place i; the dropped rows go behind the kept ones.
  std::vector<std::uint32_t> source;
  source.reserve(rows.size());
  {
    std::vector<bool> kept(rows.size());
    for (const RowKey& key : keys) {
      source.push_back(key.row);
      kept[key.row] = true;
    }
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      if (!kept[i]) {
        source.push_back(i);
      }
    }
  }
  // Follow each cycle of the permutation once; a finished place gets source[i] == i.
  for (std::uint32_t start = 0; start < source.size(); ++start) {
    if (source[start] == start) {
      continue;
    }
    InstallationIdRow held = std::move(rows[start]);
    std::uint32_t place = start;
    while (source[place] != start) {
      const std::uint32_t from = source[place];
      rows[place] = std::move(rows[from]);
      source[place] = place;
      place = from;
    }
    rows[place] = std::move(held);
    source[place] = place;
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(keys.size()), rows.end());
}

void sort_keyed(std::vector<InstallationIdRow>& rows, std::vector<RowKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), listing_less);
  reorder(rows, keys);
}

}  // namespace

void sort_into_listing_order(std::vector<InstallationIdRow>& rows) {
  FoldedTexts folds;
  std::vector<RowKey> keys = keys_of(rows, {}, folds);
  sort_keyed(rows, keys);
}

void order_root_listings(std::vector<InstallationIdRow>& rows,
                         std::span<const std::size_t> root_ends) {
  FoldedTexts folds;
  std::vector<RowKey> keys = keys_of(rows, root_ends, folds);
  drop_duplicates(keys, rows, folds);
  sort_keyed(rows, keys);
}

void insert_in_listing_order(std::vector<InstallationIdRow>& rows,
                             std::vector<InstallationIdRow> added) {
  if (added.empty()) {
    return;
  }
  sort_into_listing_order(added);
  // Where each added row goes among the listed ones: after every listed row of an equal key.
  // The added rows are in order, so each search starts where the last one ended.
  FoldedTexts folds;
  std::vector<std::size_t> places;
  places.reserve(added.size());
  std::size_t low = 0;
  for (const InstallationIdRow& row : added) {
    const RowKey key = key_of(row, 0, 0, folds);
    std::size_t high = rows.size();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (listing_less(key, key_of(rows[middle], middle, 0, folds))) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    places.push_back(low);
  }
  // Make room at the end, then merge from the back: each listed row moves once.
  const std::size_t listed = rows.size();
  rows.insert(rows.end(), added.begin(), added.end());
  auto end = rows.end();
  std::size_t read = listed;
  for (std::size_t j = added.size(); j-- > 0;) {
    const auto from = rows.begin() + static_cast<std::ptrdiff_t>(places[j]);
    end = std::move_backward(from, rows.begin() + static_cast<std::ptrdiff_t>(read), end);
    read = places[j];
    *--end = std::move(added[j]);
  }
}

}  // namespace tessaroll
