// Case-insensitive keys for UTF-8 text.
//
// case_fold is Unicode full case folding ("ß" -> "ss"), used for every comparison and sort key
// of names. simple_lower maps each code point to its simple lower-case form and is used for
// Windows paths, which the file system compares that way ("ß" stays one letter, "İ" becomes
// "i"). Both take a fast path for pure ASCII text; only other text goes through ICU.
#pragma once

#include <string>
#include <string_view>

namespace tessaroll::text {

std::string case_fold(std::string_view utf8);

std::string simple_lower(std::string_view utf8);

// Whether `utf8` case-folds to `folded`, which must already be a case-folded ASCII text, in
// one pass that stops at the first mismatch. Ill-formed UTF-8 never matches: each ill-formed
// piece folds as U+FFFD, so file names can be tested as the file system stores them.
bool folds_to_ascii(std::string_view utf8, std::string_view folded) noexcept;

// The same for a name in UTF-16, one unit per wchar_t, as Windows lists it, with the answer its
// UTF-8 form would give: an unpaired surrogate (and a unit beyond 16 bits, where wchar_t is
// wider) counts as U+FFFD, as it does once the name is turned into UTF-8.
bool folds_to_ascii(std::wstring_view utf16, std::string_view folded) noexcept;

}  // namespace tessaroll::text
