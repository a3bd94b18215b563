/*
 * Builds the Windows test fixtures directly through Win32 calls: unique names, long-form paths,
 * folder trees created and removed recursively, symbolic links and junctions checked on disk, and
 * uninstall entries in the registry. The throwing helpers turn a failure into a std::runtime_error
 * that carries the last Win32 error code. UninstallEntries records each key that create made, and
 * its destructor deletes exactly those keys again.
 */
#include "tests/windows/win32_fixtures.h"

#include <winioctl.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/random.h"

namespace tessaroll::testing {

namespace {

// Reads GetLastError when it throws, so it must be called before any other API call can overwrite
// the code.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed with error " +
                           std::to_string(::GetLastError()));
}

}  // namespace

std::wstring unique_name(std::wstring_view prefix) {
  // The hex text is ASCII, so copying its chars one by one into a wide string keeps it intact.
  const std::string hex = platform::random_hex(8);
  return std::wstring(prefix) + L'-' + std::wstring(hex.begin(), hex.end());
}

std::wstring long_form(const std::filesystem::path& absolute) {
  return LR"(\\?\)" + absolute.native();
}

void make_folders(const std::wstring& path) {
  // A folder that already exists counts as success, so callers may repeat the call.
  if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) {
    return;
  }
  // Only a missing parent leads to recursion; any other error throws.
  if (::GetLastError() != ERROR_PATH_NOT_FOUND) {
    fail("CreateDirectoryW");
  }
  // Creates the parent by cutting off the last component (for example "\\?\C:\t\a\b" gives
  // "\\?\C:\t\a"), then retries this folder. The recursion stops at the first ancestor that
  // exists.
  make_folders(path.substr(0, path.find_last_of(L'\\')));
  if (!::CreateDirectoryW(path.c_str(), nullptr)) {
    fail("CreateDirectoryW");
  }
}

void write_file(const std::wstring& path, std::string_view content) {
  const platform::win32::UniqueHandle file(::CreateFileW(
      path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // A short write also counts as a failure, not only a false return.
  if (!file ||
      !::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr) ||
      written != content.size()) {
    fail("write_file");
  }
}

void remove_tree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  // Clears the read-only attribute first, because DeleteFileW refuses a read-only file. Errors
  // here are ignored, so removal is best effort.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
    return;
  }
  // A link or junction is removed itself without being listed, so the contents of its target are
  // never deleted.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") {
          remove_tree(path + L"\\" + data.cFileName);
        }
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
  }
  ::RemoveDirectoryW(path.c_str());
}

bool make_symbolic_link(const std::wstring& link, const std::wstring& target, bool to_folder) {
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (to_folder) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags);
  // Judge by the result on disk: Wine 8 answers TRUE and creates nothing.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool make_junction(const std::wstring& link, const std::wstring& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) {
    return false;
  }
  // The mount-point form of REPARSE_DATA_BUFFER (ntifs.h), built by hand: tag, data length,
  // reserved, then offsets and lengths of the substitute and print names and the names.
  std::wstring substitute = target;
  if (substitute.starts_with(LR"(\\?\)")) {
    substitute.erase(0, 4);
  }
  const std::wstring print = substitute;
  substitute.insert(0, LR"(\??\)");
  const auto substitute_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const auto print_bytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  const auto data_length = static_cast<USHORT>(8 + substitute_bytes + 2 + print_bytes + 2);
  std::vector<unsigned char> buffer(8 + data_length);
  unsigned char* out = buffer.data();
  const auto put32 = [&](DWORD v) {
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
  };
  const auto put16 = [&](USHORT v) {
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
  };
  put32(IO_REPARSE_TAG_MOUNT_POINT);
  put16(data_length);
  put16(0);
  put16(0);
  put16(substitute_bytes);
  // The print name starts right after the substitute name and its terminator.
  put16(static_cast<USHORT>(substitute_bytes + 2));
  put16(print_bytes);
  std::memcpy(out, substitute.c_str(), substitute_bytes + 2u);
  out += substitute_bytes + 2;
  std::memcpy(out, print.c_str(), print_bytes + 2u);

  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and FILE_FLAG_OPEN_REPARSE_POINT
  // lets the call act on the folder itself.
  const platform::win32::UniqueHandle folder(
      ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD returned = 0;
  // On failure the folder made above is removed again, so no plain folder remains where the
  // junction should have been.
  if (!folder ||
      !::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)) {
    ::RemoveDirectoryW(link.c_str());
    return false;
  }
  return true;
}

// Opens the uninstall key with the same hive and view that each entry was created with, then
// deletes the entry's whole subtree. An entry whose key cannot be opened is skipped.
UninstallEntries::~UninstallEntries() {
  for (const Entry& entry : entries_) {
    HKEY uninstall = nullptr;
    if (::RegOpenKeyExW(entry.hive, UNINSTALL, 0, KEY_ALL_ACCESS | entry.view, &uninstall) ==
        ERROR_SUCCESS) {
      ::RegDeleteTreeW(uninstall, entry.name.c_str());
      ::RegCloseKey(uninstall);
    }
  }
}

HKEY UninstallEntries::create(HKEY hive, REGSAM view, const std::wstring& name) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(UNINSTALL) + L"\\" + name;
  if (::RegCreateKeyExW(hive, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | view, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  // An entry is recorded only after the key was created, so the destructor never deletes a key
  // that this object did not make.
  entries_.push_back({hive, view, name});
  return key;
}

void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
  if (::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("RegSetValueExW failed");
  }
}

}  // namespace tessaroll::testing
