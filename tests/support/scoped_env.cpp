#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace tessaroll::testing {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    put(it->first, it->second);
  }
}

void ScopedEnv::remember(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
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
  return set("LOCALAPPDATA", (folder / "Local").string())
      .set("APPDATA", (folder / "Roaming").string())
      .set("PROGRAMDATA", (folder / "ProgramData").string())
      .set("ProgramFiles", (folder / "Program Files").string())
      .unset("ProgramFiles(x86)");
}

}  // namespace tessaroll::testing
