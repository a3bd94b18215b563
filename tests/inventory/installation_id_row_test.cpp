/*
 * Checks that an installation-ID row keeps its four texts (product, ID, format, relative path)
 * intact through copying and moving, and that two rows compare equal only when all four texts
 * match.
 */
#include "inventory/installation_id_row.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inventory/installation_id.h"

namespace tessaroll {
namespace {

// The texts share one block: each must come back whole and apart from its neighbours, whether
// the block is short (inside the row) or not, and whatever the format is.
TEST(InstallationIdRow, GivesBackEachTextAsGiven) {
  // At 300 characters this path is far too long to be a short block, so this case covers texts
  // stored outside the row.
  const std::string long_path(300, 'p');
  const struct {
    std::string product, id, format, path;
  } CASES[] = {
      {"", "", std::string(FORMAT_MISSING), ""},
      {"a", "", std::string(FORMAT_MISSING), "c:\\a"},
      {"Größe", "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", std::string(FORMAT_UUID4), long_path},
      {"x", "v2.id", std::string(FORMAT_V2), "x\\installation-id.txt"},
      {"x", "id", "ein anderes Format", "p"},
      {"x", "id", "", "p"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.format);
    const InstallationIdRow row(c.product, c.id, c.format, c.path);
    std::vector<InstallationIdRow> moved;
    moved.push_back(row);
    moved.push_back(InstallationIdRow(row));
    // The moved-from second copy is left unchecked; only the original, the first copy and the move
    // target are compared below.
    moved.push_back(std::move(moved[1]));
    for (const InstallationIdRow* each :
         {&row, &std::as_const(moved[0]), &std::as_const(moved[2])}) {
      EXPECT_EQ(each->product(), c.product);
      EXPECT_EQ(each->installation_id(), c.id);
      EXPECT_EQ(each->format(), c.format);
      EXPECT_EQ(each->relative_path(), c.path);
      // Equality with the original shows that copies also compare equal, not only read back the
      // same texts.
      EXPECT_EQ(*each, row);
    }
  }
}

TEST(InstallationIdRow, EqualOnlyWhenEveryTextIs) {
  const InstallationIdRow row("ab", "c", "v2", "d");
  EXPECT_EQ(row, InstallationIdRow("ab", "c", "v2", "d"));
  // Each unequal row keeps the joined texts alike but shifts a boundary, so "ab" + "c" and "a" +
  // "bc" both join to "abc"; only field-by-field comparison tells them apart.
  EXPECT_NE(row, InstallationIdRow("a", "bc", "v2", "d"));
  EXPECT_NE(row, InstallationIdRow("ab", "", "v2", "cd"));
  EXPECT_NE(row, InstallationIdRow("ab", "c", "UUID4 (legacy)", "d"));
  // Here the boundary between format and path moves: "x" + "d" against "" + "dx".
  EXPECT_NE(InstallationIdRow("ab", "c", "x", "d"), InstallationIdRow("ab", "c", "", "dx"));
}

}  // namespace
}  // namespace tessaroll
