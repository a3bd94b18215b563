// strip_display_version: what is left is the text's own beginning, trimmed.
#include "discovery/product_identity.h"
#include "fuzz/fuzz_support.h"
#include "text/utf8.h"
#include "text/white_space.h"

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = text::to_valid_utf8(fuzz::as_text(data, size));
  const std::string stripped = strip_display_version(input);
  const std::string_view trimmed = text::trim_white_space(input);
  FUZZ_REQUIRE(stripped.size() <= trimmed.size());
  FUZZ_REQUIRE(trimmed.substr(0, stripped.size()) == stripped);
  FUZZ_REQUIRE(text::trim_white_space(stripped) == stripped);
  // Without a dot there is no version number, so only the trimming happens.
  if (input.find('.') == std::string::npos) {
    FUZZ_REQUIRE(stripped == trimmed);
  }
  return 0;
}
