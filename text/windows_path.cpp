// Written by hand: Windows path text is compared on Linux too, so no system call may do it.
#include "text/windows_path.h"

namespace tessaroll::text {

namespace {

constexpr bool is_separator(char c) noexcept {
  return c == '\\' || c == '/';
}

constexpr bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

WindowsPathParts split_windows_path(std::string_view path) {
  WindowsPathParts parts;
  std::size_t pos = 0;
  // Two leading separators of either kind open a network path, and extra ones are skipped, so
  // "///srv/sh/x" gives anchor "\\srv\sh\" and names "x".
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // Network path: two separators, the server, a separator, the share.
    pos = 2;
    while (pos < path.size() && is_separator(path[pos])) {
      ++pos;
    }
    parts.anchor.assign(2, '\\');
    // Server then share go into the anchor, each followed by "\" even at the path's end: "\\srv"
    // gives "\\srv\".
    for (int name = 0; name < 2 && pos < path.size(); ++name) {
      const std::size_t end = path.find_first_of("\\/", pos);
      const std::size_t stop = end == std::string_view::npos ? path.size() : end;
      parts.anchor.append(path.substr(pos, stop - pos));
      parts.anchor += '\\';
      pos = stop;
      while (pos < path.size() && is_separator(path[pos])) {
        ++pos;
      }
    }
  } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    // "C:x" is drive-relative with anchor "C:"; pos stays 2, so the name loop skips any separator
    // after it.
    parts.anchor.assign(path.data(), 2);
    pos = 2;
    if (pos < path.size() && is_separator(path[pos])) {
      parts.anchor += '\\';
    }
  } else if (!path.empty() && is_separator(path[0])) {
    parts.anchor.push_back('\\');
  }
  while (pos < path.size()) {
    while (pos < path.size() && is_separator(path[pos])) {
      ++pos;
    }
    const std::size_t end = path.find_first_of("\\/", pos);
    const std::size_t stop = end == std::string_view::npos ? path.size() : end;
    if (stop > pos) {
      parts.names.emplace_back(path.substr(pos, stop - pos));
    }
    pos = stop;
  }
  return parts;
}

std::string normalize_windows_path(std::string_view path) {
  // Only backslash prefixes count; "//?/x" is normalised like any other path.
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
    return std::string(path);
  }
  WindowsPathParts parts = split_windows_path(path);
  if (parts.anchor == "\\\\") {
    parts.anchor = "\\";  // separators only: there is no server to open
  }
  // A ".." directly after an anchor ending in "\" is dropped; after "C:" or no anchor it is kept.
  const bool rooted = !parts.anchor.empty() && parts.anchor.back() == '\\';
  std::vector<std::string_view> kept;
  for (const std::string& name : parts.names) {
    if (name == ".") {
      continue;
    }
    if (name == "..") {
      // For "a\..\..\b" the first ".." pops "a", and the second finds nothing to pop and stays,
      // giving "..\b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (kept.empty() && rooted) {
        continue;
      }
    }
    kept.push_back(name);
  }
  // `kept` views strings in parts.names, which is not moved and outlives it.
  std::string out = std::move(parts.anchor);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) {
      out += '\\';
    }
    out.append(kept[i]);
  }
  // Only a path with no anchor can end empty, as "a\.." does.
  if (out.empty()) {
    out = ".";
  }
  return out;
}

}  // namespace tessaroll::text
