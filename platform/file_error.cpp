/*
 * Builds FileError, a std::system_error whose message is the operation, a space and the path as
 * UTF-8, and copies one with another target state.
 */
#include "platform/file_error.h"

#include <utility>

#include "platform/path_text.h"

namespace tessaroll::platform {

FileError::FileError(FileErrorKind kind, std::string_view operation, Path path,
                     std::error_code code, TargetState target)
    : std::system_error(code, std::string(operation) + " " + path_to_utf8(path)),
      kind_(kind),
      operation_(operation),
      path_(std::move(path)),
      target_(target) {}

FileError FileError::with_target(TargetState target) const {
  // Goes through the constructor again, so the kept operation, path and code rebuild the same
  // message.
  return FileError(kind_, operation_, path_, code(), target);
}

}  // namespace tessaroll::platform
