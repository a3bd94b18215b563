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

// Writes `content` into `file` at its current position; ERROR_SUCCESS or the error.
DWORD write_content(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    content.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

// Removes a temporary file that did not take its target's place. Where it cannot be removed,
// its content goes, so that no copy of what was to be saved stays behind.
void discard_temporary(const std::wstring& temporary) {
  if (!::DeleteFileW(temporary.c_str())) {
    const win32::UniqueHandle emptied(::CreateFileW(temporary.c_str(), GENERIC_WRITE, SHARE_ALL,
                                                    nullptr, TRUNCATE_EXISTING,
                                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  }
}

// Writes `content` to a new temporary file in `folder` (long form), flushed to disk, and
// returns its path; with `kept` it gets those access rules before any content goes in.
// Nothing is left behind when this throws; errors name `shown`, the caller's path. With
// `refused`, a folder that takes no new file ("access denied") is answered there and with an
// empty path instead of a throw.
std::wstring write_temporary(const std::wstring& folder, std::string_view content,
                             const fs::path& shown, const KeptDacl* kept = nullptr,
                             DWORD* refused = nullptr) {
  const std::string name = temporary_file_name();
  const std::wstring temporary = win32::join(folder, std::wstring(name.begin(), name.end()));
  win32::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (refused != nullptr && error == ERROR_ACCESS_DENIED) {
      *refused = error;
      return {};
    }
    win32::fail("write", shown, error);
  }
  DWORD error = kept != nullptr ? kept->apply(file.get()) : ERROR_SUCCESS;
  if (error == ERROR_SUCCESS) {
    error = write_content(file.get(), content);
  }
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS && !::CloseHandle(file.release())) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    file.reset();
    discard_temporary(temporary);
    win32::fail("write", shown, error);
  }
  return temporary;
}

// Writes `content` into the open `file` itself, as a plain write does: cut to nothing, written,
// flushed. A failure may leave the file cut short; the error says so.
void write_in_place(HANDLE file, std::string_view content, const fs::path& shown) {
  DWORD error = ERROR_SUCCESS;
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS) {
    error = write_content(file, content);
  }
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file)) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    throw FileError(win32::file_error_kind(error), "write", shown,
                    std::error_code(static_cast<int>(error), std::system_category()),
                    TargetState::CutShort);
  }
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

// Runs `attempt`, which answers ERROR_SUCCESS or the error, again while the file seems to be
// held by another program for a moment (see held_file_retry_delay); the last answer.
template <typename Attempt>
DWORD retry_while_held(bool access_denied_too, Attempt attempt) {
  DWORD waited = 0;
  for (;;) {
    const DWORD error = attempt();
    const std::optional<DWORD> delay =
        win32::held_file_retry_delay(error, waited, access_denied_too);
    if (!delay) {
      return error;
    }
    ::Sleep(*delay);
    waited += *delay;
  }
}

DWORD move_file(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return retry_while_held(true, [&] {
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? ERROR_SUCCESS : ::GetLastError();
  });
}

// How the system answers a request to delete `path`: ERROR_SUCCESS where its access rules and
// the folder's let the name go, ERROR_ACCESS_DENIED where they do not, ERROR_SHARING_VIOLATION
// where another program holds the file without sharing its deletion.
DWORD deletion_answer(const std::wstring& path) {
  const win32::UniqueHandle probe(
      ::CreateFileW(path.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return probe ? ERROR_SUCCESS : ::GetLastError();
}

// Windows answers a move over a file that another program holds open with "access denied";
// the user is better served by "in use" when that is the cause.
DWORD move_error(DWORD error, const std::wstring& target) {
  return error == ERROR_ACCESS_DENIED && deletion_answer(target) == ERROR_SHARING_VIOLATION
             ? ERROR_SHARING_VIOLATION
             : error;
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

std::optional<DWORD> held_file_retry_delay(DWORD error, DWORD waited_ms,
                                           bool access_denied_too) noexcept {
  const bool held =
      error == ERROR_SHARING_VIOLATION || (access_denied_too && error == ERROR_ACCESS_DENIED);
  if (!held || waited_ms >= HELD_FILE_WAIT_MS) {
    return std::nullopt;
  }
  // 10 ms first, then doubling up to a quarter of a second: a short hold costs little, a
  // longer one is not hammered.
  const DWORD delay = waited_ms == 0 ? 10 : std::min<DWORD>(waited_ms, 250);
  return std::min(delay, HELD_FILE_WAIT_MS - waited_ms);
}

namespace {

// The content of the regular file open at `file` whose size is `size`, into `buffer`.
std::optional<std::string_view> read_opened(HANDLE file, std::uint64_t size, std::size_t max_bytes,
                                            std::string& buffer) {
  if (size > max_bytes) {
    return std::nullopt;
  }
  return read_bounded_into(buffer, size, max_bytes,
                           [file](char* data, std::size_t capacity) -> std::optional<std::size_t> {
                             const auto chunk =
                                 static_cast<DWORD>(std::min<std::size_t>(capacity, 1U << 30));
                             DWORD n = 0;
                             if (!::ReadFile(file, data, chunk, &n, nullptr)) {
                               return std::nullopt;
                             }
                             return n;
                           });
}

std::uint64_t file_size(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace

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
  std::string content;
  const std::optional<std::string_view> read =
      read_opened(file.get(), file_size(opened), max_bytes, content);
  if (!read) {
    return std::nullopt;
  }
  content.resize(read->size());
  return content;
}

std::optional<std::string_view> read_listed_file(const std::wstring& path,
                                                 std::uint32_t listed_attributes,
                                                 std::size_t max_bytes, std::string& buffer) {
  if ((listed_attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  // A file that the listing shows without a reparse point is a file of the listed disk folder:
  // it is opened as it stands, and should a link have taken its place since, the link itself is
  // opened, not followed to a device. Only a link is followed, and what it leads to must then
  // prove to be a file on a disk. A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS.
  // The size comes from GetFileSizeEx: GetFileInformationByHandle also asks for the volume's
  // serial number, which costs Wine a round trip to its mount manager for each file.
  const bool link = (listed_attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const UniqueHandle file(::CreateFileW(
      path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN | (link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  LARGE_INTEGER size{};
  if (!file || (link && ::GetFileType(file.get()) != FILE_TYPE_DISK) ||
      !::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return read_opened(file.get(), static_cast<std::uint64_t>(size.QuadPart), max_bytes, buffer);
}

}  // namespace win32

bool entry_exists(const fs::path& path) {
  return exists_native(win32::long_path_for_writing(path, "examine"), path);
}

std::optional<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  return win32::read_regular_file_native(win32::long_path(path), max_bytes);
}

bool create_new_file(const fs::path& target, std::string_view content) {
  const std::wstring native = win32::long_path_for_writing(target, "write");
  if (exists_native(native, target)) {
    return false;
  }
  const std::wstring temporary = write_temporary(folder_of(native), content, target);
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces anything that is there.
  const DWORD error = move_file(temporary, native, MOVEFILE_WRITE_THROUGH);
  if (error == ERROR_SUCCESS) {
    return true;
  }
  discard_temporary(temporary);
  // Whatever made the move fail: when something stands there now, someone else was first.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
      exists_native(native, target)) {
    return false;
  }
  win32::fail("move into place", target, error);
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
  // The file that the name leads to is replaced, not a link on the way to it. A hard link is
  // split: the move gives this name a new file, other names keep the old one.
  const std::wstring destination = link_destination(win32::long_path_for_writing(target, "write"));
  std::optional<KeptDacl> kept;
  win32::UniqueHandle existing;
  const DWORD attributes = ::GetFileAttributesW(destination.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      win32::fail("write", target, ERROR_ALREADY_EXISTS);
    }
    // Refused where a plain write would be refused: a read-only file, one that the access
    // rules close, one that another program holds without sharing. The move alone would
    // replace a read-only file.
    const DWORD error = retry_while_held(false, [&] {
      existing.reset(::CreateFileW(destination.c_str(), GENERIC_WRITE | READ_CONTROL, SHARE_ALL,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
      return existing ? ERROR_SUCCESS : ::GetLastError();
    });
    if (existing) {
      if (::GetFileType(existing.get()) != FILE_TYPE_DISK) {
        // A device or a pipe: a plain write would go into it, a move would put a file in its
        // place. Nothing is written.
        throw FileError(FileErrorKind::NotAFile, "write", target,
                        std::error_code(ERROR_NOT_SUPPORTED, std::system_category()));
      }
      kept.emplace(existing.get());
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      win32::fail("write", target, error);
    }
  }
  try {
    // Where the name may not go (the folder's rules or the file's refuse its deletion) no
    // temporary file could take its place: the file itself is written, as a plain write would,
    // and no copy of the content is put beside it. A program that holds the file is no such
    // refusal: the replacement waits for it, or says that the file is in use.
    if (existing && deletion_answer(destination) == ERROR_ACCESS_DENIED) {
      write_in_place(existing.get(), content, target);
      return;
    }
    // The same where the folder takes no new file but the file itself may be written.
    DWORD refused = ERROR_SUCCESS;
    const std::wstring temporary =
        write_temporary(folder_of(destination), content, target, kept ? &*kept : nullptr,
                        existing ? &refused : nullptr);
    if (refused != ERROR_SUCCESS) {
      write_in_place(existing.get(), content, target);
      return;
    }
    existing.reset();
    if (const DWORD error =
            move_file(temporary, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error != ERROR_SUCCESS) {
      discard_temporary(temporary);
      win32::fail("move into place", target, move_error(error, destination));
    }
  } catch (const FileError& error) {
    if (error.target_changed()) {
      throw;
    }
    throw error.with_target(kept ? TargetState::Unchanged : TargetState::Absent);
  }
}

}  // namespace tessaroll::platform
