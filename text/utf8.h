// UTF-8 text helpers. Core text is UTF-8 in std::string; these are the only places that
// decide what happens to bytes or UTF-16 units that are not valid Unicode: each ill-formed
// piece becomes U+FFFD (REPLACEMENT CHARACTER), one per maximal ill-formed subpart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaroll::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

constexpr bool is_ascii(std::string_view s) noexcept {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Decodes the code point that starts at `pos` and advances `pos` past it. An ill-formed
// sequence yields REPLACEMENT_CHARACTER and advances past its maximal subpart.
// Precondition: pos < s.size().
char32_t decode_utf8(std::string_view s, std::size_t& pos) noexcept;

void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view s) noexcept;

// `bytes` unchanged when it is valid UTF-8, else with every ill-formed piece replaced.
std::string to_valid_utf8(std::string_view bytes);

std::u16string utf8_to_utf16(std::string_view s);

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view s);

}  // namespace tessaroll::text
