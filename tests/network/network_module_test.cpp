// The HTTPS module that the program loads on its first fetch (Linux): a module that cannot be
// loaded must leave the update check exactly where a fetch without a network leaves it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "network/network_module.h"
#include "tests/support/temp_folder.h"
#include "update_check/check.h"

namespace tessaroll::network {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NetworkModule, AModuleThatCannotBeLoadedFailsTheFetchAsNoNetworkDoes) {
  testing::TempFolder folder;
  const std::string not_a_library = folder.write("not-a-library.so", "MZ, not ELF").string();
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing", (folder.path() / "libtessaroll-network.so").string()},
      {"not a library", not_a_library},
      {"a library without the entry", "libm.so.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const update_check::Fetch fetch = fetch_from_module(c.path);
    EXPECT_EQ(fetch("https://127.0.0.1:9/update.json"), std::nullopt);
    EXPECT_EQ(fetch("https://127.0.0.1:9/update.json"), std::nullopt);  // tried once, kept

    // The daily check goes on as after a failed fetch: it keeps the stored newer version and
    // leaves the state file as it was, so the next start fetches again.
    const std::string state = R"({"last_check":"2000-01-01","newer_version":"999.0",)"
                              R"("first_newer_seen":"2999-01-01T00:00:00+00:00"})";
    const auto state_path = folder.write("update-state.json", state);
    const update_check::CheckResult result =
        update_check::check("1.0", "https://127.0.0.1:9/update.json", state_path, fetch);
    EXPECT_FALSE(result.blocked);
    EXPECT_EQ(result.notice, "999.0");
    EXPECT_EQ(file_text(state_path), state);
  }
}

TEST(NetworkModule, TheModuleBesideTheProgramLoadsAndExportsItsEntry) {
  // As the build places it: every library it needs resolves, and the entry is there.
  void* const module = ::dlopen(TESSAROLL_NETWORK_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  const auto entry = reinterpret_cast<NetworkModuleEntry>(::dlsym(module, NETWORK_MODULE_ENTRY));
  ASSERT_NE(entry, nullptr);
  // What https_fetch refuses before any connection, the entry answers as a failure.
  std::string body = "untouched";
  const auto take = [](void* to, const char* data, std::size_t size) {
    static_cast<std::string*>(to)->assign(data, size);
  };
  EXPECT_EQ(entry("http://127.0.0.1:9/update.json", take, &body), 0);
  EXPECT_EQ(body, "untouched");
}

}  // namespace
}  // namespace tessaroll::network
