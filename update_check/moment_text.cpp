// Written by hand: the state file's exact date and time texts are the format.
#include "update_check/moment_text.h"

#include <cstdio>

namespace tessaroll::update_check {

namespace {

// Reads exactly `count` ASCII digits at `pos` and advances past them.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // The remaining length is compared rather than pos + count, which needs pos <= text.size(); on
  // any failure pos does not move.
  if (text.size() - pos < count) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    // With count at most 4 here, the value stays at most 9999.
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// pos moves only on a match, so a failed optional test, such as for '.' or 'Z' below, leaves it
// for the next one.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// "HH:MM" with hours below 24 and minutes below 60.
bool clock_time(std::string_view text, std::size_t& pos) {
  const auto hour = digits(text, pos, 2);
  if (!hour || *hour > 23 || !expect(text, pos, ':')) {
    return false;
  }
  const auto minute = digits(text, pos, 2);
  return minute && *minute <= 59;
}

}  // namespace

std::string date_text(const platform::CivilTime& time) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", time.year, time.month, time.day);
  return buffer;
}

std::string utc_moment_text(const platform::CivilTime& utc) {
  char buffer[64];
  // Whole seconds get no fraction, others six microsecond digits; the offset is always "+00:00",
  // and written_date reads both forms back.
  if (utc.microsecond == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", utc.year, utc.month,
                  utc.day, utc.hour, utc.minute, utc.second);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", utc.year,
                  utc.month, utc.day, utc.hour, utc.minute, utc.second, utc.microsecond);
  }
  return buffer;
}

// No validity check here: a day the month lacks gives a year_month_day whose ok() is false.
std::chrono::year_month_day calendar_date(const platform::CivilTime& time) {
  return std::chrono::year_month_day{std::chrono::year{time.year},
                                     std::chrono::month{static_cast<unsigned>(time.month)},
                                     std::chrono::day{static_cast<unsigned>(time.day)}};
}

// Expects "YYYY-MM-DDTHH:MM:SS", an optional fraction of one or more digits, then nothing, "Z", or
// a sign and "HH:MM"; the date comes back as written, not shifted by the offset.
std::optional<std::chrono::year_month_day> written_date(std::string_view moment) {
  std::size_t pos = 0;
  const auto year = digits(moment, pos, 4);
  if (!year || !expect(moment, pos, '-')) {
    return std::nullopt;
  }
  const auto month = digits(moment, pos, 2);
  if (!month || !expect(moment, pos, '-')) {
    return std::nullopt;
  }
  const auto day = digits(moment, pos, 2);
  if (!day || !expect(moment, pos, 'T') || !clock_time(moment, pos) || !expect(moment, pos, ':')) {
    return std::nullopt;
  }
  const auto second = digits(moment, pos, 2);
  // Seconds run to 59, so a leap second "60" makes the text unreadable.
  if (!second || *second > 59) {
    return std::nullopt;
  }
  if (expect(moment, pos, '.')) {
    const std::size_t start = pos;
    while (pos < moment.size() && moment[pos] >= '0' && moment[pos] <= '9') {
      ++pos;
    }
    if (pos == start) {
      return std::nullopt;
    }
  }
  // The end of text here means no offset, which is accepted.
  if (pos < moment.size() && !expect(moment, pos, 'Z')) {
    if (!expect(moment, pos, '+') && !expect(moment, pos, '-')) {
      return std::nullopt;
    }
    if (!clock_time(moment, pos)) {
      return std::nullopt;
    }
  }
  if (pos != moment.size()) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // ok() rejects a month above 12 and a day the month lacks, such as day 31 in a 30-day month;
  // year 0 is refused on its own.
  if (*year == 0 || !date.ok()) {
    return std::nullopt;
  }
  return date;
}

}  // namespace tessaroll::update_check
