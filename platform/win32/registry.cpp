/*
 * Implements Registry over the Win32 registry API, passing HKEY values out as opaque RegistryKey
 * numbers. One process-wide instance remembers the WOW64 view flag of each key it opened with one,
 * so that keys opened below it take the same view unless another is asked for. close forgets that
 * flag and closes the key. The two hive keys are predefined and are never closed. Reads use
 * growing buffers with a bounded number of tries.
 */
#include "platform/registry.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/win32/registry_view.h"
#include "platform/win32/win32.h"

namespace tessaroll::platform {

namespace win32 {

// An explicit view wins. Default takes the parent's flag, which is 0 below a hive or below a key
// opened without a flag.
REGSAM view_flag_for(REGSAM parent_flag, RegistryView requested) noexcept {
  switch (requested) {
    case RegistryView::Wow64_64:
      return KEY_WOW64_64KEY;
    case RegistryView::Wow64_32:
      return KEY_WOW64_32KEY;
    case RegistryView::Default:
      break;
  }
  return parent_flag;
}

}  // namespace win32

namespace {

// The HKEY pointer travels through an integer and back unchanged.
HKEY handle(RegistryKey key) {
  return reinterpret_cast<HKEY>(key.value);
}

RegistryKey key_of(HKEY handle) {
  return RegistryKey{reinterpret_cast<std::uintptr_t>(handle)};
}

// Registry key names are at most 255 characters; a few rounds of growth cover anything else.
constexpr DWORD KEY_NAME_CAPACITY = 256;
// With doubling from 256, seven growths reach 32768 characters in subkey_name.
constexpr int MAX_ROUNDS = 8;

class Win32Registry final : public Registry {
 public:
  RegistryKey hive(Hive hive) const override {
    return key_of(hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
  }

  std::optional<RegistryKey> open(RegistryKey parent, std::string_view path,
                                  RegistryView view) override {
    // A parent that is not in the map, such as a hive or a key opened without a flag, gives flag
    // 0.
    const auto parent_view = view_flags_.find(handle(parent));
    const REGSAM flag =
        win32::view_flag_for(parent_view == view_flags_.end() ? 0 : parent_view->second, view);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(handle(parent), win32::to_wide(path).c_str(), 0, KEY_READ | flag,
                        &opened) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Only flagged keys are stored, since only their children need to look them up.
    if (flag != 0) {
      view_flags_[opened] = flag;
    }
    return key_of(opened);
  }

  std::optional<std::uint32_t> subkey_count(RegistryKey key) override {
    DWORD count = 0;
    // Only the subkey count is asked for; the other outputs are passed as null.
    if (::RegQueryInfoKeyW(handle(key), nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return count;
  }

  std::optional<std::string> subkey_name(RegistryKey key, std::uint32_t index) override {
    std::wstring name(KEY_NAME_CAPACITY, L'\0');
    for (int round = 0; round < MAX_ROUNDS; ++round) {
      // RegEnumKeyExW takes the size including the NUL and returns the length without it, so the
      // resize drops the NUL. ERROR_MORE_DATA does not report the size needed, so the buffer
      // doubles instead.
      auto length = static_cast<DWORD>(name.size());  // in characters, with the NUL
      const LSTATUS status = ::RegEnumKeyExW(handle(key), index, name.data(), &length, nullptr,
                                             nullptr, nullptr, nullptr);
      if (status == ERROR_SUCCESS) {
        name.resize(length);
        return win32::to_utf8(name);
      }
      if (status != ERROR_MORE_DATA) {
        // Any other status, such as an index beyond the last key, gives no value.
        return std::nullopt;
      }
      name.resize(name.size() * 2);
    }
    return std::nullopt;
  }

  std::optional<std::string> string_value(RegistryKey key, std::string_view name) override {
    const std::wstring value_name = win32::to_wide(name);
    std::vector<wchar_t> data(256);
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    for (int round = 0;; ++round) {
      // Reset every round, because each call overwrites `bytes`.
      bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      const LSTATUS status = ::RegQueryValueExW(handle(key), value_name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &bytes);
      if (status == ERROR_SUCCESS) {
        break;
      }
      // A missing value, any other error, or MAX_ROUNDS tries without success gives no value.
      if (status != ERROR_MORE_DATA || round + 1 == MAX_ROUNDS) {
        return std::nullopt;
      }
      // `bytes` is the size needed now; the value may still grow before the next read.
      data.resize(std::max<std::size_t>(bytes / sizeof(wchar_t) + 1, data.size() * 2));
    }
    // Types other than REG_SZ and REG_EXPAND_SZ, such as REG_MULTI_SZ and DWORD values, give no
    // value.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      return std::nullopt;
    }
    // Stored data need not end with a NUL and may have an odd byte count: take the whole
    // characters and stop at the first NUL among them. REG_EXPAND_SZ stays unexpanded.
    std::wstring_view text(data.data(), bytes / sizeof(wchar_t));
    text = text.substr(0, text.find(L'\0'));
    return win32::to_utf8(text);
  }

  void close(RegistryKey key) override {
    const HKEY opened = handle(key);
    // Hive handles from hive() were never in the map and are left open.
    if (opened != HKEY_CURRENT_USER && opened != HKEY_LOCAL_MACHINE) {
      view_flags_.erase(opened);
      ::RegCloseKey(opened);
    }
  }

 private:
  std::unordered_map<HKEY, REGSAM> view_flags_;  // of the open keys that were opened with one
};

}  // namespace

// A function-local static: one instance, built on first call, whose view map is shared by every
// caller.
Registry& system_registry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace tessaroll::platform
