// canonical_product_folder and normalize_product_name: a folder name is never empty and never
// holds a character that Windows forbids in names; an identity holds only [a-z0-9].
#include "discovery/product_identity.h"
#include "fuzz/fuzz_support.h"
#include "text/utf8.h"

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::split_at_nul(fuzz::as_text(data, size));
  const std::string name = text::to_valid_utf8(parts[0]);
  const std::string location = parts.size() > 1 ? text::to_valid_utf8(parts[1]) : std::string();

  const std::string folder = canonical_product_folder(name, location);
  FUZZ_REQUIRE(!folder.empty());
  FUZZ_REQUIRE(folder.find_first_of("<>:\"/\\|?*") == std::string::npos);
  FUZZ_REQUIRE(folder != "." && folder != "..");
  FUZZ_REQUIRE(folder.front() != ' ' && folder.back() != ' ');

  for (const std::string& text : {name, folder, product_identity(name, location)}) {
    const std::string identity = normalize_product_name(text);
    FUZZ_REQUIRE(identity.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") ==
                 std::string::npos);
    FUZZ_REQUIRE(normalize_product_name(identity) == identity);
  }
  return 0;
}
