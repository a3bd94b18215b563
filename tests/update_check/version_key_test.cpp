/*
 * Checks version_key, which turns a dot-separated text of ASCII decimal parts into a comparable
 * key or gives no value, and the moment-text helpers that write and read timestamps. The version
 * tests fix three things: the key an accepted text gives, which texts give none, and how keys
 * order. Parts are not limited to 64 bits, so large values compare as numbers rather than
 * wrapping, and leading zeros are dropped before a part's value is taken. The moment tests fix the
 * written form of a UTC time and which timestamp texts yield their date.
 */
#include "update_check/version_key.h"

#include <gtest/gtest.h>

#include <string>

#include "update_check/moment_text.h"

namespace tessaroll::update_check {
namespace {

TEST(VersionKeyTest, ReadsDecimalPartsIgnoringLeadingZeros) {
  // Each case pairs an accepted text with the whole key it must give, so the number of parts
  // counts as well as their values.
  const struct {
    const char* text;
    VersionKey key;
  } cases[] = {
      {"2026.08.17.11", {2026, 8, 17, 11}},
      {"2026.8.17.11", {2026, 8, 17, 11}},
      {"0", {0}},
      {"007.000", {7, 0}},
      {"18446744073709551615", {18446744073709551615ULL}},
      {"000000000000000000000018446744073709551615.1", {18446744073709551615ULL, 1}},
      // Parts beyond 64 bits are numbers too.
      {"18446744073709551616.0300", {VersionNumber("18446744073709551616"), 300}},
  };
  for (const auto& c : cases) {
    // Streaming the text names the failing case in the test output.
    EXPECT_EQ(version_key(c.text), c.key) << c.text;
  }
}

// A version has no length limit: leading zeros of any number do not count, and a long text
// takes time in proportion to its length (a megabyte of zeros, a megabyte of dots).
TEST(VersionKeyTest, TextsOfAnyLength) {
  EXPECT_EQ(version_key(std::string(250, '0') + "2026.08.17.11"), (VersionKey{2026, 8, 17, 11}));
  // A megabyte of zeros before one digit still gives the single part 7.
  EXPECT_EQ(version_key(std::string(1 << 20, '0') + "7"), VersionKey{7});
  // With no other digit, the zeros read as the single part 0 rather than as no key.
  EXPECT_EQ(version_key(std::string(1 << 20, '0')), VersionKey{0});
  std::string many_parts = "1";
  for (int i = 0; i < (1 << 19); ++i) {
    many_parts += ".0";
  }
  const auto key = version_key(many_parts);
  ASSERT_TRUE(key);
  // The leading "1" plus 2^19 pieces of ".0" gives 524288 + 1 = 524289 parts.
  EXPECT_EQ(key->size(), (1U << 19) + 1);
  // A trailing dot leaves an empty last part, which rejects the whole text however many good parts
  // came before it.
  EXPECT_EQ(version_key(many_parts + "."), std::nullopt);
}

TEST(VersionKeyTest, TextsWithoutAKey) {
  // Each text breaks the grammar somewhere: an empty part, a sign, a space, a letter, another
  // separator, or digits outside ASCII.
  for (const char* text : {"", ".", "2026.", ".2026", "2026..08", "2026.08a", "v2026", "2026. 8",
                           " 2026", "2026 ", "+2026", "-1", "1e3", "0x1A", "2026,08",
                           "\xD9\xA2\xD9\xA0",  // Arabic-Indic digits
                           "\xEF\xBC\x91"}) {   // fullwidth digit one
    EXPECT_EQ(version_key(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(VersionKeyTest, Order) {
  // Each row: lower, higher.
  const std::pair<const char*, const char*> increasing[] = {
      {"2026.08.17", "2026.08.17.0"},  // a prefix is lower
      {"2026.08.17.0", "2026.08.17.11"},
      {"2026.08.17.11", "2026.08.17.11.1"},
      {"2026.08.17.11", "2026.9"},                       // the first differing part decides
      {"9", "10"},                                       // numbers, not texts
      {"18446744073709551615", "18446744073709551616"},  // no wrap-around beyond 64 bits
      {"99999999999999999999999999", "0100000000000000000000000000"},
      {"2026.123456789012345678901234567890", "2026.123456789012345678901234567891"},
  };
  for (const auto& [lower, higher] : increasing) {
    // Every text in the table is accepted, so the optional keys are dereferenced directly.
    EXPECT_LT(*version_key(lower), *version_key(higher)) << lower << " < " << higher;
  }
  EXPECT_EQ(*version_key("2026.8.17.11"), *version_key("2026.08.17.11"));
  EXPECT_EQ(*version_key(std::string(250, '0') + "2026.08.17.11"), *version_key("2026.8.17.11"));
  // "0.000" and "00.0" both become the parts {0, 0}.
  EXPECT_EQ(*version_key("0.000"), *version_key("00.0"));
}

TEST(MomentTextTest, WritesMicrosecondsOnlyWhenThereAreAny) {
  // Zero microseconds leave out the fraction entirely, while 70 microseconds are written as the
  // six digits ".000070".
  EXPECT_EQ(utc_moment_text({2026, 9, 2, 23, 30, 0, 0, 0}), "2026-09-02T23:30:00+00:00");
  EXPECT_EQ(utc_moment_text({2026, 9, 2, 23, 30, 5, 70, 0}), "2026-09-02T23:30:05.000070+00:00");
  EXPECT_EQ(date_text({2026, 1, 5, 0, 0, 0, 0, 0}), "2026-01-05");
}

TEST(MomentTextTest, ReadsTheDateAsWritten) {
  using std::chrono::year_month_day;
  const year_month_day sep2{std::chrono::year{2026}, std::chrono::September, std::chrono::day{2}};
  for (const char* text :
       {"2026-09-02T23:30:00+00:00", "2026-09-02T23:30:00.123456+00:00", "2026-09-02T23:30:00Z",
        "2026-09-02T23:30:00.5-05:00", "2026-09-02T23:30:00+14:00", "2026-09-02T23:30:00"}) {
    // Each accepted form gives the date as written, 2026-09-02, whatever its offset or fraction,
    // or with no offset at all.
    EXPECT_EQ(written_date(text), sep2) << text;
  }
  for (const char* text :
       {"", "gestern", "2026-09-02", "2026-09-02T23:30", "2026-09-02 23:30:00+00:00",
        "2026-02-29T00:00:00+00:00", "2026-13-01T00:00:00+00:00", "2026-09-02T24:00:00+00:00",
        "2026-09-02T23:60:00+00:00", "2026-09-02T23:30:00.+00:00", "2026-09-02T23:30:00+0000",
        "2026-09-02T23:30:00+00:00 ", "0000-01-01T00:00:00+00:00"}) {
    // Rejected: no time or no seconds, a space instead of T, 29 February 2026, month 13, hour 24,
    // minute 60, a dot without digits, an offset without a colon, a trailing space and year 0.
    EXPECT_EQ(written_date(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tessaroll::update_check
