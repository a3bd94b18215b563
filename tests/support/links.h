// Symbolic links made by a test on either system. On Windows the test program must be linked
// with tests/windows/win32_fixtures.cpp, as the platform suite is.
#pragma once

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "tests/windows/win32_fixtures.h"
#endif

namespace tessaroll::testing {

// A symbolic link at `link` to `target` (absolute); false where the system makes none (Wine 8
// reports success and makes nothing).
inline bool make_link(const std::filesystem::path& link, const std::filesystem::path& target,
                      bool to_folder = false) {
#ifdef _WIN32
  return make_symbolic_link(long_form(link), long_form(target), to_folder);
#else
  std::error_code error;
  if (to_folder) {
    std::filesystem::create_directory_symlink(target, link, error);
  } else {
    std::filesystem::create_symlink(target, link, error);
  }
  return !error;
#endif
}

}  // namespace tessaroll::testing
