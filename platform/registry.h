// Read-only access to the Windows registry through exactly the five operations that the
// discovery of installed products needs. Linux has no registry: there every open fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll::platform {

// An open key, or one of the two hives. Only the Registry that opened a key may use it.
struct RegistryKey {
  std::uintptr_t value = 0;
  friend bool operator==(RegistryKey, RegistryKey) = default;
};

enum class Hive { CurrentUser, LocalMachine };

// The registry view requested when a key is opened: no flag, KEY_WOW64_64KEY or
// KEY_WOW64_32KEY.
enum class RegistryView { Default, Wow64_64, Wow64_32 };

class Registry {
 public:
  virtual ~Registry() = default;

  // The hive's predefined key; it needs no closing.
  virtual RegistryKey hive(Hive hive) const = 0;

  // RegOpenKeyExW(parent, path, 0, KEY_READ | view flag). A key asked for with the Default
  // view below a key that was opened with a view flag gets that flag too: Windows wants it on
  // every open below a key of another view. No value when it fails.
  virtual std::optional<RegistryKey> open(RegistryKey parent, std::string_view path,
                                          RegistryView view) = 0;

  // RegQueryInfoKeyW: the number of subkeys. No value when it fails.
  virtual std::optional<std::uint32_t> subkey_count(RegistryKey key) = 0;

  // RegEnumKeyExW: the name of the subkey at `index`. No value when it fails.
  virtual std::optional<std::string> subkey_name(RegistryKey key, std::uint32_t index) = 0;

  // RegQueryValueExW: a string value's data up to its first NUL, not expanded. No value when
  // the value is missing, cannot be read, or is of another type than REG_SZ or REG_EXPAND_SZ.
  virtual std::optional<std::string> string_value(RegistryKey key, std::string_view name) = 0;

  // RegCloseKey.
  virtual void close(RegistryKey key) = 0;
};

// The operating system's registry: the Win32 one on Windows, an empty one elsewhere.
Registry& system_registry();

}  // namespace tessaroll::platform
