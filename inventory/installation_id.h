// The two accepted ID forms and the content of ID files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

inline constexpr std::string_view FORMAT_V2 = "v2";
inline constexpr std::string_view FORMAT_UUID4 = "UUID4 (legacy)";
inline constexpr std::string_view FORMAT_MISSING = "Kennung fehlt";

// FORMAT_V2, FORMAT_UUID4 or the empty text for anything else. Trims `value` itself.
//
// v2: "v2." + canonical version-4 UUID + "." + 8 hex digits + "." + 8 hex digits, any letter
// case. UUID: after removing every "urn:", then every "uuid:", then braces at both ends, then
// every "-", exactly 32 hex digits must remain (no other number syntax is accepted), with
// version digit 4 and variant digit 8, 9, a or b.
std::string_view classify_installation_id(std::string_view value);

// The ID text of an ID file's content: no value when the content holds a byte outside ASCII
// (a byte-order mark included); otherwise the content with the ASCII white space of
// tab to carriage return, 0x1C to 0x1F and space trimmed from both ends: a view into `content`.
std::optional<std::string_view> read_installation_id_text(std::string_view content);

// A fresh lower-case version-4 UUID from the operating system's secure random source.
std::string new_installation_id();

}  // namespace tessaroll
