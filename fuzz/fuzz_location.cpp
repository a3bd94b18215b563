// normalized_location: lower case, "\" only, no separator at the end but a root's own, and a
// second normalisation of a trimmed result with a root changes nothing.
#include "discovery/product_identity.h"
#include "fuzz/fuzz_support.h"
#include "text/case_fold.h"
#include "text/utf8.h"
#include "text/white_space.h"
#include "text/windows_path.h"

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = text::to_valid_utf8(fuzz::as_text(data, size));
  const std::string location = normalized_location(input);
  if (text::trim_white_space(input).empty()) {
    FUZZ_REQUIRE(location.empty());
    return 0;
  }
  FUZZ_REQUIRE(!location.empty());
  FUZZ_REQUIRE(text::simple_lower(location) == location);
  const bool device_path = location.starts_with("\\\\?\\") || location.starts_with("\\\\.\\");
  if (!device_path) {
    FUZZ_REQUIRE(location.find('/') == std::string::npos);
    if (location.back() == '\\') {
      FUZZ_REQUIRE(text::split_windows_path(location).names.empty());
    }
  }
  // A second normalisation of a path with a root changes nothing, unless removing the last
  // separator left white space at the end, which the second one trims ("c:\foo \" gives
  // "c:\foo ", then "c:\foo"). A path without a root can change again: "x:\..\f:.\y" gives
  // "f:.\y", which then reads as a path on drive f:, as it does for Windows itself.
  const std::string anchor = text::split_windows_path(text::trim_white_space(input)).anchor;
  const bool rooted = !anchor.empty() && anchor.back() == '\\';
  if (rooted && text::trim_white_space(location) == location) {
    FUZZ_REQUIRE(normalized_location(location) == location);
  }
  return 0;
}
