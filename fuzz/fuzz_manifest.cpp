// The manifest: a version is taken only from a JSON object whose "version" has a version key.
#include "fuzz/fuzz_support.h"
#include "update_check/json_object.h"
#include "update_check/manifest.h"
#include "update_check/version_key.h"

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);
  const auto version = update_check::manifest_version(body);
  if (!version) {
    return 0;
  }
  FUZZ_REQUIRE(update_check::version_key(*version).has_value());
  const auto object = update_check::parse_json_object(body);
  FUZZ_REQUIRE(object && object->contains("version"));
  FUZZ_REQUIRE(!body.starts_with("\xEF\xBB\xBF"));
  return 0;
}
