// The path type of the program, and the few operations on paths that the code above the
// platform layer needs.
//
// A path holds a name as the operating system gives it: bytes on Linux, UTF-16 on Windows.
// Names that come in as text (UTF-8) are converted in one place, path_text.h.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessaroll::platform {

// An alias rather than a class of its own: the platform implementations and the tests work with
// std::filesystem::path directly, and a wrapper would only add conversions. Code above the
// platform layer names it Path and uses the functions below, never the std::filesystem API.
using Path = std::filesystem::path;

// `folder` followed by `name`, which is UTF-8 text and may hold several names separated by "/".
Path join(const Path& folder, std::string_view name);

// The entry `name` of `folder`, with the name as the file system gave it (see folders.h).
Path child(const Path& folder, const Path& name);

// The folder that holds `path`: the path without its last name (empty for a single name).
Path parent(const Path& path);

// The last name of `path`.
Path file_name(const Path& path);

}  // namespace tessaroll::platform
