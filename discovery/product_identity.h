// Product identity: one product shows up as a folder below a maker folder, as an uninstall entry
// whose display name may carry a version, and as an ID file's path. These pure functions reduce
// each guise to one stable data-folder name and to the identity derived from it; they read no
// file, registry value or environment variable.
#pragma once

#include <string>
#include <string_view>

namespace tessaroll {

// The canonical folder name when nothing is left of the candidate name.
inline constexpr std::string_view UNKNOWN_PRODUCT_FOLDER = "Unbekanntes-Produkt";

// Only ASCII a–z and 0–9 of the fully case-folded text; empty for a name without any (one in
// Cyrillic letters, say).
std::string normalize_product_name(std::string_view value);

// `value` without the version suffix that installers append ("Foo Viewer Version 2.1 (x64)" gives
// "Foo Viewer"), trimmed. Only one suffix goes: "Foo 1.2 3.4" gives "Foo 1.2".
std::string strip_display_version(std::string_view value);

// The trimmed `value` as a normalised Windows path in simple lower case ("ß" stays), or the empty
// text when nothing is left after trimming. Nothing on disk is consulted.
std::string normalized_location(std::string_view value);

// The product's folder name below the maker folder; never empty. Taken from the location when a
// maker folder is one of its folder names (then in lower case), else from the display name.
std::string canonical_product_folder(std::string_view name, std::string_view location);

// The normalize_product_name form of the canonical folder name. Two products are the same
// exactly when their identities are equal.
std::string product_identity(std::string_view name, std::string_view location);

}  // namespace tessaroll
