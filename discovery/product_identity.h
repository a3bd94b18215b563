// Product identity: the four text operations that reduce the guises of one product (a folder
// below a maker folder, an uninstall entry whose display name may carry a version, an ID file's
// path) to one stable data-folder name, and the identity derived from it. All are pure
// functions of their texts: they read no file, registry value or environment variable.
#pragma once

#include <string>
#include <string_view>

namespace tessaroll {

// The canonical folder name when nothing is left of the candidate name.
inline constexpr std::string_view UNKNOWN_PRODUCT_FOLDER = "Unbekanntes-Produkt";

// Full case folding, then only the ASCII letters a to z and digits 0 to 9 stay. Possibly
// empty (a name written only in Cyrillic letters, say).
std::string normalize_product_name(std::string_view value);

// `value` without the version suffix that installers append, then trimmed. The suffix is the
// longest tail of the form: white space; optionally the word "version" and white space; at least
// two groups of decimal digits joined by single dots; optionally white space and one
// parenthesised remark without ")" inside; any white space. White space is the program's own
// (text/white_space.h), a digit any Unicode decimal digit (general category Nd) of any script,
// and "version" matches in any letter case by simple case folding (so "VERſION" counts, a
// Turkish dotted or dotless i does not). Only one suffix goes: "Foo 1.2 3.4" gives "Foo 1.2".
std::string strip_display_version(std::string_view value);

// The trimmed `value` normalised as a Windows path (text::normalize_windows_path) and then
// lower-cased, or the empty text when nothing is left after trimming. Lower-casing is the
// simple, one-to-one mapping (text::simple_lower): "ß" stays "ß", and the few letters whose full
// lower case is longer keep one letter ("İ" becomes "i"). A device path ("\\?\", "\\.\") is only
// trimmed and lower-cased.
std::string normalized_location(std::string_view value);

// The canonical folder name for a display name and an install location (possibly empty); never
// empty. When the normalised location has a maker folder among its folder names, its last
// folder name (lower case; empty for a bare anchor) is the candidate, otherwise the display name
// without its version. The nine characters < > : " / \ | ? * become "-", spaces and full stops
// go from both ends, the alias table gives three sibling products the maker's own spelling, and
// an empty candidate gives "Unbekanntes-Produkt".
std::string canonical_product_folder(std::string_view name, std::string_view location);

// The product identity of a (name, location) pair: the normalize_product_name form of its
// canonical folder name. Two products are the same exactly when their identities are equal.
std::string product_identity(std::string_view name, std::string_view location);

}  // namespace tessaroll
