// Version texts such as "2026.08.17.11" and their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaroll::update_check {

// A version as its sequence of numbers. Keys compare element by element from the left; when one
// is a prefix of the other, the shorter one is the lower (std::vector's own order).
using VersionKey = std::vector<std::uint64_t>;

// No version is longer. A longer text has no key, so neither the state file nor a message box
// ever has to hold one (leading zeros would otherwise make a valid version of any length).
inline constexpr std::size_t MAX_VERSION_LENGTH = 256;

// The numbers of a version text: parts separated by dots, each made of the ASCII digits 0-9
// only, read as decimal numbers, so leading zeros do not count. No value for any other text: an
// empty text or part, a blank, a sign, any other character, a number above 2^64 - 1, or a text
// longer than MAX_VERSION_LENGTH.
std::optional<VersionKey> version_key(std::string_view value);

}  // namespace tessaroll::update_check
