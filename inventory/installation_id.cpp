#include "inventory/installation_id.h"

#include <array>
#include <cstddef>

#include "platform/random.h"
#include "text/hex.h"
#include "text/white_space.h"

namespace tessaroll {

namespace {

// The ASCII part of the program's white space.
constexpr bool is_id_white_space(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && text::is_white_space(byte);
}

constexpr bool is_hex(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool is_variant_digit(char c) noexcept {
  return c == '8' || c == '9' || c == 'a' || c == 'b' || c == 'A' || c == 'B';
}

std::string_view trim_id_white_space(std::string_view s) noexcept {
  while (!s.empty() && is_id_white_space(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_id_white_space(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

bool all_hex(std::string_view s) noexcept {
  for (const char c : s) {
    if (!is_hex(c)) {
      return false;
    }
  }
  return true;
}

// 8-4-4-4-12 hex digits with "4" opening the third group and the variant opening the fourth.
bool is_canonical_uuid4(std::string_view s) noexcept {
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') {
    return false;
  }
  return all_hex(s.substr(0, 8)) && all_hex(s.substr(9, 4)) && all_hex(s.substr(14, 4)) &&
         all_hex(s.substr(19, 4)) && all_hex(s.substr(24, 12)) && s[14] == '4' &&
         is_variant_digit(s[19]);
}

bool is_v2(std::string_view s) noexcept {
  // v2.<uuid>.<8 hex>.<8 hex>
  if (s.size() != 57 || (s[0] != 'v' && s[0] != 'V') || s[1] != '2' || s[2] != '.' ||
      s[39] != '.' || s[48] != '.') {
    return false;
  }
  return is_canonical_uuid4(s.substr(3, 36)) && all_hex(s.substr(40, 8)) &&
         all_hex(s.substr(49, 8));
}

// Every non-overlapping occurrence of `what`, found from the left, removed in one pass.
std::string remove_all(std::string_view s, std::string_view what) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t found; (found = s.find(what, pos)) != std::string_view::npos;
       pos = found + what.size()) {
    out.append(s.substr(pos, found - pos));
  }
  out.append(s.substr(pos));
  return out;
}

bool is_uuid4(std::string_view s) {
  std::string digits = remove_all(remove_all(s, "urn:"), "uuid:");
  std::string_view braced(digits);
  while (!braced.empty() && (braced.front() == '{' || braced.front() == '}')) {
    braced.remove_prefix(1);
  }
  while (!braced.empty() && (braced.back() == '{' || braced.back() == '}')) {
    braced.remove_suffix(1);
  }
  const std::string hex = remove_all(braced, "-");
  return hex.size() == 32 && all_hex(hex) && hex[12] == '4' && is_variant_digit(hex[16]);
}

}  // namespace

std::string classify_installation_id(std::string_view value) {
  const std::string_view text = trim_id_white_space(value);
  if (is_v2(text)) {
    return std::string(FORMAT_V2);
  }
  if (is_uuid4(text)) {
    return std::string(FORMAT_UUID4);
  }
  return {};
}

std::optional<std::string> read_installation_id_text(std::string_view content) {
  for (const char c : content) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::nullopt;
    }
  }
  return std::string(trim_id_white_space(content));
}

std::string new_installation_id() {
  std::array<std::byte, 16> bytes{};
  platform::fill_random(bytes);
  bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};  // version 4
  bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};  // RFC 4122 variant
  std::string id = text::to_hex(bytes);
  for (const std::size_t dash : {8U, 13U, 18U, 23U}) {
    id.insert(dash, 1, '-');
  }
  return id;
}

}  // namespace tessaroll
