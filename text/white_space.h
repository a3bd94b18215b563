// The program's white space: the 29 characters that count as white space wherever a text is
// trimmed or white space is matched. They are tab, line feed, vertical tab, form feed and
// carriage return (U+0009 to U+000D), the separator controls U+001C to U+001F, space, next
// line (U+0085), no-break space (U+00A0), Ogham space mark (U+1680), en quad to hair space
// (U+2000 to U+200A), line and paragraph separator (U+2028, U+2029), narrow no-break space
// (U+202F), medium mathematical space (U+205F) and ideographic space (U+3000).
#pragma once

#include <string_view>

namespace tessaroll::text {

constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// `utf8` without white space at either end. Ill-formed bytes are never white space.
std::string_view trim_white_space(std::string_view utf8) noexcept;

}  // namespace tessaroll::text
