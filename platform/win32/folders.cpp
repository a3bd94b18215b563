/*
 * Lists a folder's entries, tells what kind of entry a path leads to, and creates a chain of
 * missing folders on Windows. Every path first goes through win32::long_path or
 * long_path_for_writing, so the Win32 calls get the "\\?\" form. An entry's kind normally comes
 * from its attributes. A reparse point (a link or junction) is instead opened, and the kind of its
 * target is reported. create_folders walks up to the nearest existing folder, creates the missing
 * ones from the top down, and returns those it made.
 */
#include "platform/folders.h"

#include <algorithm>
#include <vector>

#include "platform/win32/win32.h"

namespace tessaroll::platform {

namespace {

// The directory bit is checked before the device bit, and anything else counts as File; for
// example, FILE_ATTRIBUTE_ARCHIVE alone gives File.
EntryKind kind_from_attributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::Folder;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::File;
}

// What the link or junction at `path` (long form) leads to; no value when it leads nowhere or
// its target cannot be examined.
std::optional<EntryKind> followed_kind(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. Without
  // FILE_FLAG_OPEN_REPARSE_POINT the open follows the link, so `info` describes the target. The
  // wide share mode lets the open succeed on files that others hold open.
  const win32::UniqueHandle target(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!target || !::GetFileInformationByHandle(target.get(), &info)) {
    return std::nullopt;
  }
  // A link to a pipe or a console is Other even when its attributes would read as a file.
  if (::GetFileType(target.get()) != FILE_TYPE_DISK) {
    return EntryKind::Other;
  }
  return kind_from_attributes(info.dwFileAttributes);
}

// What the entry at `path` (long form), whose own entry shows `attributes`, leads to.
std::optional<EntryKind> kind_of(const std::wstring& path, DWORD attributes) {
  // Only reparse points cost an extra open; a plain entry is judged by the attributes the caller
  // already has.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return followed_kind(path);
  }
  return kind_from_attributes(attributes);
}

// Only "." and ".." match; ".x" and "..." do not.
bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A find handle must be closed with FindClose rather than CloseHandle, so UniqueHandle cannot be
// used here.
struct FindCloser {
  HANDLE find = INVALID_HANDLE_VALUE;
  ~FindCloser() {
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
    }
  }
};

// False when the path is missing, its attributes are unreadable, or it leads to a non-folder; a
// link to a folder counts as a folder.
bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && kind_of(path, attributes) == EntryKind::Folder;
}

}  // namespace

// Returns true when every entry was visited or `visit` stopped early. Returns false for an empty
// path, an unopenable folder, or an enumeration error. Entries are passed by bare name, and an
// entry whose link target cannot be examined is passed as Other.
bool list_folder(const Path& folder, const std::function<bool(const FolderEntry&)>& visit) {
  const std::wstring native = win32::long_path(folder);
  // long_path returns an empty string only when it is given an empty path.
  if (native.empty()) {
    return false;
  }
  WIN32_FIND_DATAW data{};
  // FindExInfoBasic leaves out the short 8.3 names, and FIND_FIRST_EX_LARGE_FETCH asks for larger
  // batches per call.
  const FindCloser find{::FindFirstFileExW(win32::join(native, L"*").c_str(), FindExInfoBasic,
                                           &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH)};
  // Any other failure, such as a missing folder, denied access or a path that names a file, gives
  // false.
  if (find.find == INVALID_HANDLE_VALUE) {
    // No entry at all, not even "." and "..", is what an empty drive root lists.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND && is_folder(native);
  }
  do {
    if (is_dot_or_dot_dot(data.cFileName)) {
      continue;
    }
    const EntryKind kind = kind_of(win32::join(native, data.cFileName), data.dwFileAttributes)
                               .value_or(EntryKind::Other);
    // A visitor that answers false ends the listing as a success; FindCloser closes the handle on
    // this return.
    if (!visit(FolderEntry{Path(data.cFileName), kind})) {
      return true;
    }
  } while (::FindNextFileW(find.find, &data));
  // FindNextFileW returns false both at the end and on an error, so only ERROR_NO_MORE_FILES means
  // the whole folder was seen.
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// No value when the path is missing, its attributes are unreadable, or a link's target cannot be
// examined.
std::optional<EntryKind> entry_kind(const Path& path) {
  const std::wstring native = win32::long_path(path);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return kind_of(native, attributes);
}

std::vector<Path> create_folders(const Path& folder) {
  // A path holding a device name or a trailing dot or blank is refused before anything is created.
  std::wstring at = win32::long_path_for_writing(folder, "create folder");
  const std::size_t root = win32::root_length(at);
  // npos means the long form is neither a drive root nor a UNC root, as with "\\.\NUL".
  if (root == std::wstring::npos) {
    win32::fail("create folder", folder, ERROR_BAD_PATHNAME);  // a device, not a folder path
  }
  // Dropping trailing separators makes the first lookup see the folder itself; the root's own
  // backslash is kept. For example, "\\?\C:\a\b\" becomes "\\?\C:\a\b".
  while (at.size() > root && at.back() == L'\\') {
    at.pop_back();
  }
  // Walk up to the nearest folder that exists, then create the missing ones downwards.
  std::vector<std::wstring> missing;
  // The root is never examined or created; reaching it ends the walk.
  while (at.size() > root) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A file or device found on the way up throws NotAFolder with that entry's plain path.
      if (kind_of(at, attributes) != EntryKind::Folder) {
        throw FileError(FileErrorKind::NotAFolder, "create folder", win32::plain_path(at),
                        std::error_code(ERROR_DIRECTORY, std::system_category()));
      }
      break;
    }
    const DWORD error = ::GetLastError();
    // Only "not found" means missing; any other error, such as denied access, is thrown at once.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      win32::fail("create folder", win32::plain_path(at), error);
    }
    missing.push_back(at);
    // Cuts the path back to its parent, and std::max keeps the root's backslash. Example with root
    // 7: "\\?\C:\a\b" has its last backslash at 8 and becomes "\\?\C:\a". That has its last
    // backslash at 6, max(6, 7) is 7, so it becomes "\\?\C:\" and the loop ends.
    at.resize(std::max(at.find_last_of(L'\\'), root));
  }
  std::vector<Path> made;
  // `missing` holds the deepest folder first, so walking it in reverse creates each parent before
  // its child.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::CreateDirectoryW(it->c_str(), nullptr)) {
      // Only folders this call created are listed, top down and in plain form.
      made.push_back(win32::plain_path(*it));
      continue;
    }
    const DWORD error = ::GetLastError();
    // Someone else made it meanwhile: as good as made here.
    if (error == ERROR_ALREADY_EXISTS && is_folder(*it)) {
      continue;
    }
    // Folders already created stay when a later one fails.
    win32::fail("create folder", win32::plain_path(*it), error);
  }
  // Empty when the folder already existed.
  return made;
}

}  // namespace tessaroll::platform
