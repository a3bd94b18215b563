// German texts for failures of the system that the user must hear about.
#pragma once

#include <QString>
#include <system_error>

#include "platform/file_error.h"
#include "platform/path.h"

namespace tessaroll {

// A short German reason for the failure's kind, e.g. "Zugriff verweigert"; a failure of another
// kind gives the system's own code and text.
QString german_reason(const platform::FileError& error);

// The system's code and text of a failure outside the file system (the random source).
QString german_reason(const std::system_error& error);

// A path as the user knows it (native separators).
QString display_path(const platform::Path& path);

}  // namespace tessaroll
