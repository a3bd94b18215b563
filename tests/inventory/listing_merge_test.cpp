// The one-pass listing of several roots and the insertion of added rows give exactly what the
// plain way gives: sort each root, drop later duplicates, sort everything, and sort again after
// appending. Rows are drawn from a few texts that fold alike in different ways (ASCII case,
// "ß" against "ss", an ill-formed byte, a prefix), so equal keys, duplicates within a root and
// across roots, and ASCII keys against folded ones all meet.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "inventory/listing_order.h"
#include "tests/support/row_text.h"
#include "text/case_fold.h"

namespace tessaroll {
namespace {

using testing::describe;

// The plain stable sort, its keys made with ICU's folding for every text.
void plain_sort(std::vector<InstallationIdRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const std::string pa = text::case_fold(a.product());
    const std::string pb = text::case_fold(b.product());
    if (pa != pb) {
      return pa < pb;
    }
    return text::case_fold(a.relative_path()) < text::case_fold(b.relative_path());
  });
}

std::vector<InstallationIdRow> plain_root_listing(
    const std::vector<std::vector<InstallationIdRow>>& roots) {
  std::vector<InstallationIdRow> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (std::vector<InstallationIdRow> root : roots) {
    plain_sort(root);
    for (const InstallationIdRow& row : root) {
      if (seen.insert(
                  {text::case_fold(row.installation_id()), text::case_fold(row.relative_path())})
              .second) {
        rows.push_back(row);
      }
    }
  }
  plain_sort(rows);
  return rows;
}

// Random rows from texts that fold alike; the IDs tell apart rows that the keys do not.
InstallationIdRow random_row(std::mt19937& random, int serial) {
  static const char* const PRODUCTS[] = {"Foo",  "foo",   "FOO",   "Maß", "MASS",  "mass",
                                         "Masz", "Ärger", "ärger", "fo",  "M\xff", ""};
  static const char* const PATHS[] = {"a\\x", "A\\X", "a", "Straße", "STRASSE", "b\\\xff", "ä"};
  static const char* const IDS[] = {"x", "X", "y", "ß", "SS"};
  const auto pick = [&](const auto& texts) {
    return std::string(texts[random() % std::size(texts)]);
  };
  // The serial rides in the format so that equal rows stay told apart.
  return {pick(PRODUCTS), pick(IDS), "v2 #" + std::to_string(serial), pick(PATHS)};
}

TEST(OrderRootListings, EqualsSortingEachRootDroppingLaterDuplicatesAndSortingAgain) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<InstallationIdRow>> roots(1 + random() % 4);
    std::vector<InstallationIdRow> rows;
    std::vector<std::size_t> root_ends;
    int serial = 0;
    for (auto& root : roots) {
      const std::size_t count = random() % 12;
      for (std::size_t i = 0; i < count; ++i) {
        root.push_back(random_row(random, serial++));
        rows.push_back(root.back());
      }
      root_ends.push_back(rows.size());
    }
    order_root_listings(rows, root_ends);
    ASSERT_EQ(describe(rows), describe(plain_root_listing(roots)));
  }
}

TEST(InsertInListingOrder, EqualsAStableSortOfTheListedRowsThenTheAddedOnes) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    int serial = 0;
    std::vector<InstallationIdRow> listed;
    std::vector<InstallationIdRow> added;
    for (std::size_t i = random() % 15; i > 0; --i) {
      listed.push_back(random_row(random, serial++));
    }
    for (std::size_t i = random() % 5; i > 0; --i) {
      added.push_back(random_row(random, serial++));
    }
    plain_sort(listed);
    std::vector<InstallationIdRow> expected = listed;
    expected.insert(expected.end(), added.begin(), added.end());
    plain_sort(expected);

    insert_in_listing_order(listed, added);
    ASSERT_EQ(describe(listed), describe(expected));
  }
}

}  // namespace
}  // namespace tessaroll
