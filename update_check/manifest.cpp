/*
 * Pulls the newest published version from a manifest body: parse_json_object checks the bytes and
 * yields the top-level object, version_text turns its "version" member into text, and that text is
 * returned only when version_key accepts it.
 */
#include "update_check/manifest.h"

#include "update_check/json_object.h"
#include "update_check/version_key.h"

namespace tessaroll::update_check {

std::optional<std::string> version_text(const nlohmann::ordered_json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_number()) {
    return value.dump();
  }
  return std::nullopt;
}

std::optional<std::string> manifest_version(std::string_view body) {
  const auto manifest = parse_json_object(body);
  if (!manifest) {
    return std::nullopt;
  }
  const auto member = manifest->find("version");
  if (member == manifest->end()) {
    return std::nullopt;
  }
  auto text = version_text(*member);
  if (!text || !version_key(*text)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace tessaroll::update_check
