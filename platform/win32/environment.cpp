#include "platform/environment.h"

#include <utility>

#include "platform/win32/win32.h"

namespace tessaroll::platform {

namespace {

// The variable's value; no value when it is not set or empty.
std::optional<std::wstring> variable(const std::wstring& name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD n =
        ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      return std::nullopt;
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // too small: n is the size needed with the NUL (the value may grow again)
  }
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
  const auto value = variable(win32::to_wide(name));
  if (!value) {
    return std::nullopt;
  }
  return win32::to_utf8(*value);
}

std::optional<Path> environment_path(std::string_view name) {
  auto value = variable(win32::to_wide(name));
  if (!value) {
    return std::nullopt;
  }
  return Path(std::move(*value));
}

std::optional<Path> home_folder() {
  return environment_path("USERPROFILE");
}

bool has_drive_letters() noexcept {
  return true;
}

}  // namespace tessaroll::platform
