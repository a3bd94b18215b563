// Reading the update manifest as a JSON document.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessaroll::update_check {

// Nesting deeper than this is refused; a manifest nests a level or two.
inline constexpr int MAX_JSON_DEPTH = 64;

// The JSON object in `bytes`. No value when the bytes are not UTF-8, begin with a byte-order
// mark, are not one JSON document, nest deeper than MAX_JSON_DEPTH, or hold something other than
// an object at the top level.
std::optional<nlohmann::ordered_json> parse_json_object(std::string_view bytes);

}  // namespace tessaroll::update_check
