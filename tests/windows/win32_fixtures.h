// Fixtures that the Windows tests build with the Win32 API itself: files and folders in long
// form, links and junctions where the system can make them, and uninstall entries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace tessaroll::testing {

// A name that no other test run uses, e.g. "Tessaroll-1f2e3d4c5b6a7988".
std::wstring unique_name(std::wstring_view prefix);

// An absolute path with the "\\?\" prefix, made here so that the fixtures do not depend on
// the code under test.
std::wstring long_form(const std::filesystem::path& absolute);

// Creates the folder `path` (long form) and any missing parents; throws on failure.
void make_folders(const std::wstring& path);

// Writes `content` to a new or existing file at `path` (long form); throws on failure.
void write_file(const std::wstring& path, std::string_view content);

// Removes `path` (long form) and everything below it without following links.
void remove_tree(const std::wstring& path);

// A symbolic link at `link` to `target`; false when the system made none (Wine 8 reports
// success and makes nothing, an unprivileged Windows account without developer mode fails).
bool make_symbolic_link(const std::wstring& link, const std::wstring& target, bool to_folder);

// A junction at `link` (a new folder) to the folder `target`; false when the system cannot.
bool make_junction(const std::wstring& link, const std::wstring& target);

// Uninstall entries written by a test and removed with it.
class UninstallEntries {
 public:
  static constexpr const wchar_t* UNINSTALL =
      LR"(Software\Microsoft\Windows\CurrentVersion\Uninstall)";

  UninstallEntries() = default;
  ~UninstallEntries();
  UninstallEntries(const UninstallEntries&) = delete;
  UninstallEntries& operator=(const UninstallEntries&) = delete;

  // Creates the entry `name` below the uninstall key of `hive`, written with the view flag
  // `view` (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY), and returns it open for writing; the caller
  // closes it. Null when the system refuses (HKLM needs rights on Windows).
  HKEY create(HKEY hive, REGSAM view, const std::wstring& name);

 private:
  struct Entry {
    HKEY hive;
    REGSAM view;
    std::wstring name;
  };
  std::vector<Entry> entries_;
};

// Sets a registry value from raw bytes; throws on failure.
void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes);

}  // namespace tessaroll::testing
