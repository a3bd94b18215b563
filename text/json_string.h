// JSON string literals for the program's own JSON writers: the export and the update state.
#pragma once

#include <string>
#include <string_view>

namespace tessaroll::text {

enum class JsonCharacters {
  utf8,        // everything from U+0020 up, U+007F included, as it is
  ascii_only,  // everything outside ' '..'~' as "\uXXXX", so the literal is pure ASCII
};

// Appends `text` as a JSON string literal, quotes included. '"' and '\' are escaped; backspace,
// form feed, line feed, carriage return and tab use the short escapes, other characters below
// U+0020 "\u00xx". With ascii_only, a character beyond U+FFFF becomes a surrogate pair.
// Escapes use lower-case hex digits. Ill-formed UTF-8 becomes U+FFFD, so the literal is always
// valid JSON.
void append_json_string(std::string& out, std::string_view text, JsonCharacters characters);

}  // namespace tessaroll::text
