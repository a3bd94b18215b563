// A fresh temporary folder, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessaroll::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // Writes `content` to the file at `relative` below the folder, creating its parent folders.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view content) const;

  // Creates the folder at `relative` with its parents.
  std::filesystem::path make_folder(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, or "<missing>".
std::string read_file(const std::filesystem::path& path);

}  // namespace tessaroll::testing
