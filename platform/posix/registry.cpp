/*
 * The registry for systems without one: a single shared instance whose every open and query
 * answers with no value.
 */
#include "platform/registry.h"

namespace tessaroll::platform {

namespace {

// No registry: every open fails, so nothing else is ever called.
class EmptyRegistry final : public Registry {
 public:
  RegistryKey hive(Hive hive) const override {
    // The two hives still get keys distinct from each other and from the zero default, though this
    // registry ignores them.
    return RegistryKey{hive == Hive::CurrentUser ? 1U : 2U};
  }
  std::optional<RegistryKey> open(RegistryKey, std::string_view, RegistryView) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> subkey_count(RegistryKey) override { return std::nullopt; }
  std::optional<std::string> subkey_name(RegistryKey, std::uint32_t) override {
    return std::nullopt;
  }
  std::optional<std::string> string_value(RegistryKey, std::string_view) override {
    return std::nullopt;
  }
  void close(RegistryKey) override {}
};

}  // namespace

Registry& system_registry() {
  static EmptyRegistry registry;
  return registry;
}

}  // namespace tessaroll::platform
