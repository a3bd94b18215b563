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
#include <cstdint>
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

// Whether Windows would take `name`, one name of a path, for something else than it says: a
// reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, also
// with the superscript digits 1, 2 and 3), in any letter case and also with an extension or
// blanks before it ("nul.txt", "CON .log"), opens the device; a trailing dot or blank is
// dropped ("data." names "data"). "." and ".." are neither.
bool is_reinterpreted_name(std::wstring_view name) noexcept;

// long_path for a path that is to be created or written. Such a path reaches the system in
// long form only when every name in it means itself: a path with a name that Windows would
// reinterpret (see is_reinterpreted_name) is refused with FileErrorKind::InvalidName, so that
// no device is opened and no file or folder is made under another name than the one asked for.
// A path given in "\\?\" form is taken as it is: there every name means itself.
std::wstring long_path_for_writing(const Path& path, std::string_view operation);

// A path in long form as the user writes it, without the "\\?\" or "\\?\UNC\" prefix.
Path plain_path(std::wstring_view long_form);

// The length of the root of a path in long form: "\\?\C:\" or "\\?\UNC\server\share\" (without
// the last separator when the path ends at the share). npos for any other form.
std::size_t root_length(std::wstring_view long_form);

// `folder` and `name` joined by one backslash (a drive root keeps its own).
std::wstring join(std::wstring_view folder, std::wstring_view name);

// A virus scanner or an indexer opens a file that was just written, or one that is about to be
// replaced, and holds it for a moment; a move or an open then fails with a sharing violation,
// and a move also with "access denied". Such a step is tried again after a short wait, up to
// HELD_FILE_WAIT_MS in all: the delay before the next try after `waited_ms` of waiting, or no
// value to give up with `error`. "Access denied" counts only where `access_denied_too` says so
// (a move), since opening a read-only file fails with it for good.
inline constexpr DWORD HELD_FILE_WAIT_MS = 1000;
std::optional<DWORD> held_file_retry_delay(DWORD error, DWORD waited_ms,
                                           bool access_denied_too) noexcept;

// read_regular_file for a path in long form.
std::optional<std::string> read_regular_file_native(const std::wstring& path,
                                                    std::size_t max_bytes);

// read_regular_file for a file entry of a folder listing, by its path in long form, with the
// attributes that the listing gave it, into `buffer` (see read_bounded_into). Asks the system
// less than read_regular_file_native: the listing has said what the entry is.
std::optional<std::string_view> read_listed_file(const std::wstring& path,
                                                 std::uint32_t listed_attributes,
                                                 std::size_t max_bytes, std::string& buffer);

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
