// version_key: a key exists exactly for dot-joined ASCII decimal numbers, of any length and size,
// and leading zeros never change it.
#include "fuzz/fuzz_support.h"
#include "update_check/version_key.h"

#include <string>

using namespace tessaroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto key = update_check::version_key(input);
  if (!key) {
    return 0;
  }
  FUZZ_REQUIRE(!key->empty());
  FUZZ_REQUIRE(input.find_first_not_of("0123456789.") == std::string_view::npos);
  std::string canonical;
  std::string padded;
  for (std::size_t i = 0; i < key->size(); ++i) {
    const std::string& digits = (*key)[i].digits();
    FUZZ_REQUIRE(digits.empty() || digits.front() != '0');
    if (i > 0) {
      canonical += '.';
      padded += '.';
    }
    canonical += digits.empty() ? "0" : digits;
    padded += "00" + digits;
  }
  FUZZ_REQUIRE(update_check::version_key(canonical) == key);
  FUZZ_REQUIRE(update_check::version_key(padded) == key);
  // A longer sequence with the same beginning is the higher version, and a larger last part
  // makes a higher one.
  const auto longer = update_check::version_key(canonical + ".0");
  FUZZ_REQUIRE(longer && *key < *longer);
  const auto larger = update_check::version_key(canonical + "0");
  FUZZ_REQUIRE(larger && (key->back().digits().empty() ? *key == *larger : *key < *larger));
  return 0;
}
