// The ID file reading rule and the classification.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inventory/installation_id.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool is_trimmed_away(char c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto text = tessaroll::read_installation_id_text(content);
  bool ascii = true;
  for (const char c : content) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  require(text.has_value() == ascii);

  const std::string_view label = tessaroll::classify_installation_id(content);
  require(label.empty() || label == "v2" || label == "UUID4 (legacy)");
  if (!text) {
    return 0;
  }
  // The ID text is the content with white space trimmed at both ends, nothing more.
  require(text->empty() || (!is_trimmed_away(text->front()) && !is_trimmed_away(text->back())));
  require(content.find(*text) != std::string_view::npos);
  // Classification trims itself, so the text and the raw content classify alike.
  require(tessaroll::classify_installation_id(*text) == label);
  if (label == "v2") {
    require(text->size() == 57);
  }
  if (label == "UUID4 (legacy)") {
    std::size_t hex = 0;
    for (const char c : *text) {
      hex += std::isxdigit(static_cast<unsigned char>(c)) != 0;
    }
    require(hex >= 32);
  }
  return 0;
}
