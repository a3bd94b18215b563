#include "platform/files.h"

#include <algorithm>
#include <optional>

#include "platform/file_support.h"
#include "platform/win32/win32.h"
// aclapi.h after windows.h
#include <aclapi.h>

namespace tessaroll::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The access rules of a file whose DACL was set for it alone (protected from inheritance), so
// that the file replacing it gets them and a private file stays private. A DACL inherited from
// the folder needs nothing: the new file in the same folder inherits the same.
class KeptDacl {
 public:
  explicit KeptDacl(HANDLE existing) {
    PACL dacl = nullptr;
    if (::GetSecurityInfo(existing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          &dacl, nullptr, &descriptor_) != ERROR_SUCCESS) {
      descriptor_ = nullptr;
      return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor_, &control, &revision) &&
        (control & SE_DACL_PROTECTED) != 0) {
      dacl_ = dacl;
    }
  }
  ~KeptDacl() {
    if (descriptor_ != nullptr) {
      ::LocalFree(descriptor_);
    }
  }
  KeptDacl(const KeptDacl&) = delete;
  KeptDacl& operator=(const KeptDacl&) = delete;

  // Gives `file` the kept rules; ERROR_SUCCESS also when there are none to give.
  DWORD apply(HANDLE file) const {
    if (dacl_ == nullptr) {
      return ERROR_SUCCESS;
    }
    return ::SetSecurityInfo(file, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, dacl_, nullptr);
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PACL dacl_ = nullptr;  // points into descriptor_
};

// The folder part of a path in long form.
std::wstring folder_of(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

// Writes `content` to a new temporary file in `folder` (long form), flushed to disk, and
// returns its path; with `kept` it gets those access rules before any content goes in.
// Nothing is left behind when this throws; errors name `shown`, the caller's path.
std::wstring write_temporary(const std::wstring& folder, std::string_view content,
                             const fs::path& shown, const KeptDacl* kept = nullptr) {
  const std::string name = temporary_file_name();
  const std::wstring temporary = win32::join(folder, std::wstring(name.begin(), name.end()));
  win32::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    win32::fail("write", shown, ::GetLastError());
  }
  DWORD error = kept != nullptr ? kept->apply(file.get()) : ERROR_SUCCESS;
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
  win32::fail("examine", shown, error);
}

// Windows answers a move over a file that another program holds open with "access denied";
// the user is better served by "in use" when that is the cause.
DWORD move_error(DWORD error, const std::wstring& target) {
  if (error != ERROR_ACCESS_DENIED) {
    return error;
  }
  const win32::UniqueHandle probe(
      ::CreateFileW(target.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// The path (long form) that `path` leads to through links, as the system resolves them. A link
// that leads nowhere cannot be resolved here; it is answered itself.
std::wstring link_destination(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const win32::UniqueHandle target(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                                 nullptr));
  if (!target) {
    return path;
  }
  std::wstring final_path(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(target.get(), final_path.data(),
                                                static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      return path;
    }
    if (n < final_path.size()) {
      final_path.resize(n);
      return final_path;
    }
    final_path.resize(n);  // n counts the terminating NUL here
  }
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
  const std::wstring temporary = write_temporary(folder_of(native), content, target);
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
  win32::fail("move into place", target, error);
}

void replace_file(const fs::path& target, std::string_view content) {
  // The file that the name leads to is replaced, not a link on the way to it. A hard link is
  // split: the move gives this name a new file, other names keep the old one.
  const std::wstring destination = link_destination(win32::long_path(target));
  std::optional<KeptDacl> kept;
  const DWORD attributes = ::GetFileAttributesW(destination.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      win32::fail("write", target, ERROR_ALREADY_EXISTS);
    }
    // Refused where a plain write would be refused: a read-only file, one that the access
    // rules close, one that another program holds without sharing. The move alone would
    // replace a read-only file.
    const win32::UniqueHandle existing(::CreateFileW(destination.c_str(),
                                                     GENERIC_WRITE | READ_CONTROL, SHARE_ALL,
                                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (existing) {
      kept.emplace(existing.get());
    } else if (const DWORD error = ::GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      win32::fail("write", target, error);
    }
  }
  const std::wstring temporary =
      write_temporary(folder_of(destination), content, target, kept ? &*kept : nullptr);
  if (!::MoveFileExW(temporary.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = move_error(::GetLastError(), destination);
    ::DeleteFileW(temporary.c_str());
    win32::fail("move into place", target, error);
  }
}

}  // namespace tessaroll::platform
