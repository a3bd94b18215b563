// The update state: an ordered map from member names to JSON values, and its file form, one
// line of pure ASCII JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/path.h"

namespace tessaroll::update_check {

// One value of the state, held as the file form writes it, so that a value the program does not
// use is written back as it was read: numbers keep their exact text
// (123456789012345678901234567890, 1e999, 1.0 and -0 stay as they are), and only the white space
// between tokens and the escapes in strings take the file form.
struct StateValue {
  std::string json;                 // the value in the file form: pure ASCII, one line
  std::optional<std::string> text;  // the text (UTF-8) when the value is a JSON string

  friend bool operator==(const StateValue&, const StateValue&) = default;
};

// Members keep the order in which they were first inserted; a replaced value keeps its place.
class State {
 public:
  using Member = std::pair<std::string, StateValue>;

  const std::vector<Member>& members() const { return members_; }
  // The value of `name`, or null when the state has no such member.
  const StateValue* find(std::string_view name) const;
  // Sets `name` to `value`, in its place when the member exists, else at the end.
  void set(std::string_view name, StateValue value);
  // Sets `name` to the JSON string holding `text` (UTF-8).
  void set_text(std::string_view name, std::string_view text);
  void erase(std::string_view name);

  friend bool operator==(const State&, const State&) = default;

 private:
  std::vector<Member> members_;
};

// The reader takes no larger file, and the writer writes none: whatever the program writes, it
// reads back. What bounds the file is this limit, not the values: a version may be of any
// length, and a state holding one too long for the file (or members of other names, written
// into the file by someone else, that make it too large) is used for the current start but
// not written.
inline constexpr std::size_t MAX_STATE_FILE_BYTES = 1024 * 1024;

// Nesting deeper than this below the top-level object is refused; no state the program writes
// nests at all.
inline constexpr int MAX_STATE_DEPTH = 64;

// The state held in `bytes`: one JSON document (RFC 8259) in UTF-8 whose top level is an
// object. No value when the bytes are not UTF-8, begin with a byte-order mark, are not one JSON
// document, nest deeper than MAX_STATE_DEPTH, hold something other than an object at the top
// level, or hold a string with an unpaired surrogate escape. Of two members with the same name
// the last value counts, in the place of the first.
std::optional<State> parse_state(std::string_view bytes);

// The state held in the file at `path`, or an empty state when there is none to be had: no
// file, a file that cannot be read (or is no regular file), one larger than
// MAX_STATE_FILE_BYTES, or one that parse_state refuses. The program then starts as on a first
// start, and the next successful fetch writes the file afresh.
State read_state(const platform::Path& path);

// The file form: one JSON object on one line, members in map order separated by ", ", name and
// value by ": " (inside nested values too), no line end. Strings escape '"' and '\\', use \b \f
// \n \r \t, and write every other character outside ' '..'~' as \uXXXX with lower-case digits
// (surrogate pairs beyond U+FFFF), so the text is pure ASCII.
std::string state_text(const State& state);

// Creates the folder of `path` with any missing parents and replaces the file in one step
// (temporary file, flush, rename), so a reader sees either the old or the new file. Throws
// platform::FileError; std::system_error when the random source fails, and (with
// std::errc::file_too_large) when the file form would be larger than MAX_STATE_FILE_BYTES, in
// which case the old file stays as it was.
void write_state(const platform::Path& path, const State& state);

}  // namespace tessaroll::update_check
