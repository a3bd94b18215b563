/*
 * Converts text and paths between UTF-8 and Windows wide strings, and prepares paths for the Win32
 * file functions. long_path makes a path absolute behind the "\\?\" or "\\?\UNC\" prefix.
 * long_path_for_writing first refuses names that Windows would reinterpret. plain_path removes the
 * prefix again, root_length measures the root where folder creation stops, and join adds one
 * separator. The portable path functions at the end are thin wrappers over these.
 */
#include "platform/path_text.h"

#include <algorithm>

#include "platform/win32/win32.h"
#include "text/utf8.h"
#include "text/windows_path.h"

namespace tessaroll::platform {

namespace win32 {

// ASCII bytes map one to one onto UTF-16 units, so a widening copy skips the decoder.
std::wstring to_wide(std::string_view utf8) {
  if (text::is_ascii(utf8)) {
    return std::wstring(utf8.begin(), utf8.end());
  }
  const std::u16string units = text::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

// Builds the ASCII result as it goes. At the first unit of 0x80 or more, the partial result is
// dropped and the whole view goes through the full converter.
std::string to_utf8(std::wstring_view wide) {
  std::string ascii;
  ascii.reserve(wide.size());
  for (const wchar_t unit : wide) {
    if (unit >= 0x80) {
      return text::utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
    }
    ascii += static_cast<char>(unit);
  }
  return ascii;
}

std::wstring long_path(const Path& path) {
  const std::wstring& given = path.native();
  // Prefixed paths are kept unchanged, and an empty path is returned empty, which list_folder
  // treats as failure.
  if (given.starts_with(LR"(\\?\)") || given.starts_with(LR"(\\.\)") || given.empty()) {
    return given;
  }
  std::wstring full(given.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      return given;  // the file functions will report what is wrong with it
    }
    // On success n excludes the NUL, so it is below the buffer size. When the buffer is too small,
    // n is the size needed including the NUL. Example: for a 300-character full path in a 270-wide
    // buffer, the first call returns 301, and the second call, with 301, returns 300.
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // n counts the terminating NUL here
  }
  // GetFullPathNameW turns a bare device name into "\\.\" form, and adding a prefix would change
  // its meaning.
  if (full.starts_with(LR"(\\.\)") || full.starts_with(LR"(\\?\)")) {
    return full;  // a device name such as NUL
  }
  // "\\srv\share\x" becomes "\\?\UNC\srv\share\x": the two leading backslashes give way to the UNC
  // prefix.
  if (full.starts_with(LR"(\\)")) {
    return LR"(\\?\UNC\)" + full.substr(2);
  }
  return LR"(\\?\)" + full;
}

namespace {

// Whether `text` is `upper` in any letter case (ASCII letters only, as the device names are).
bool equals_in_any_case(std::wstring_view text, std::wstring_view upper) noexcept {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](wchar_t a, wchar_t b) {
           // Only `text` is folded to upper case, so `upper` must already be upper case; non-ASCII
           // letters never match.
           return (a >= L'a' && a <= L'z' ? static_cast<wchar_t>(a - L'a' + L'A') : a) == b;
         });
}

}  // namespace

bool is_reinterpreted_name(std::wstring_view name) noexcept {
  // "." and ".." are path steps, not names that the system reinterprets.
  if (name.empty() || name == L"." || name == L"..") {
    return false;
  }
  if (name.back() == L'.' || name.back() == L' ') {
    return true;
  }
  // A device name counts up to the first dot, and blanks before that dot are dropped.
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') {
    base.remove_suffix(1);
  }
  for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (equals_in_any_case(base, device)) {
      return true;
    }
  }
  // COM and LPT count only with exactly one following character, so "COM10", with five characters,
  // is refused here.
  if (base.size() != 4 || !(equals_in_any_case(base.substr(0, 3), L"COM") ||
                            equals_in_any_case(base.substr(0, 3), L"LPT"))) {
    return false;
  }
  const wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

std::wstring long_path_for_writing(const Path& path, std::string_view operation) {
  const std::wstring& given = path.native();
  // Both "\" and "/" separate names. `pos` runs up to the size inclusive, so the last name is
  // checked too; empty names pass. In "C:\dir\nul.txt", the name "nul.txt" throws.
  if (!given.starts_with(LR"(\\?\)")) {
    std::size_t pos = 0;
    while (pos <= given.size()) {
      const std::size_t end = std::min(given.find_first_of(L"\\/", pos), given.size());
      if (is_reinterpreted_name(std::wstring_view(given).substr(pos, end - pos))) {
        throw FileError(FileErrorKind::InvalidName, operation, path,
                        std::error_code(ERROR_INVALID_NAME, std::system_category()));
      }
      pos = end + 1;
    }
  }
  return long_path(path);
}

Path plain_path(std::wstring_view long_form) {
  // 8 is the length of "\\?\UNC\", and the "\\" of the plain UNC form is put back.
  if (long_form.starts_with(LR"(\\?\UNC\)")) {
    return Path(LR"(\\)" + std::wstring(long_form.substr(8)));
  }
  if (long_form.starts_with(LR"(\\?\)")) {
    // A path without either prefix, such as "\\.\NUL", is returned unchanged.
    return Path(long_form.substr(4));
  }
  return Path(long_form);
}

std::size_t root_length(std::wstring_view long_form) {
  constexpr std::wstring_view DRIVE = LR"(\\?\)";
  constexpr std::wstring_view UNC = LR"(\\?\UNC\)";
  // "\\?\UNC\srv\share\a" gives the length of "\\?\UNC\srv\share\". "\\?\UNC\srv\share" gives the
  // whole length. "\\?\UNC\srv" gives npos.
  if (long_form.starts_with(UNC)) {
    // Server and share: the two names after the prefix.
    std::size_t end = long_form.find(L'\\', UNC.size());
    if (end == std::wstring_view::npos) {
      return std::wstring_view::npos;
    }
    end = long_form.find(L'\\', end + 1);
    return end == std::wstring_view::npos ? long_form.size() : end + 1;
  }
  // The drive letter itself is not checked; "\\?\C:\..." gives 7.
  if (long_form.starts_with(DRIVE) && long_form.size() >= DRIVE.size() + 3 &&
      long_form[DRIVE.size() + 1] == L':' && long_form[DRIVE.size() + 2] == L'\\') {
    return DRIVE.size() + 3;
  }
  return std::wstring_view::npos;
}

std::wstring join(std::wstring_view folder, std::wstring_view name) {
  std::wstring joined(folder);
  // An empty folder gives the bare name, and "\\?\C:\" keeps its single backslash.
  if (!joined.empty() && joined.back() != L'\\') {
    joined += L'\\';
  }
  joined += name;
  return joined;
}

}  // namespace win32

std::string path_to_utf8(const Path& path) {
  return win32::to_utf8(path.native());
}

Path utf8_to_path(std::string_view utf8) {
  return Path(win32::to_wide(utf8));
}

Path utf16_to_path(std::u16string_view utf16) {
  return Path(std::wstring(utf16.begin(), utf16.end()));
}

std::vector<std::string> path_names_to_utf8(const Path& path) {
  return text::split_windows_path(path_to_utf8(path)).names;
}

}  // namespace tessaroll::platform
