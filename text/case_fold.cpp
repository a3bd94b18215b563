#include "text/case_fold.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <cstdint>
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

bool folds_to_ascii(std::string_view utf8, std::string_view folded) noexcept {
  if (is_ascii(utf8)) {
    if (utf8.size() != folded.size()) {
      return false;
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (ascii_lower(utf8[i]) != folded[i]) {
        return false;
      }
    }
    return true;
  }
  // A code point takes at most four bytes and folds to at least one, so a longer name can
  // never fold to `folded`.
  if (utf8.size() > folded.size() * 4) {
    return false;
  }
  try {
    return case_fold(utf8) == folded;
  } catch (const std::runtime_error&) {  // ICU failed
    return false;
  }
}

}  // namespace tessaroll::text
