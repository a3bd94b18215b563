// A depth-first walk over a folder tree that reports, for each folder, the first file entry
// whose name a matcher accepts.
//
// Rules: each folder is handled before its subfolders, and subfolders are taken in the order
// in which the file system lists them. An entry that is a folder, or a link that leads to a
// folder, is a subfolder; every other entry is a file entry. A subfolder that is a symbolic
// link is not entered; a junction is. The root is entered even when it is a link. A folder
// that cannot be listed, or whose listing fails midway, is skipped with its whole subtree. A
// folder that is already on the current path (same file identity) is not entered again, so
// junction and bind-mount loops end. On Linux depth is bounded only by memory, never by path
// length: the walk opens each folder relative to its parent. On Windows the walk names each
// folder by its full path in the "\\?\" form, which the system limits to 32,767 UTF-16 units; a
// folder whose path would be longer cannot be listed and is skipped like any folder that cannot
// be listed, with its subtree.
// The tree may change during the walk: a folder that is moved or removed meanwhile may or may
// not be seen, but every folder that stays where it was is still reached.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace tessaroll::platform {

// The file entry that the matcher accepted in one folder; valid during the callback only.
class MatchedFile {
 public:
  virtual ~MatchedFile() = default;

  // Names of the folders from the root (exclusive) down to the folder that holds the file.
  virtual std::span<const std::string> folders() const = 0;

  // The file's own name as the file system spells it.
  virtual std::string_view name() const = 0;

  // The file's content, by the rules of read_regular_file, in a buffer that the walk keeps for
  // every file it reads: valid during the callback only, so that no file costs an allocation.
  virtual std::optional<std::string_view> read_view(std::size_t max_bytes) const = 0;

  // The same as a string of its own.
  std::optional<std::string> read(std::size_t max_bytes) const {
    const std::optional<std::string_view> content = read_view(max_bytes);
    return content ? std::optional<std::string>(std::in_place, *content) : std::nullopt;
  }
};

// The matcher is a plain test of a name, asked in listing order until it first accepts one. It
// sees the name as the file system stores it: UTF-8 on Windows, any bytes but "/" and NUL on
// Linux, so a test for a UTF-8 text must reject ill-formed input (as case folding does, which
// turns it into U+FFFD). It is asked about file entries, and may be asked about a link that
// then turns out to lead to a folder: only where it accepts a link does the walk look where
// the link leads. The names that MatchedFile reports are UTF-8 text (see path_text.h).
// on_match runs after the folder's listing has completed. A root that does not exist, cannot
// be examined or is no folder yields nothing.
void walk_folders(const Path& root, const std::function<bool(std::string_view name)>& matcher,
                  const std::function<void(const MatchedFile&)>& on_match);

// The same walk with the matcher text::folds_to_ascii(name, folded_name), where `folded_name` is
// a case-folded ASCII text. On Windows it compares the UTF-16 names as listed, with the same
// answers, without turning each name into UTF-8 first.
void walk_folders(const Path& root, std::string_view folded_name,
                  const std::function<void(const MatchedFile&)>& on_match);

}  // namespace tessaroll::platform
