/*
 * Maps errno values to the portable FileErrorKind and throws FileError with the errno in the
 * generic category, so the system's own code stays available for the text.
 */
#include <cerrno>

#include "platform/posix/fd.h"

namespace tessaroll::platform {

FileErrorKind file_error_kind(int error) noexcept {
  switch (error) {
    case ENOENT:
    // ENOTDIR means a name on the way is no folder, so nothing can be found there.
    case ENOTDIR:
      return FileErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return FileErrorKind::AccessDenied;
    case ETXTBSY:
    case EBUSY:
      return FileErrorKind::InUse;
    case EEXIST:
    case ENOTEMPTY:
    // EISDIR counts as Exists: a folder stands where a file is needed.
    case EISDIR:
      return FileErrorKind::Exists;
    case ENOSPC:
    case EDQUOT:
      return FileErrorKind::DiskFull;
    case ENAMETOOLONG:
      return FileErrorKind::NameTooLong;
    case EINVAL:  // what a file system says to a name it cannot hold (FAT, NTFS)
    case EILSEQ:
      return FileErrorKind::InvalidName;
    case EROFS:
      return FileErrorKind::ReadOnly;
    default:
      return FileErrorKind::Other;
  }
}

void fail(std::string_view operation, const Path& path, int error) {
  throw FileError(file_error_kind(error), operation, path,
                  std::error_code(error, std::generic_category()));
}

}  // namespace tessaroll::platform
