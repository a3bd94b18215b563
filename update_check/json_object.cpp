#include "update_check/json_object.h"

#include "text/utf8.h"

namespace tessaroll::update_check {

std::optional<nlohmann::ordered_json> parse_json_object(std::string_view bytes) {
  // The parser would skip a byte-order mark; for this program it makes the text not JSON.
  if (bytes.starts_with("\xEF\xBB\xBF") || !text::is_valid_utf8(bytes)) {
    return std::nullopt;
  }
  bool too_deep = false;
  auto value = nlohmann::ordered_json::parse(
      bytes.begin(), bytes.end(),
      [&too_deep](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
        too_deep = too_deep || depth > MAX_JSON_DEPTH;
        return true;
      },
      /*allow_exceptions=*/false);
  if (too_deep || !value.is_object()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace tessaroll::update_check
