// Shared by the Windows implementations: <windows.h>, UTF-8 <-> UTF-16, long paths, handles.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessaroll::platform::win32 {

// UTF-8 text as UTF-16; ill-formed UTF-8 pieces become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The path in the form that the file functions accept beyond 260 characters: absolute, with
// "." and ".." resolved and "/" turned into "\", behind the "\\?\" (or "\\?\UNC\") prefix.
// Paths that already carry a "\\?\" or "\\.\" prefix are taken as they are.
std::wstring long_path(const std::filesystem::path& path);

// The length of the root of a path in long form: "\\?\C:\" or "\\?\UNC\server\share\" (without
// the last separator when the path ends at the share). npos for any other form.
std::size_t root_length(std::wstring_view long_form);

// `folder` and `name` joined by one backslash (a drive root keeps its own).
std::wstring join(std::wstring_view folder, std::wstring_view name);

// read_regular_file for a path in long form.
std::optional<std::string> read_regular_file_native(const std::wstring& path,
                                                    std::size_t max_bytes);

[[noreturn]] inline void fail(const char* what, const std::filesystem::path& path, DWORD error) {
  throw std::filesystem::filesystem_error(
      what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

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
