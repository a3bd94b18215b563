#include <gtest/gtest.h>

#include "inventory/listing_order.h"

namespace tessaroll {
namespace {

std::vector<std::string> order_of(std::vector<InstallationIdRow> rows) {
  sort_into_listing_order(rows);
  std::vector<std::string> out;
  for (const InstallationIdRow& row : rows) {
    out.push_back(std::string(row.product()) + "|" + std::string(row.relative_path()) + "|" +
                  std::string(row.installation_id()));
  }
  return out;
}

InstallationIdRow row(const char* product, const char* path, const char* id = "x") {
  return {product, id, "v2", path};
}

TEST(ListingOrder, FullCaseFoldingAndCodePointOrder) {
  // "Maß" folds to "mass", which sorts before "masz"; simple lower-casing would put it after.
  // An umlaut sorts after every ASCII letter in either case.
  EXPECT_EQ(order_of({row("Zeta", "p"), row("Ärger", "p"), row("Masz", "p"), row("Maß", "p"),
                      row("alpha", "p"), row("Beta", "p")}),
            (std::vector<std::string>{"alpha|p|x", "Beta|p|x", "Maß|p|x", "Masz|p|x", "Zeta|p|x",
                                      "Ärger|p|x"}));
}

TEST(ListingOrder, ThenByPathAndStable) {
  EXPECT_EQ(order_of({row("foo", "B\\x", "1"), row("Foo", "a\\x", "2"), row("FOO", "b\\X", "3"),
                      row("foo", "a", "4"), row("foo", "A\\X", "5")}),
            (std::vector<std::string>{"foo|a|4", "Foo|a\\x|2", "foo|A\\X|5", "foo|B\\x|1",
                                      "FOO|b\\X|3"}));
}

}  // namespace
}  // namespace tessaroll
