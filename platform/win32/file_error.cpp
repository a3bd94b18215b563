/*
 * Maps Windows error codes to the program's kinds of file error, and turns a failed operation into
 * a thrown FileError. The error carries the kind, the operation's name, the path and the original
 * code in the system category.
 */
#include "platform/win32/win32.h"

namespace tessaroll::platform::win32 {

// Several codes share one kind: ERROR_PATH_NOT_FOUND and ERROR_BAD_NETPATH both give NotFound. Any
// code not listed gives Other.
FileErrorKind file_error_kind(DWORD error) noexcept {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
      return FileErrorKind::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FileErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED:
      return FileErrorKind::InUse;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return FileErrorKind::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return FileErrorKind::DiskFull;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:  // "The file name is too long."
      return FileErrorKind::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:  // "The directory name is invalid."
      return FileErrorKind::InvalidName;
    case ERROR_WRITE_PROTECT:
      return FileErrorKind::ReadOnly;
    default:
      return FileErrorKind::Other;
  }
}

// Always throws, never returns. The DWORD also becomes the error_code's value, so the exact
// Windows code stays beside the coarser kind.
void fail(std::string_view operation, const Path& path, DWORD error) {
  throw FileError(file_error_kind(error), operation, path,
                  std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace tessaroll::platform::win32
