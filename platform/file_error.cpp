#include "platform/file_error.h"

#include <utility>

#include "platform/path_text.h"

namespace tessaroll::platform {

FileError::FileError(FileErrorKind kind, std::string_view operation, Path path,
                     std::error_code code, bool target_changed)
    : std::system_error(code, std::string(operation) + " " + path_to_utf8(path)),
      kind_(kind),
      operation_(operation),
      path_(std::move(path)),
      target_changed_(target_changed) {}

}  // namespace tessaroll::platform
