// Version texts such as "2026.08.17.11" and their order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll::update_check {

// One part of a version: a whole number of any size, held as its decimal digits without leading
// zeros (none at all for zero). A number with more digits is the larger; of two with as many
// digits, the first differing digit decides. No part is too large to compare, and comparing
// costs at most one pass over the shorter of the two.
class VersionNumber {
 public:
  // Implicit, as a number is one: VersionKey{2026, 8, 17, 11}.
  VersionNumber(std::uint64_t value);
  // `digits` must be ASCII digits only; leading zeros are dropped.
  explicit VersionNumber(std::string_view digits);

  const std::string& digits() const noexcept { return digits_; }

  friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
  friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b);

 private:
  std::string digits_;
};

// A version as its sequence of numbers. Keys compare element by element from the left; when one
// is a prefix of the other, the shorter one is the lower (std::vector's own order).
using VersionKey = std::vector<VersionNumber>;

// The numbers of a version text of any length: parts separated by dots, each made of the ASCII
// digits 0-9 only, read as decimal numbers of any size, so leading zeros do not count. No value
// for any other text: an empty text or part, a blank, a sign or any other character. Takes time
// and memory in proportion to the text's length.
std::optional<VersionKey> version_key(std::string_view value);

}  // namespace tessaroll::update_check
