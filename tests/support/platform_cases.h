// Helpers of the platform layer's tests, shared by the cases that both systems run and those
// that one system alone has.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "platform/file_error.h"
#include "platform/folders.h"
#include "platform/path.h"

namespace tessaroll::testing {

// The number of entries in `folder`: shows that no temporary file was left behind.
inline std::size_t entry_count(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// The entries of `folder` as list_folder gives them, by name as the system spells it (bytes on
// Linux, UTF-16 on Windows).
inline std::map<platform::Path::string_type, platform::EntryKind> listed(
    const platform::Path& folder) {
  std::map<platform::Path::string_type, platform::EntryKind> entries;
  EXPECT_TRUE(platform::list_folder(folder, [&](const platform::FolderEntry& entry) {
    entries.emplace(entry.name.native(), entry.kind);
    return true;
  }));
  return entries;
}

// The kind of the FileError that create_folders throws for `folder`; no value when it throws none.
inline std::optional<platform::FileErrorKind> create_folders_failure(const platform::Path& folder) {
  try {
    platform::create_folders(folder);
  } catch (const platform::FileError& error) {
    return error.kind();
  }
  return std::nullopt;
}

// A call that must fail with `kind`, naming `path`.
struct FailureCase {
  const char* what;
  std::function<void()> call;
  platform::FileErrorKind kind;
  platform::Path path;
};

// Runs every case: each must throw a FileError of its kind, with its path and an operation, and
// must leave its target as it was.
inline void expect_failures(std::span<const FailureCase> cases) {
  for (const FailureCase& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
      EXPECT_EQ(error.path(), c.path) << c.what;
      EXPECT_FALSE(error.operation().empty()) << c.what;
      EXPECT_FALSE(error.target_changed()) << c.what;
    }
  }
}

}  // namespace tessaroll::testing
