// The one place where file-system names become UTF-8 text and back.
//
// Linux names are bytes; a name that is not valid UTF-8 is shown with U+FFFD in place of each
// ill-formed piece. Windows names are UTF-16; an unpaired surrogate becomes U+FFFD. Such text
// names the entry for display and export only: the walk itself keeps the native names, so
// these entries are still found and read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaroll::platform {

std::string path_to_utf8(const std::filesystem::path& path);

std::filesystem::path utf8_to_path(std::string_view utf8);

}  // namespace tessaroll::platform
