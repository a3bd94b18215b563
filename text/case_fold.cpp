#include "text/case_fold.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "text/utf8.h"

namespace tessaroll::text {

namespace {

constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

UCaseMap& fold_map() {
  thread_local const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> m(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) {
      throw std::runtime_error("ICU case map unavailable");
    }
    return m;
  }();
  return *map;
}

}  // namespace

std::string case_fold(std::string_view utf8) {
  if (is_ascii(utf8)) {
    return ascii_lower(utf8);
  }
  const std::string valid = to_valid_utf8(utf8);
  std::string out(valid.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8FoldCase(&fold_map(), out.data(), static_cast<int32_t>(out.size()),
                              valid.data(), static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) {
      break;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  throw std::runtime_error("ICU case folding failed");
}

std::string simple_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    return ascii_lower(utf8);
  }
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = decode_utf8(utf8, pos);
    append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  }
  return out;
}

namespace {

// Whether the full case folding of `code_point`, beyond ASCII, is the piece of `folded` at `at`;
// moves `at` past it.
bool fold_continues(char32_t code_point, std::string_view folded, std::size_t& at) noexcept {
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(code_point));
  UChar piece[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strFoldCase(piece, static_cast<int32_t>(std::size(piece)), source,
                                       source_length, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) {
    return false;
  }
  for (int32_t i = 0; i < length; ++i) {
    if (piece[i] >= 0x80 || at == folded.size() || piece[i] != static_cast<UChar>(folded[at])) {
      return false;
    }
    ++at;
  }
  return true;
}

bool ascii_continues(char32_t c, std::string_view folded, std::size_t& at) noexcept {
  if (at == folded.size() || ascii_lower(static_cast<char>(c)) != folded[at]) {
    return false;
  }
  ++at;
  return true;
}

}  // namespace

bool folds_to_ascii(std::string_view utf8, std::string_view folded) noexcept {
  // Full case folding maps each code point on its own, so the name matches when each code
  // point's folding is the next piece of `folded`. Most names fail at their first byte, and
  // ICU is asked only about a code point beyond ASCII met before a mismatch.
  std::size_t at = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char c = utf8[pos];
    if ((static_cast<unsigned char>(c) & 0x80) == 0) {
      if (!ascii_continues(static_cast<unsigned char>(c), folded, at)) {
        return false;
      }
      ++pos;
      continue;
    }
    // An ill-formed piece decodes as U+FFFD, which folds to itself: no match.
    if (!fold_continues(decode_utf8(utf8, pos), folded, at)) {
      return false;
    }
  }
  return at == folded.size();
}

bool folds_to_ascii(std::wstring_view utf16, std::string_view folded) noexcept {
  std::size_t at = 0;
  for (std::size_t pos = 0; pos < utf16.size(); ++pos) {
    const auto unit = static_cast<char32_t>(utf16[pos]);
    if (unit < 0x80) {
      if (!ascii_continues(unit, folded, at)) {
        return false;
      }
      continue;
    }
    // As the name's UTF-8 form has it: a surrogate pair is one code point, an unpaired
    // surrogate (or a unit beyond 16 bits) is U+FFFD.
    char32_t code_point = unit;
    if (unit > 0xFFFF) {
      code_point = 0xFFFD;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < utf16.size() &&
               static_cast<char32_t>(utf16[pos + 1]) >= 0xDC00 &&
               static_cast<char32_t>(utf16[pos + 1]) <= 0xDFFF) {
      code_point =
          0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(utf16[pos + 1]) - 0xDC00);
      ++pos;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    if (!fold_continues(code_point, folded, at)) {
      return false;
    }
  }
  return at == folded.size();
}

}  // namespace tessaroll::text
