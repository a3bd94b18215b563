// The state file: whatever the reader accepts, the writer writes as one line of pure ASCII, and
// reading that back gives the same map, members in the same order, every value in the same
// file form. Every object that nlohmann/json reads (within the nesting bound) is read here too,
// with the same strings.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "text/utf8.h"
#include "update_check/state_file.h"

using namespace tessaroll;

namespace {

// The object that nlohmann/json reads from `input`, when it reads one nested no deeper than the
// state reader allows.
std::optional<nlohmann::ordered_json> reference_object(std::string_view input) {
  // nlohmann/json skips a byte-order mark and takes a NUL byte for the end of the input; the
  // state reader counts both as not JSON.
  if (input.starts_with("\xEF\xBB\xBF") || input.find('\0') != std::string_view::npos ||
      !text::is_valid_utf8(input)) {
    return std::nullopt;
  }
  int deepest = 0;
  auto value = nlohmann::ordered_json::parse(
      input.begin(), input.end(),
      [&deepest](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
        if (event == nlohmann::ordered_json::parse_event_t::object_start ||
            event == nlohmann::ordered_json::parse_event_t::array_start) {
          deepest = std::max(deepest, depth);
        }
        return true;
      },
      /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object() || deepest > update_check::MAX_STATE_DEPTH) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto state = update_check::parse_state(input);
  if (const auto reference = reference_object(input)) {
    FUZZ_REQUIRE(state.has_value());
    FUZZ_REQUIRE(state->members().size() == reference->size());
    for (const auto& [name, value] : reference->items()) {
      const update_check::StateValue* const member = state->find(name);
      FUZZ_REQUIRE(member != nullptr);
      FUZZ_REQUIRE(member->text.has_value() == value.is_string());
      FUZZ_REQUIRE(!value.is_string() || *member->text == value.get<std::string>());
    }
  }
  if (!state) {
    return 0;
  }
  const std::string text = update_check::state_text(*state);
  for (const char c : text) {
    FUZZ_REQUIRE(c >= ' ' && c <= '~');
  }
  const auto again = update_check::parse_state(text);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(*again == *state);
  FUZZ_REQUIRE(update_check::state_text(*again) == text);
  return 0;
}
