// A fresh temporary folder, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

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

  // Gives the owner of `path`, a folder or file below this folder, exactly the rights of the
  // owner bits of `perms` (read, write, execute or enter), and nobody else any. Windows has no
  // mode bits: there the object gets an access list that grants those rights to this user
  // alone (Wine turns it into the same mode bits). All rights come back when the folder goes.
  void set_permissions(const std::filesystem::path& path, std::filesystem::perms perms) const;

 private:
  struct Restricted;  // what Windows needs to give a restricted object its rights back

  std::filesystem::path path_;
  mutable std::vector<std::unique_ptr<Restricted>> restricted_;
};

// The whole content of a file, or "<missing>".
std::string read_file(const std::filesystem::path& path);

// Whether this process may list the folder, or create a file in it. A test that takes access
// away checks this first: root reads and writes everything unless the capabilities that
// override file permissions are dropped (see scripts/test.sh).
bool may_read(const std::filesystem::path& folder);
bool may_write(const std::filesystem::path& folder);

}  // namespace tessaroll::testing
