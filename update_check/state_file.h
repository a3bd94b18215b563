// The update state: an ordered map from member names to JSON values, and its file form, one
// line of pure ASCII JSON.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaroll::update_check {

// Members keep the order in which they were first inserted; a replaced value keeps its place.
using State = nlohmann::ordered_json;

// The reader takes no larger file, and the writer writes none: whatever the program writes, it
// reads back. The program's own members are short (a version has at most MAX_VERSION_LENGTH
// characters), so only members of other names, written into the file by someone else, can
// bring a state to this size.
inline constexpr std::size_t MAX_STATE_FILE_BYTES = 1024 * 1024;

// The state held in the file at `path`, or an empty state when there is none to be had: no
// file, a file that cannot be read (or is no regular file), or one that parse_json_object
// refuses. The program then starts as on a first start, and the next successful fetch writes
// the file afresh.
State read_state(const std::filesystem::path& path);

// The file form: one JSON object on one line, members in map order separated by ", ", name and
// value by ": ", no line end. Strings escape '"' and '\\', use \b \f \n \r \t, and write every
// other character outside ' '..'~' as \uXXXX with lower-case digits (surrogate pairs beyond
// U+FFFF), so the text is pure ASCII.
std::string state_text(const State& state);

// Creates the folder of `path` with any missing parents and replaces the file in one step
// (temporary file, flush, rename), so a reader sees either the old or the new file. Throws
// std::filesystem::filesystem_error, also (with std::errc::file_too_large) when the file form
// would be larger than MAX_STATE_FILE_BYTES; the old file then stays as it was.
void write_state(const std::filesystem::path& path, const State& state);

}  // namespace tessaroll::update_check
