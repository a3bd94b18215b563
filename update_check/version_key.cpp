/*
 * Parses dotted version texts into keys of VersionNumbers and orders those numbers by their
 * decimal digit strings, so parts of any size compare without overflow. Both constructors store
 * the digits without leading zeros and store zero as an empty string, so equal numbers have equal
 * digits and the defaulted == agrees with <=>.
 */
#include "update_check/version_key.h"

#include <string>

namespace tessaroll::update_check {

namespace {

// An empty part passes this test, so the caller checks for emptiness first.
bool all_digits(std::string_view part) {
  for (const char c : part) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

VersionNumber::VersionNumber(std::uint64_t value)
    : digits_(value == 0 ? std::string() : std::to_string(value)) {}

VersionNumber::VersionNumber(std::string_view digits) {
  // For "0042", first is 2 and "42" is kept. For "000" it is npos and digits_ stays empty, the
  // same as VersionNumber(0).
  const std::size_t first = digits.find_first_not_of('0');
  if (first != std::string_view::npos) {
    digits_.assign(digits.substr(first));
  }
}

std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
  // Without leading zeros, more digits means a larger number: "100" beats "99" by length alone. At
  // equal length, comparing the digit characters gives the numeric order.
  if (const auto by_length = a.digits_.size() <=> b.digits_.size(); by_length != 0) {
    return by_length;
  }
  return a.digits_.compare(b.digits_) <=> 0;
}

std::optional<VersionKey> version_key(std::string_view value) {
  VersionKey key;
  for (;;) {
    const std::size_t dot = value.find('.');
    // With no dot, substr takes the rest. "1..2" and "1." both leave an empty part, which is
    // refused.
    const std::string_view part = value.substr(0, dot);
    if (part.empty() || !all_digits(part)) {
      return std::nullopt;
    }
    key.emplace_back(part);
    if (dot == std::string_view::npos) {
      return key;
    }
    value.remove_prefix(dot + 1);
  }
}

}  // namespace tessaroll::update_check
