// Sets or unsets environment variables for one scope and restores the old values after it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll::testing {

// The variable that names the user's home folder, the fallback of the app-data folders.
#ifdef _WIN32
inline constexpr const char* HOME_VARIABLE = "USERPROFILE";
#else
inline constexpr const char* HOME_VARIABLE = "HOME";
#endif

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Names and values are UTF-8 text (Windows keeps them as UTF-16, which the program reads).
  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

  // Points the app-data, program-data and program-files folders at "Local", "Roaming",
  // "ProgramData" and "Program Files" below `folder`, and unsets the 32-bit program-files
  // folder, so that a listing sees only what a test puts there.
  ScopedEnv& base_folders_below(const std::filesystem::path& folder);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tessaroll::testing
