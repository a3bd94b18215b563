#include "inventory/installation_id.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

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

// Every non-overlapping occurrence of `what` in the first `size` bytes of `text`, found from the
// left, removed in one pass; answers the new size. In place: what is written never overtakes
// what is still to be searched.
std::size_t remove_all(char* text, std::size_t size, std::string_view what) noexcept {
  const std::string_view source(text, size);
  std::size_t kept = 0;
  std::size_t pos = 0;
  for (std::size_t found; (found = source.find(what, pos)) != std::string_view::npos;
       pos = found + what.size()) {
    std::memmove(text + kept, text + pos, found - pos);
    kept += found - pos;
  }
  std::memmove(text + kept, text + pos, size - pos);
  return kept + size - pos;
}

bool is_uuid4_in(char* text, std::size_t size) noexcept {
  size = remove_all(text, size, "urn:");
  size = remove_all(text, size, "uuid:");
  std::string_view braced(text, size);
  while (!braced.empty() && (braced.front() == '{' || braced.front() == '}')) {
    braced.remove_prefix(1);
  }
  while (!braced.empty() && (braced.back() == '{' || braced.back() == '}')) {
    braced.remove_suffix(1);
  }
  char* const start = text + (braced.data() - text);
  const std::string_view hex(start, remove_all(start, braced.size(), "-"));
  return hex.size() == 32 && all_hex(hex) && hex[12] == '4' && is_variant_digit(hex[16]);
}

bool is_uuid4(std::string_view s) {
  // Worked on in a copy on the stack; only a text far longer than any UUID form needs the heap.
  std::array<char, 256> local{};
  if (s.size() <= local.size()) {
    std::memcpy(local.data(), s.data(), s.size());
    return is_uuid4_in(local.data(), s.size());
  }
  std::string copy(s);
  return is_uuid4_in(copy.data(), copy.size());
}

}  // namespace

std::string_view classify_installation_id(std::string_view value) {
  const std::string_view text = trim_id_white_space(value);
  if (is_v2(text)) {
    return FORMAT_V2;
  }
  if (is_uuid4(text)) {
    return FORMAT_UUID4;
  }
  return {};
}

std::optional<std::string_view> read_installation_id_text(std::string_view content) {
  for (const char c : content) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::nullopt;
    }
  }
  return trim_id_white_space(content);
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
