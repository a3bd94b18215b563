// Environment variables and the user's home folder, read afresh at every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace tessaroll::platform {

// The variable's value as UTF-8 text, for showing; a value that is not valid Unicode has U+FFFD
// in place of each ill-formed piece. A variable that is set but empty counts as not set.
std::optional<std::string> environment_variable(std::string_view name);

// The variable's value as a path, exactly as the system holds it (bytes on Linux, UTF-16 units
// on Windows), so that a folder whose name is not valid Unicode is still the folder it names.
// A variable that is set but empty counts as not set.
std::optional<Path> environment_path(std::string_view name);

// The user's home folder: USERPROFILE on Windows, HOME elsewhere.
std::optional<Path> home_folder();

// Whether this system names folders by drive letters, so that a fallback such as
// "C:\ProgramData" means something.
bool has_drive_letters() noexcept;

}  // namespace tessaroll::platform
