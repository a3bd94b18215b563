#include "update_check/version_key.h"

#include <charconv>
#include <system_error>

namespace tessaroll::update_check {

namespace {

std::optional<std::uint64_t> part_value(std::string_view part) {
  // from_chars takes only the ASCII digits for an unsigned number: no blank, no sign, no other
  // digit forms, and a value beyond 2^64 - 1 is out of range.
  std::uint64_t value = 0;
  const char* const end = part.data() + part.size();
  const auto [stop, error] = std::from_chars(part.data(), end, value);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<VersionKey> version_key(std::string_view value) {
  if (value.size() > MAX_VERSION_LENGTH) {
    return std::nullopt;
  }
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
