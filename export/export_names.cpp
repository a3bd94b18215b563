/*
 * Builds the text forms of an export: its kind, the offered file name and the creation timestamp.
 * The latter two share append_date and append_padded, which zero-pad each number to a fixed width.
 */
#include "export/export_names.h"

#include <cstdlib>

namespace tessaroll::list_export {

namespace {

// Left-pads with zeros to `width` digits: 7 at width 2 gives "07", and a longer number, such as
// 12345 at width 4, is written whole.
void append_padded(std::string& out, int value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) {
    out.append(width - digits.size(), '0');
  }
  out += digits;
}

void append_date(std::string& out, const platform::CivilTime& t) {
  append_padded(out, t.year, 4);
  out += '-';
  append_padded(out, t.month, 2);
  out += '-';
  append_padded(out, t.day, 2);
}

}  // namespace

// Only the exact text "csv" picks CSV; any other text, the empty one included, gives JSON.
Kind kind_from_text(std::string_view kind) noexcept {
  return kind == "csv" ? Kind::csv : Kind::json;
}

std::string_view suffix(Kind kind) noexcept {
  return kind == Kind::csv ? ".csv" : ".json";
}

std::string offered_file_name(Kind kind, const platform::CivilTime& now) {
  std::string out = "uuid-liste-";
  append_date(out, now);
  out += '_';
  append_padded(out, now.hour, 2);
  append_padded(out, now.minute, 2);
  out += suffix(kind);
  return out;
}

std::string created_at_text(const platform::CivilTime& now) {
  std::string out;
  append_date(out, now);
  out += 'T';
  append_padded(out, now.hour, 2);
  out += ':';
  append_padded(out, now.minute, 2);
  out += ':';
  append_padded(out, now.second, 2);
  // The sign comes from the signed offset, and the magnitude splits into hours and minutes: -90
  // gives "-01:30", and zero gives "+00:00".
  const int offset = std::abs(now.utc_offset_minutes);
  out += now.utc_offset_minutes < 0 ? '-' : '+';
  append_padded(out, offset / 60, 2);
  out += ':';
  append_padded(out, offset % 60, 2);
  return out;
}

}  // namespace tessaroll::list_export
