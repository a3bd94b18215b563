// How the platform layer reports a failure of the file system: a small portable kind, the
// operation and the path. The kind is decided inside the platform layer from the system's own
// error code, so it is the same on every system and with every standard library.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/path.h"

namespace tessaroll::platform {

enum class FileErrorKind {
  NotFound,      // the file, or a folder on its path, does not exist
  AccessDenied,  // the system refuses the access
  InUse,         // another program holds the file
  Exists,        // something stands where the operation needs the place to be free
  NotAFolder,    // something other than a folder stands where a folder is needed
  DiskFull,      // no space, or the quota is used up
  NameTooLong,   // a name or the whole path is too long
  InvalidName,   // a name that the file system does not accept
  ReadOnly,      // a write-protected medium or a file system mounted read-only
  NotAFile,      // a device, a FIFO or a socket stands where a file is to be written
  NoNewFiles,    // the folder exists but takes no new file (a system folder such as /proc)
  Other,
};

// What a failed save (see replace_file) left at the name it was to write.
enum class TargetState {
  Unchanged,  // whatever stood there is as it was (also where the failure says nothing of it)
  Absent,     // nothing stood there, and nothing was made there
  CutShort,   // the existing file was written directly and may now be incomplete
  MadeShort,  // a new file was written directly, could not be removed and may be incomplete
};

// Derived from std::system_error: code() is the system's own code (errno, or the Win32 error
// code in the system category), kept for the text of an Other failure.
class FileError : public std::system_error {
 public:
  FileError(FileErrorKind kind, std::string_view operation, Path path, std::error_code code,
            TargetState target = TargetState::Unchanged);

  // The same failure, saying what it left at the target.
  FileError with_target(TargetState target) const;

  FileErrorKind kind() const noexcept { return kind_; }
  // What the failure left at the target; Unchanged unless the operation says otherwise.
  TargetState target() const noexcept { return target_; }
  // Whether the failure came while the file itself was being written (where no new file could
  // be put beside it, see replace_file): it may then be incomplete. Otherwise the file that the
  // operation concerned is as it was, or there is none.
  bool target_changed() const noexcept {
    return target_ == TargetState::CutShort || target_ == TargetState::MadeShort;
  }
  // What was being done, in words that are the same on every system ("create folder",
  // "write", "move into place", ...).
  const std::string& operation() const noexcept { return operation_; }
  // The path that the operation concerned; empty when there is none.
  const Path& path() const noexcept { return path_; }

 private:
  FileErrorKind kind_;
  std::string operation_;
  Path path_;
  TargetState target_;
};

}  // namespace tessaroll::platform
