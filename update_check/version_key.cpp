#include "update_check/version_key.h"

#include <limits>

namespace tessaroll::update_check {

namespace {

std::optional<std::uint64_t> part_value(std::string_view part) {
  if (part.empty()) {
    return std::nullopt;
  }
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<VersionKey> version_key(std::string_view value) {
  VersionKey key;
  for (;;) {
    const std::size_t dot = value.find('.');
    const auto part = part_value(value.substr(0, dot));
    if (!part) {
      return std::nullopt;
    }
    key.push_back(*part);
    if (dot == std::string_view::npos) {
      return key;
    }
    value.remove_prefix(dot + 1);
  }
}

}  // namespace tessaroll::update_check
