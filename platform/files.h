// Reading small files and writing files so that no reader ever sees them half-written.
//
// Failures are reported as FileError, except where a function says that it answers "no"; the
// random source that names the temporary files reports its own failure as std::system_error.
// On Windows, entry_exists, create_new_file and replace_file refuse a path with a name that the
// system would take for a device or shorten ("CON", "nul.txt", "data.") with
// FileErrorKind::InvalidName, rather than open the device or act on another name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/path.h"

namespace tessaroll::platform {

// Whether anything exists at `path` itself: a file, a folder, a device or a link, a dangling
// link included (links are not followed). A missing parent folder means "no". Throws when the
// question cannot be answered (for example, access to a folder above is denied).
bool entry_exists(const Path& path);

// The content of a regular file of at most `max_bytes` bytes (links are followed). No value
// for anything else: a missing or unreadable file, a folder, a FIFO, a device, a larger file.
// Never blocks on a FIFO or a device.
std::optional<std::string> read_regular_file(const Path& path, std::size_t max_bytes);

// Creates `target` with `content` unless anything exists there already (a dangling link
// included), in which case it answers false and writes nothing. The content is written to a
// temporary file in the same folder first and then moved into place with an operation that
// never replaces, so the file is never seen half-written and a file that another process
// created at the same moment stays as it is. The parent folder must exist.
bool create_new_file(const Path& target, std::string_view content);

// Makes the names in `folder` durable: what was created, renamed or removed in it survives a
// power loss once this returns. Nothing a reader could see depends on it, so failures are
// ignored.
void sync_folder(const Path& folder);

// Replaces the file that `target` leads to (or creates it) with `content` in one step:
// temporary file in the same folder, flushed to disk, then renamed over it. On failure it is
// unchanged and no temporary file is left behind.
//
// As with Qt's QSaveFile, symbolic links are followed to the file they lead to and stay links,
// and a hard link is split (the name gets the new file). Links are followed by the system, as a
// plain open follows them: a link that it would not follow (another user's link in a shared
// sticky folder, where fs.protected_symlinks is on) is refused with its answer. The new file
// keeps the permission bits of the old one (on Windows: an access list set for that file alone)
// and belongs to the user who saves. Where a plain write would be refused (a read-only file, a
// read-only medium, a running program, on Windows a file that another program holds), nothing
// is replaced and the refusal is thrown. A folder at the target is refused with
// FileErrorKind::Exists, anything else that is not a regular file (a device, a FIFO, a socket)
// with FileErrorKind::NotAFile; both stay as they are.
//
// Where the new file cannot be put beside the old one but the old one may be written (a folder
// without write access, a file that is a mount point of its own, on Linux a sticky folder that
// keeps another user's file, a folder with the append-only attribute, on Windows a folder whose
// rules refuse to let the name go), the content is written into the file itself, as QSaveFile
// does then: the file keeps its owner, permissions and hard links, but a failure while writing
// can leave it cut short (empty, or with only the first part of the new content). "May be
// written" is what the system answers to a plain write's open, O_CREAT included, so that
// fs.protected_regular refuses another user's file in a shared sticky folder here as there. In a
// folder that lets no name be renamed or removed (append-only), no temporary file is made: a new
// file is created under its name directly. A file held open by another program is never a reason
// to write directly: it is refused as in use. Every failure says in FileError::target() what it
// left at the name: the file as it was, nothing (where nothing was there), or a file written
// directly that may be incomplete (target_changed()).
void replace_file(const Path& target, std::string_view content);

}  // namespace tessaroll::platform
