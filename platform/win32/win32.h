// Shared by the Windows implementations: <windows.h>, UTF-8 <-> UTF-16, long paths, handles.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Not declared by every SDK (MinGW-w64 10 lacks it).
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file_error.h"
#include "platform/path.h"

namespace tessaroll::platform::win32 {

// UTF-8 text as UTF-16; ill-formed UTF-8 pieces become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The path in the form that the file functions accept beyond 260 characters: absolute, with
// "." and ".." resolved and "/" turned into "\", behind the "\\?\" (or "\\?\UNC\") prefix.
// Paths that already carry a "\\?\" or "\\.\" prefix are taken as they are.
std::wstring long_path(const Path& path);

// A path in long form as the user writes it, without the "\\?\" or "\\?\UNC\" prefix.
Path plain_path(std::wstring_view long_form);

// The length of the root of a path in long form: "\\?\C:\" or "\\?\UNC\server\share\" (without
// the last separator when the path ends at the share). npos for any other form.
std::size_t root_length(std::wstring_view long_form);

// `folder` and `name` joined by one backslash (a drive root keeps its own).
std::wstring join(std::wstring_view folder, std::wstring_view name);

// read_regular_file for a path in long form.
std::optional<std::string> read_regular_file_native(const std::wstring& path,
                                                    std::size_t max_bytes);

// The portable kind of a Win32 error code (GetLastError). Decided here rather than through
// std::error_code's mapping to std::errc, which differs between standard libraries.
FileErrorKind file_error_kind(DWORD error) noexcept;

// Throws the FileError for the Win32 error code `error`.
[[noreturn]] void fail(std::string_view operation, const Path& path, DWORD error);

// Owns a handle that CloseHandle closes; INVALID_HANDLE_VALUE and null both mean "none".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  explicit operator bool() const noexcept {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
  }
  HANDLE get() const noexcept { return handle_; }
  HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
    if (*this) {
      ::CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace tessaroll::platform::win32
