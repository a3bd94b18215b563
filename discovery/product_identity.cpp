#include "discovery/product_identity.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "inventory/product_attribution.h"
#include "text/case_fold.h"
#include "text/utf8.h"
#include "text/white_space.h"
#include "text/windows_path.h"

namespace tessaroll {

namespace {

// Keyed by normalize_product_name forms. The last three keys are one German display name as it
// reaches the table with its "ü" typed as "u", as "ue", and as "ü" (which normalising drops).
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> ALIASES{{
    {"nordlichtkartei", "NordlichtKartei"},
    {"qsldockguard", "QSLDockGuard"},
    {"lokaleubersichtderflurkarten", "FlurkartenUebersicht"},
    {"lokaleuebersichtderflurkarten", "FlurkartenUebersicht"},
    {"lokalebersichtderflurkarten", "FlurkartenUebersicht"},
}};

// The characters that a folder name cannot hold on Windows; each becomes "-".
constexpr std::string_view REPLACED_CHARACTERS = "<>:\"/\\|?*";

bool is_decimal_digit(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Matches the version suffix on decoded code points, as the regular expression
// \s+(?:version\s+)?\d+(?:\.\d+){1,}(?:\s+\([^)]*\))?\s*$ would, case-insensitively. Each part
// of it is followed by a character that the part cannot hold, so taking every part greedily
// decides the match without backtracking.
class SuffixMatcher {
 public:
  explicit SuffixMatcher(std::span<const char32_t> text) : text_(text) {}

  // Whether the code points from `start` to the end are one suffix.
  bool matches_from(std::size_t start) const {
    std::size_t pos = start;
    if (skip_white_space(pos) == 0) {
      return false;
    }
    if (std::size_t after_word = pos; skip_word_version(after_word)) {
      if (skip_white_space(after_word) > 0) {
        pos = after_word;
      }
    }
    if (skip_digits(pos) == 0) {
      return false;
    }
    std::size_t groups = 1;
    while (pos < text_.size() && text_[pos] == '.') {
      ++pos;
      if (skip_digits(pos) == 0) {
        return false;
      }
      ++groups;
    }
    if (groups < 2) {
      return false;
    }
    const std::size_t space = skip_white_space(pos);
    if (pos == text_.size()) {
      return true;
    }
    if (space == 0 || text_[pos] != '(') {
      return false;
    }
    while (pos < text_.size() && text_[pos] != ')') {
      ++pos;
    }
    if (pos == text_.size()) {
      return false;
    }
    ++pos;
    skip_white_space(pos);
    return pos == text_.size();
  }

 private:
  std::size_t skip_white_space(std::size_t& pos) const {
    const std::size_t start = pos;
    while (pos < text_.size() && text::is_white_space(text_[pos])) {
      ++pos;
    }
    return pos - start;
  }

  std::size_t skip_digits(std::size_t& pos) const {
    const std::size_t start = pos;
    while (pos < text_.size() && is_decimal_digit(text_[pos])) {
      ++pos;
    }
    return pos - start;
  }

  // "version" in any letter case: each code point simple-case-folds to the ASCII letter.
  bool skip_word_version(std::size_t& pos) const {
    static constexpr std::string_view WORD = "version";
    if (text_.size() - pos < WORD.size()) {
      return false;
    }
    for (std::size_t i = 0; i < WORD.size(); ++i) {
      const UChar32 folded = u_foldCase(static_cast<UChar32>(text_[pos + i]), U_FOLD_CASE_DEFAULT);
      if (folded != static_cast<UChar32>(WORD[i])) {
        return false;
      }
    }
    pos += WORD.size();
    return true;
  }

  std::span<const char32_t> text_;
};

std::string_view trim_spaces_and_full_stops(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" .");
  if (begin == std::string_view::npos) {
    return {};
  }
  return s.substr(begin, s.find_last_not_of(" .") - begin + 1);
}

}  // namespace

std::string normalize_product_name(std::string_view value) {
  std::string out = text::case_fold(value);
  std::erase_if(out, [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
  return out;
}

// The suffix: white space; optionally "version" and white space; at least two groups of decimal
// digits joined by single dots; optionally white space and one parenthesised remark without ")"
// inside; any white space. White space is the program's own set (text/white_space.h), a digit
// any Unicode decimal digit (Nd) of any script, and "version" matches by simple case folding (so
// "VERſION" counts, a Turkish dotted or dotless i does not).
std::string strip_display_version(std::string_view value) {
  std::vector<char32_t> code_points;
  std::vector<std::size_t> offsets;  // byte offset of each code point in `value`
  for (std::size_t pos = 0; pos < value.size();) {
    offsets.push_back(pos);
    code_points.push_back(text::decode_utf8(value, pos));
  }
  const SuffixMatcher matcher(code_points);
  std::size_t end = value.size();
  // The longest tail starts at the first white space of a run: a tail that starts later in the
  // same run is a part of it.
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    if (text::is_white_space(code_points[i]) &&
        (i == 0 || !text::is_white_space(code_points[i - 1])) && matcher.matches_from(i)) {
      end = offsets[i];
      break;
    }
  }
  return std::string(text::trim_white_space(value.substr(0, end)));
}

// A device path ("\\?\", "\\.\") is only trimmed and lower-cased. Simple lower-casing keeps one
// letter for the few whose full lower case is longer ("İ" becomes "i").
std::string normalized_location(std::string_view value) {
  const std::string_view trimmed = text::trim_white_space(value);
  if (trimmed.empty()) {
    return {};
  }
  return text::simple_lower(text::normalize_windows_path(trimmed));
}

// A maker folder counts only as a whole folder name of the location; its last folder name is then
// the candidate (empty for a bare anchor), whatever the display name says.
std::string canonical_product_folder(std::string_view name, std::string_view location) {
  std::string candidate;
  bool below_maker_folder = false;
  if (const std::string path = normalized_location(location); !path.empty()) {
    text::WindowsPathParts parts = text::split_windows_path(path);
    if (std::ranges::any_of(parts.names, [](const std::string& n) { return is_maker_folder(n); })) {
      below_maker_folder = true;
      candidate = std::move(parts.names.back());
    }
  }
  if (!below_maker_folder) {
    candidate = strip_display_version(name);
  }
  std::ranges::replace_if(
      candidate, [](char c) { return REPLACED_CHARACTERS.find(c) != std::string_view::npos; }, '-');
  candidate = std::string(trim_spaces_and_full_stops(candidate));
  // The alias table gives three sibling products the maker's own spelling, in either branch.
  const std::string key = normalize_product_name(candidate);
  for (const auto& [alias_key, folder] : ALIASES) {
    if (key == alias_key) {
      return std::string(folder);
    }
  }
  if (candidate.empty()) {
    return std::string(UNKNOWN_PRODUCT_FOLDER);
  }
  return candidate;
}

std::string product_identity(std::string_view name, std::string_view location) {
  return normalize_product_name(canonical_product_folder(name, location));
}

}  // namespace tessaroll
