// The date and time texts of the update state: the local date of the last fetch and the UTC
// moment of the first sighting of a newer version.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tessaroll::update_check {

// "YYYY-MM-DD": the calendar date of `time`.
std::string date_text(const platform::CivilTime& time);

// "YYYY-MM-DDTHH:MM:SS.ffffff+00:00" with six digits of microseconds, or without the dot and the
// fraction when the microseconds are zero. `utc` is a moment in UTC.
std::string utc_moment_text(const platform::CivilTime& utc);

// The calendar date of `time`, as a date to count days with.
std::chrono::year_month_day calendar_date(const platform::CivilTime& time);

// The calendar date written at the start of an ISO 8601 date and time
// "YYYY-MM-DDTHH:MM:SS", optionally followed by a fraction of one or more digits and an offset
// ("Z" or "+HH:MM" / "-HH:MM"). The date is taken as written, with no conversion between
// offsets. No value for any other text or for a date or time that does not exist.
std::optional<std::chrono::year_month_day> written_date(std::string_view moment);

}  // namespace tessaroll::update_check
