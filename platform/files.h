// Reading small files and writing files so that no reader ever sees them half-written.
//
// Failures are reported as std::filesystem::filesystem_error, except where a function says
// that it answers "no".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll::platform {

// Whether anything exists at `path` itself: a file, a folder, a device or a link, a dangling
// link included (links are not followed). A missing parent folder means "no". Throws when the
// question cannot be answered (for example, access to a folder above is denied).
bool entry_exists(const std::filesystem::path& path);

// The content of a regular file of at most `max_bytes` bytes (links are followed). No value
// for anything else: a missing or unreadable file, a folder, a FIFO, a device, a larger file.
// Never blocks on a FIFO or a device.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes);

// Creates `target` with `content` unless anything exists there already (a dangling link
// included), in which case it answers false and writes nothing. The content is written to a
// temporary file in the same folder first and then moved into place with an operation that
// never replaces, so the file is never seen half-written and a file that another process
// created at the same moment stays as it is. The parent folder must exist.
bool create_new_file(const std::filesystem::path& target, std::string_view content);

// Makes the names in `folder` durable: what was created, renamed or removed in it survives a
// power loss once this returns. Nothing a reader could see depends on it, so failures are
// ignored.
void sync_folder(const std::filesystem::path& folder);

// Replaces `target` (or creates it) with `content` in one step: temporary file in the same
// folder, flushed to disk, then renamed over the target. On failure `target` is unchanged and
// no temporary file is left behind.
void replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace tessaroll::platform
