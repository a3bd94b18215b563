// The module's side: the one exported symbol of libtessaroll-network.so.
#include "network/network_module.h"

#include <optional>
#include <string>
#include <type_traits>

#include "network/https_fetch.h"

extern "C" __attribute__((visibility("default"))) int tessaroll_network_fetch(
    const char* url, void (*take)(void* to, const char* data, std::size_t size), void* to) {
  try {
    static const tessaroll::update_check::Fetch fetch = tessaroll::network::https_fetch();
    const std::optional<std::string> body = fetch(url);
    if (!body) {
      return 0;
    }
    take(to, body->data(), body->size());
    return 1;
  } catch (...) {  // nothing may unwind into the program's frames from here
    return 0;
  }
}

// Keeps the declared type and the definition in step.
static_assert(
    std::is_same_v<decltype(&tessaroll_network_fetch), tessaroll::network::NetworkModuleEntry>);
