// German texts for file-system failures that the user must hear about.
#pragma once

#include <QString>
#include <system_error>

#include "platform/path.h"

namespace tessaroll {

// A short German reason, e.g. "Zugriff verweigert"; unknown codes give the system's own text.
QString german_reason(const std::error_code& error);

// A path as the user knows it (native separators).
QString display_path(const platform::Path& path);

}  // namespace tessaroll
