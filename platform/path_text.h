// The one place where file-system names become UTF-8 text and back.
//
// Linux names are bytes; a name that is not valid UTF-8 is shown with U+FFFD in place of each
// ill-formed piece. Windows names are UTF-16; an unpaired surrogate becomes U+FFFD. Such text
// names the entry for display and export only: the walk itself keeps the native names, so
// these entries are still found and read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"

namespace tessaroll::platform {

std::string path_to_utf8(const Path& path);

Path utf8_to_path(std::string_view utf8);

// A path from UTF-16 text such as a picker gives: on Windows unit for unit, so that a name with
// an unpaired surrogate stays the name it was; elsewhere by way of UTF-8.
Path utf16_to_path(std::u16string_view utf16);

// The names that `path` writes after its root (drive, share or "/"), each as path_to_utf8
// gives it; empty names from doubled separators are left out.
std::vector<std::string> path_names_to_utf8(const Path& path);

}  // namespace tessaroll::platform
