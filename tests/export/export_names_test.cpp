/*
 * Checks the naming helpers of the export. offered_file_name builds "uuid-liste-YYYY-MM-DD_HHMM"
 * and adds the extension of the kind that kind_from_text picks. created_at_text writes a CivilTime
 * as date and time with its UTC offset in the form ±HH:MM. The last test checks that the system
 * clock's local time carries the process's own zone offset.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <regex>
#include <string>

#include "export/export_names.h"
#include "tests/support/scoped_env.h"

namespace tessaroll::list_export {
namespace {

using platform::CivilTime;

TEST(ExportNames, KindAndOfferedFileName) {
  // Only the date, the hour and the minute reach the name: second 59 and fraction 999999 do not
  // round 09:05 up to 09:06, and the +120 offset never shows.
  const CivilTime stamp{2026, 8, 17, 9, 5, 59, 999999, 120};
  EXPECT_EQ(offered_file_name(kind_from_text("csv"), stamp), "uuid-liste-2026-08-17_0905.csv");
  EXPECT_EQ(offered_file_name(kind_from_text("json"), stamp), "uuid-liste-2026-08-17_0905.json");
  // The match is case-sensitive, and any text other than "csv" falls back to JSON.
  EXPECT_EQ(kind_from_text("CSV"), Kind::json);  // only "csv" selects CSV
  // The year is zero-padded to four digits (987 gives "0987"), and a negative offset leaves the
  // name as it is.
  EXPECT_EQ(offered_file_name(Kind::csv, CivilTime{987, 1, 2, 0, 0, 0, 0, -300}),
            "uuid-liste-0987-01-02_0000.csv");
  EXPECT_EQ(offered_file_name(Kind::json, CivilTime{2026, 12, 31, 23, 59, 0, 0, 0}),
            "uuid-liste-2026-12-31_2359.json");
}

TEST(ExportNames, CreatedAtAtUtcEastAndWest) {
  const struct {
    int offset_minutes;
    const char* text;
  } CASES[] = {
      {0, "2026-08-17T09:05:07+00:00"},    {120, "2026-08-17T09:05:07+02:00"},
      {345, "2026-08-17T09:05:07+05:45"},  {840, "2026-08-17T09:05:07+14:00"},
      {-300, "2026-08-17T09:05:07-05:00"}, {-210, "2026-08-17T09:05:07-03:30"},
      {-30, "2026-08-17T09:05:07-00:30"},
  };
  for (const auto& c : CASES) {
    // Fractions of a second are cut off, not rounded.
    EXPECT_EQ(created_at_text(CivilTime{2026, 8, 17, 9, 5, 7, 999999, c.offset_minutes}), c.text);
  }
  // Year 5 pads to "0005", and 60 minutes gives "+01:00".
  EXPECT_EQ(created_at_text(CivilTime{5, 1, 2, 3, 4, 5, 0, 60}), "0005-01-02T03:04:05+01:00");
}

TEST(ExportNames, CreatedAtFromTheSystemClockCarriesTheLocalOffset) {
#ifdef _WIN32
  // Windows takes the zone from the system, and a running program cannot change it; the Windows
  // build runs this program with TZ=Asia/Kolkata, which Wine turns into India Standard Time.
  const std::string text = created_at_text(platform::system_clock().local_now());
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << text;
  EXPECT_TRUE(text.ends_with("+05:30")) << text;
#else
  const struct {
    const char* tz;
    const char* offset;
  } CASES[] = {{"UTC0", "+00:00"}, {"<+0530>-5:30", "+05:30"}, {"<-0330>3:30", "-03:30"}};
  for (const auto& c : CASES) {
    std::string text;
    {
      testing::ScopedEnv env;
      env.set("TZ", c.tz);
      ::tzset();
      text = created_at_text(platform::system_clock().local_now());
    }
    ::tzset();
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << text;
    EXPECT_TRUE(text.ends_with(c.offset)) << c.tz << ": " << text;
  }
#endif
}

}  // namespace
}  // namespace tessaroll::list_export
