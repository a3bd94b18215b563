// The state file: whatever the reader accepts, the writer writes as one line of pure ASCII, and
// reading that back gives the same map, members in the same order.
#include "fuzz/fuzz_support.h"
#include "update_check/json_object.h"
#include "update_check/state_file.h"

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto state = update_check::parse_json_object(fuzz::as_text(data, size));
  if (!state) {
    return 0;
  }
  FUZZ_REQUIRE(state->is_object());
  const std::string text = update_check::state_text(*state);
  for (const char c : text) {
    FUZZ_REQUIRE(c >= ' ' && c <= '~');
  }
  const auto again = update_check::parse_json_object(text);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(*again == *state);
  FUZZ_REQUIRE(update_check::state_text(*again) == text);
  return 0;
}
