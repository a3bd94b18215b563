// The update manifest "update.json": a JSON object whose member "version" names the newest
// published version.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll::update_check {

// The text of a version held in a JSON value: a string as it is, a number by the decimal text of
// its value (2026 reads as "2026"). No value for any other kind.
std::optional<std::string> version_text(const nlohmann::ordered_json& value);

// The text of the manifest's "version". No value when the body is not a JSON object in UTF-8 (a
// byte-order mark counts as not JSON), lacks "version", or its version has no version key.
std::optional<std::string> manifest_version(std::string_view body);

}  // namespace tessaroll::update_check
