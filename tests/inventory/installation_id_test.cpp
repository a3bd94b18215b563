/*
 * Tests the installation-ID helpers: classify_installation_id maps a text to a format label, or to
 * an empty string when it rejects it; read_installation_id_text trims a file's text and rejects
 * non-ASCII input with nullopt; new_installation_id makes fresh lower-case version-4 UUIDs that
 * the classifier accepts. The classifier cases run as a parameterised suite, so each table row is
 * its own test.
 */
#include "inventory/installation_id.h"

#include <gtest/gtest.h>

namespace tessaroll {
namespace {

// One table row: the input text and the label the classifier must return, empty when the text must
// be rejected.
struct ClassifyCase {
  const char* value;
  const char* label;
};

// Lets gtest name a failing instance by its input text instead of printing the struct's raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* out) {
  *out << c.value;
}

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, GivesTheLabel) {
  EXPECT_EQ(classify_installation_id(GetParam().value), GetParam().label) << GetParam().value;
}

// The label expected for each accepted UUID form; accepted v2 forms expect "v2" instead.
constexpr const char* UUID = "UUID4 (legacy)";

// Accepted UUIDs: hex in either case, hyphens anywhere or absent, braces even unbalanced or
// repeated, a lower-case "urn:uuid:", "uuid:" or "urn:" prefix, and surrounding ASCII white space
// or separator controls. Rejected: an upper-case prefix, a version nibble other than 4, a variant
// nibble outside 8 to b, the nil UUID, 31 or 33 digits, non-hex or non-ASCII digits, inner blanks
// or line breaks, and 0x, + or _ syntax. A v2 ID needs "v2." in either case, a hyphenated
// version-4 UUID, then two dot-separated groups of exactly 8 hex digits, with nothing after them.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClassifyTest,
    ::testing::Values(
        // Accepted UUID forms.
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", UUID},
        ClassifyCase{"3F2B8C1E-9A4D-4E7B-8C2A-1D5E6F7A8B9C", UUID},
        ClassifyCase{"3f2b8c1e9a4d4e7b8c2a1d5e6f7a8b9c", UUID},
        ClassifyCase{"{3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c}", UUID},
        ClassifyCase{"urn:uuid:3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", UUID},
        ClassifyCase{"uuid:3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", UUID},
        ClassifyCase{"{3f2b8c1e-9a4d-4e7b-bc2a-1d5e6f7a8b9c", UUID},
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-Ac2a-1d5e6f7a8b9c}", UUID},
        ClassifyCase{"}}{3f2b8c1e-9a4d-4e7b-9c2a-1d5e6f7a8b9c{", UUID},
        ClassifyCase{"3f2b-8c1e9a4d4e7b8c2a1d5e-6f7a8b9c", UUID},  // hyphens anywhere
        ClassifyCase{"urn:3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", UUID},
        ClassifyCase{" \t\r\n\x1c\x1f"
                     "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c\x0b\x0c \r\n",
                     UUID},
        // Rejected UUID forms.
        ClassifyCase{"URN:UUID:3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", ""},
        ClassifyCase{"3f2b8c1e-9a4d-1e7b-8c2a-1d5e6f7a8b9c", ""},  // version 1
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-7c2a-1d5e6f7a8b9c", ""},  // variant below 8
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-cc2a-1d5e6f7a8b9c", ""},  // variant above b
        ClassifyCase{"00000000-0000-0000-0000-000000000000", ""},
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9", ""},    // 31 digits
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c0", ""},  // 33 digits
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9g", ""},
        ClassifyCase{"3f2b8c1e-9a4d-4e7b 8c2a-1d5e6f7a8b9c", ""},  // blank inside
        ClassifyCase{"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c\r\n3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c",
                     ""},
        ClassifyCase{"0x3f2b8c1e9a4d4e7b8c2a1d5e6f7a8b", ""},  // no number syntax
        ClassifyCase{"+3f2b8c1e9a4d4e7b8c2a1d5e6f7a8b9", ""},
        ClassifyCase{"3f2b8c1e_9a4d_4e7b_8c2a_1d5e6f7a8b9c", ""},
        ClassifyCase{"{{3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c}x", ""}, ClassifyCase{"", ""},
        ClassifyCase{"\xef\xbc\x93"
                     "f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c",
                     ""},  // full-width 3
        // v2.
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b", "v2"},
        ClassifyCase{"V2.3F2B8C1E-9A4D-4E7B-8C2A-1D5E6F7A8B9C.0A1B2C3D.4E5F6A7B", "v2"},
        ClassifyCase{" v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b\r\n", "v2"},
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3.4e5f6a7b", ""},
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d0.4e5f6a7b", ""},
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7", ""},
        ClassifyCase{"v2.3f2b8c1e-9a4d-3e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b", ""},
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b.", ""},
        ClassifyCase{"v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7bx", ""},
        ClassifyCase{"v3.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b", ""},
        ClassifyCase{"v2.3f2b8c1e9a4d4e7b8c2a1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b", ""}));

// Only leading and trailing ASCII white space is stripped, and the separator controls 0x1C to 0x1F
// count as white space; controls and line breaks inside the text stay, as the third case shows.
TEST(ReadInstallationIdText, TrimsAsciiWhiteSpaceAndRejectsNonAscii) {
  EXPECT_EQ(read_installation_id_text("abc\r\n"), "abc");
  EXPECT_EQ(read_installation_id_text("\x1c\x1d\x1e\x1f\t\v\f abc \r\n\n"), "abc");
  EXPECT_EQ(read_installation_id_text("a\x01"
                                      "b\r\nc"),
            "a\x01"
            "b\r\nc");
  // Empty input is accepted and stays empty, unlike the nullopt given for a rejected text.
  EXPECT_EQ(read_installation_id_text(""), "");
  // A byte-order mark is not skipped; it makes the whole text unreadable.
  EXPECT_EQ(read_installation_id_text("\xef\xbb\xbf"
                                      "abc"),
            std::nullopt);  // UTF-8 byte-order mark
  EXPECT_EQ(read_installation_id_text("\xff\xfe"
                                      "a"),
            std::nullopt);  // UTF-16 byte-order mark
  EXPECT_EQ(read_installation_id_text("abc\x80"), std::nullopt);
  EXPECT_EQ(read_installation_id_text("ab\x85"), std::nullopt);  // NEL is no ASCII white space
}

// Two hundred draws make a stray upper-case digit or a wrong version or variant nibble likely to
// show up; in the 8-4-4-4-12 layout, index 14 holds the version and index 19 the variant.
TEST(NewInstallationId, IsALowerCaseVersion4Uuid) {
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_installation_id();
    ASSERT_EQ(id.size(), 36U);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    // Ties generator and classifier together: every new ID must classify as the legacy UUID form.
    EXPECT_EQ(classify_installation_id(id), "UUID4 (legacy)");
  }
  // Two IDs in a row must differ, which catches a generator that returns a constant.
  EXPECT_NE(new_installation_id(), new_installation_id());
}

}  // namespace
}  // namespace tessaroll
