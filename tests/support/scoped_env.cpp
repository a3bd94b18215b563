/*
 * Records each variable's previous value before changing it and, when the object goes, writes the
 * saved values back newest first. All reads and writes go through one get/put pair chosen per
 * system: on POSIX these are getenv, setenv and unsetenv; on Windows they are the process
 * environment and the C runtime's copy, both in UTF-16. base_folders_below chains set and unset
 * calls to point every folder variable that a listing reads below one test folder.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

#include "platform/path_text.h"

#ifdef _WIN32
#include "platform/win32/win32.h"
#endif

namespace tessaroll::testing {

namespace {

#ifdef _WIN32

// The program reads the process environment (GetEnvironmentVariableW), the C runtime and Qt read
// the runtime's own copy: both are set, as UTF-16, so that text beyond ASCII arrives unchanged.
std::optional<std::string> get(const std::string& name) {
  const std::wstring wide_name = platform::win32::to_wide(name);
  // The first call uses a 64-character buffer; longer values are handled by the loop below.
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    // A zero return means either that the variable is missing or that its value is empty. The last
    // error, cleared just before the call, tells the two cases apart.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    // When the value fits, n is its length without the terminator, so n is less than the buffer
    // size. Otherwise n is the size needed including the terminator, and the loop grows the buffer
    // and asks again. For example, a 100-character value returns 101 on the first call and 100 on
    // the second.
    if (n < value.size()) {
      value.resize(n);
      return platform::win32::to_utf8(value);
    }
    value.resize(n);
  }
}

void put(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::win32::to_wide(name);
  const std::optional<std::wstring> wide_value =
      value ? std::optional(platform::win32::to_wide(*value)) : std::nullopt;
  // "NAME=" removes the runtime's copy; an empty value stays set in the process environment.
  ::_wputenv((wide_name + L"=" + wide_value.value_or(L"")).c_str());
  ::SetEnvironmentVariableW(wide_name.c_str(), wide_value ? wide_value->c_str() : nullptr);
}

#else

std::optional<std::string> get(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  return old ? std::optional<std::string>(old) : std::nullopt;
}

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

#endif

}  // namespace

ScopedEnv::~ScopedEnv() {
  // Restoring newest first makes a name that was changed twice end at its value from before the
  // first change. For example, set("A","1") and then set("A","2") save "missing" and then "1"; the
  // reversed walk puts "1" back first and then "missing".
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    put(it->first, it->second);
  }
}

void ScopedEnv::remember(const std::string& name) {
  saved_.emplace_back(name, get(name));
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  put(name, value);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  put(name, std::nullopt);
  return *this;
}

ScopedEnv& ScopedEnv::base_folders_below(const std::filesystem::path& folder) {
  return set("LOCALAPPDATA", platform::path_to_utf8(folder / "Local"))
      .set("APPDATA", platform::path_to_utf8(folder / "Roaming"))
      .set("PROGRAMDATA", platform::path_to_utf8(folder / "ProgramData"))
      .set("ProgramFiles", platform::path_to_utf8(folder / "Program Files"))
      .unset("ProgramFiles(x86)");
}

}  // namespace tessaroll::testing
