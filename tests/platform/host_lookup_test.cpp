#include "platform/host_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tessaroll::platform {
namespace {

bool holds(const std::vector<std::string>& addresses, const std::string& address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Only names that need no name server: the system's own entry for localhost and numeric
// addresses.
TEST(HostLookupTest, GivesNumericAddresses) {
  const std::vector<std::string> local = look_up_host("localhost");
  EXPECT_TRUE(holds(local, "127.0.0.1") || holds(local, "::1")) << local.size();
  EXPECT_EQ(look_up_host("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
  for (const std::string& none : {std::string(), std::string("local\0host", 10)}) {
    EXPECT_TRUE(look_up_host(none).empty());
  }
}

}  // namespace
}  // namespace tessaroll::platform
