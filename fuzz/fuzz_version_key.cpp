// version_key: a key exists exactly for dot-joined ASCII decimal numbers that fit 64 bits in a
// text of at most MAX_VERSION_LENGTH characters, and leading zeros never change it.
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
  FUZZ_REQUIRE(input.size() <= update_check::MAX_VERSION_LENGTH);
  FUZZ_REQUIRE(input.find_first_not_of("0123456789.") == std::string_view::npos);
  std::string canonical;
  std::string padded;
  for (std::size_t i = 0; i < key->size(); ++i) {
    if (i > 0) {
      canonical += '.';
      padded += '.';
    }
    canonical += std::to_string((*key)[i]);
    padded += "00" + std::to_string((*key)[i]);
  }
  FUZZ_REQUIRE(update_check::version_key(canonical) == key);
  if (padded.size() <= update_check::MAX_VERSION_LENGTH) {
    FUZZ_REQUIRE(update_check::version_key(padded) == key);
  } else {
    FUZZ_REQUIRE(!update_check::version_key(padded));
  }
  // A longer sequence with the same beginning is the higher version.
  if (canonical.size() + 2 <= update_check::MAX_VERSION_LENGTH) {
    const auto longer = update_check::version_key(canonical + ".0");
    FUZZ_REQUIRE(longer && *key < *longer);
  }
  return 0;
}
