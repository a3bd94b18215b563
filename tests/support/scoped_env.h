// Sets or unsets environment variables for one scope and restores the old values after it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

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
