// What the walk makes of one entry of a folder listing, from the find data alone.
#pragma once

#include <cstdint>

namespace tessaroll::platform::win32 {

enum class FindEntryKind {
  File,          // a file entry, also a link to a file
  Folder,        // entered: a plain folder or a junction
  LinkToFolder,  // a subfolder that is a link, not entered
};

// `attributes` and `reparse_tag` are dwFileAttributes and dwReserved0 of WIN32_FIND_DATAW; the
// tag counts only when FILE_ATTRIBUTE_REPARSE_POINT is set.
//
// A folder with a reparse point is entered when it is a junction (IO_REPARSE_TAG_MOUNT_POINT) or
// when its tag marks no link at all (no name surrogate: cloud placeholders, deduplication and the
// like are the folder itself). A symbolic link and every other link kind are not entered. Tag 0
// is no valid tag; Wine reports a Linux symbolic link that way, so it counts as a link as well.
FindEntryKind classify_find_entry(std::uint32_t attributes, std::uint32_t reparse_tag) noexcept;

}  // namespace tessaroll::platform::win32
