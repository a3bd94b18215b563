// Linux: the fetch from the HTTPS module beside the program, loaded with dlopen by the first
// fetch (see fetch_on_demand.h for why).
#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "network/fetch_on_demand.h"
#include "network/network_module.h"

namespace tessaroll::network {

namespace {

// The folder of the running program, with its closing slash; empty when it cannot be read.
std::string program_folder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    return {};
  }
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

struct LoadedModule {
  std::once_flag once;
  NetworkModuleEntry entry = nullptr;
};

}  // namespace

update_check::Fetch fetch_from_module(std::string path) {
  auto module = std::make_shared<LoadedModule>();
  return [module, path = std::move(path)](const std::string& url) -> std::optional<std::string> {
    std::call_once(module->once, [&] {
      // Never closed: the module's threads (an abandoned proxy decision) may outlive a fetch.
      if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        module->entry = reinterpret_cast<NetworkModuleEntry>(::dlsym(handle, NETWORK_MODULE_ENTRY));
      }
    });
    if (module->entry == nullptr) {
      return std::nullopt;
    }
    std::string body;
    const auto take = [](void* to, const char* data, std::size_t size) {
      static_cast<std::string*>(to)->assign(data, size);
    };
    if (module->entry(url.c_str(), take, &body) == 0) {
      return std::nullopt;
    }
    return body;
  };
}

update_check::Fetch fetch_on_demand() {
  return fetch_from_module(program_folder() + NETWORK_MODULE_FILE);
}

}  // namespace tessaroll::network
