#include "platform/files.h"

#include <algorithm>

#include "platform/file_support.h"
#include "platform/win32/win32.h"

namespace tessaroll::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A name for a temporary file next to `target` (in long form) that no other writer picks by
// chance.
std::wstring temporary_sibling(const std::wstring& target) {
  const std::size_t cut = target.find_last_of(L'\\') + 1;
  std::wstring name = target.substr(0, cut) + L".";
  name.append(target, cut);
  const std::string suffix = temporary_name_suffix();
  name.append(suffix.begin(), suffix.end());
  return name;
}

// Writes `content` to a new temporary file beside `target`, flushed to disk, and returns its
// path. Nothing is left behind when this throws; errors name `shown`, the caller's path.
std::wstring write_temporary(const std::wstring& target, std::string_view content,
                             const fs::path& shown) {
  const std::wstring temporary = temporary_sibling(target);
  win32::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    win32::fail("create", shown, ::GetLastError());
  }
  DWORD error = ERROR_SUCCESS;
  while (!content.empty() && error == ERROR_SUCCESS) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), content.data(), chunk, &written, nullptr)) {
      error = ::GetLastError();
    }
    content.remove_prefix(written);
  }
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS && !::CloseHandle(file.release())) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    file.reset();
    ::DeleteFileW(temporary.c_str());
    win32::fail("write", shown, error);
  }
  return temporary;
}

// Errors of GetFileAttributesW that mean "nothing is there".
bool means_absent(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool exists_native(const std::wstring& path, const fs::path& shown) {
  // GetFileAttributesW does not follow links: a dangling link exists.
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (means_absent(error)) {
    return false;
  }
  if (error == ERROR_SHARING_VIOLATION) {
    return true;  // a file held open without sharing, such as pagefile.sys
  }
  win32::fail("GetFileAttributesW", shown, error);
}

}  // namespace

namespace win32 {

std::optional<std::string> read_regular_file_native(const std::wstring& path,
                                                    std::size_t max_bytes) {
  // Look before opening: opening a device can block or have side effects.
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &opened) ||
      (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  // The size of what was opened: a link's own entry says nothing about its target.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(opened.nFileSizeHigh) << 32) | opened.nFileSizeLow;
  if (size > max_bytes) {
    return std::nullopt;
  }
  return read_bounded(
      size, max_bytes, [&file](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, 1U << 30));
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, chunk, &n, nullptr)) {
          return std::nullopt;
        }
        return n;
      });
}

}  // namespace win32

bool entry_exists(const fs::path& path) {
  return exists_native(win32::long_path(path), path);
}

std::optional<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  return win32::read_regular_file_native(win32::long_path(path), max_bytes);
}

bool create_new_file(const fs::path& target, std::string_view content) {
  const std::wstring native = win32::long_path(target);
  if (exists_native(native, target)) {
    return false;
  }
  const std::wstring temporary = write_temporary(native, content, target);
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces anything that is there.
  if (::MoveFileExW(temporary.c_str(), native.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  ::DeleteFileW(temporary.c_str());
  // Whatever made the move fail: when something stands there now, someone else was first.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
      exists_native(native, target)) {
    return false;
  }
  win32::fail("MoveFileExW", target, error);
}

void sync_folder(const fs::path& folder) {
  // NTFS flushes a folder's entries through a handle that may write to the folder.
  const win32::UniqueHandle handle(::CreateFileW(
      win32::long_path(folder.empty() ? fs::path(".") : folder).c_str(), GENERIC_WRITE, SHARE_ALL,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle) {
    ::FlushFileBuffers(handle.get());
  }
}

void replace_file(const fs::path& target, std::string_view content) {
  const std::wstring native = win32::long_path(target);
  const std::wstring temporary = write_temporary(native, content, target);
  if (!::MoveFileExW(temporary.c_str(), native.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    win32::fail("MoveFileExW", target, error);
  }
}

}  // namespace tessaroll::platform
