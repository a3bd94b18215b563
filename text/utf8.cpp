// Conversions over ICU: its macros decode by the Unicode "maximal subpart" rule, and its string
// conversions substitute ill-formed pieces, which is exactly the rule this program promises.
#include "text/utf8.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tessaroll::text {

namespace {

int32_t icu_length(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("text too long for a conversion");
  }
  return static_cast<int32_t>(size);
}

// Runs an ICU conversion twice: once for the length, once into a buffer of that length.
template <typename Out, typename Convert>
Out convert(Convert&& into) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  into(nullptr, 0, &length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    throw std::runtime_error(u_errorName(status));
  }
  Out out(static_cast<std::size_t>(length), typename Out::value_type{});
  status = U_ZERO_ERROR;
  into(out.data(), length, &length, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(u_errorName(status));
  }
  return out;
}

// A sequence is at most U8_MAX_LENGTH bytes, so the macros look at no more than that at a time,
// whatever the length of the text.
int32_t window_at(std::string_view s, std::size_t pos) noexcept {
  return static_cast<int32_t>(std::min<std::size_t>(s.size() - pos, U8_MAX_LENGTH));
}

}  // namespace

char32_t decode_utf8(std::string_view s, std::size_t& pos) noexcept {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + pos);
  int32_t i = 0;
  UChar32 cp = 0;
  U8_NEXT_OR_FFFD(bytes, i, window_at(s, pos), cp);
  pos += static_cast<std::size_t>(i);
  return static_cast<char32_t>(cp);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = REPLACEMENT_CHARACTER;
  }
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<uint32_t>(cp));
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view s) noexcept {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + pos);
    int32_t i = 0;
    UChar32 cp = 0;
    U8_NEXT(bytes, i, window_at(s, pos), cp);
    if (cp < 0) {
      return false;
    }
    pos += static_cast<std::size_t>(i);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_ascii(bytes) || is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    append_utf8(out, decode_utf8(bytes, pos));
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
  const int32_t length = icu_length(s.size());
  return convert<std::u16string>(
      [&](UChar* out, int32_t capacity, int32_t* written, UErrorCode* status) {
        u_strFromUTF8WithSub(out, capacity, written, s.data(), length, REPLACEMENT_CHARACTER,
                             nullptr, status);
      });
}

std::string utf16_to_utf8(std::u16string_view s) {
  const int32_t length = icu_length(s.size());
  return convert<std::string>(
      [&](char* out, int32_t capacity, int32_t* written, UErrorCode* status) {
        u_strToUTF8WithSub(out, capacity, written, s.data(), length, REPLACEMENT_CHARACTER, nullptr,
                           status);
      });
}

}  // namespace tessaroll::text
