// Shared by the fuzz targets: a property that does not hold ends the run as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tessaroll::fuzz {

inline void require(bool condition, const char* what = "", int line = 0) {
  if (!condition) {
    std::fprintf(stderr, "property broken at line %d: %s\n", line, what);
    std::abort();
  }
}

// A property of the unit under test; a broken one is reported with its text and line.
#define FUZZ_REQUIRE(condition) ::tessaroll::fuzz::require((condition), #condition, __LINE__)

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte.
inline std::vector<std::string_view> split_at_nul(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace tessaroll::fuzz
