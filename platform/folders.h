// Folders: what one folder holds, what a path leads to, and creating a folder with its parents.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/file_error.h"
#include "platform/path.h"

namespace tessaroll::platform {

// What an entry leads to, links and junctions followed: a folder, a regular file, or anything
// else (a device, a FIFO, a socket, a dangling link, or an entry that cannot be examined).
enum class EntryKind { Folder, File, Other };

struct FolderEntry {
  Path name;  // the entry's own name, as the file system spells it
  EntryKind kind;
};

// Calls `visit` for each entry of `folder` ("." and ".." left out) in the order in which the
// file system lists them, until `visit` answers false. Answers false when `folder` is missing,
// is no folder, cannot be listed, or its listing fails midway (the entries met before the
// failure have been visited); true when the listing ran to its end or `visit` stopped it.
bool list_folder(const Path& folder, const std::function<bool(const FolderEntry&)>& visit);

// What `path` leads to, links followed; no value when nothing is there.
std::optional<EntryKind> entry_kind(const Path& path);

// Creates `folder` and every missing folder above it, and gives the folders it made, outermost
// first (a caller that needs them durable syncs their parents). Folders that exist already, also
// through a link, are left alone. Throws FileError when a folder cannot be created, with the kind
// NotAFolder when something else stands where a folder is needed, and on Windows InvalidName
// for a name that the system would take for a device or shorten (see files.h).
std::vector<Path> create_folders(const Path& folder);

}  // namespace tessaroll::platform
