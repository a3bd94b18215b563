// What an export is called: its kind, the file name offered in the save picker and the
// "created_at" stamp of the JSON file. Pure functions of a moment read from a platform::Clock,
// so that tests can fix the time.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tessaroll::list_export {

enum class Kind { csv, json };

// "csv" selects CSV; any other text selects JSON.
Kind kind_from_text(std::string_view kind) noexcept;

// ".csv" or ".json".
std::string_view suffix(Kind kind) noexcept;

// "uuid-liste-YYYY-MM-DD_HHMM.csv" (or ".json") for the local time `now`, 24-hour clock, every
// part zero-padded.
std::string offered_file_name(Kind kind, const platform::CivilTime& now);

// "YYYY-MM-DDTHH:MM:SS+HH:MM": whole seconds (fractions cut off, never rounded), with the UTC
// offset in force at that moment; a minus sign west of UTC, "+00:00" at UTC.
std::string created_at_text(const platform::CivilTime& now);

}  // namespace tessaroll::list_export
