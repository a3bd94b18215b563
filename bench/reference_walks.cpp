/*
 * Counts folders and case-insensitive matches of the ID name, depth first, without following
 * links: O_NOFOLLOW refuses a link as the opened path, and only DT_DIR entries are entered.
 * plain_folder lists a whole folder with readdir before opening its subfolders relative to it.
 * RawWalk reuses one 64 KiB getdents64 buffer for all folders and keeps pending subfolder names in
 * one string shared down the path.
 */
#include "bench/reference_walks.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr char ID_NAME[] = "installation-id.txt";

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Owns fd. On success fdopendir takes it and closedir releases it; on failure it is closed here.
void plain_folder(int fd, WalkCount& count) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  ++count.folders;
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_dot_or_dot_dot(entry->d_name)) {
      continue;
    }
    if (entry->d_type == DT_DIR) {
      subfolders.emplace_back(entry->d_name);
    } else if (::strcasecmp(entry->d_name, ID_NAME) == 0) {
      ++count.matches;
    }
  }
  for (const std::string& name : subfolders) {
    const int child = ::openat(::dirfd(dir), name.c_str(), FOLDER_FLAGS);
    if (child >= 0) {
      plain_folder(child, count);
    }
  }
  ::closedir(dir);
}

constexpr std::size_t RAW_BUFFER_BYTES = 64 * 1024;

struct RawWalk {
  std::unique_ptr<char[]> buffer{new char[RAW_BUFFER_BYTES]};
  std::string names;  // subfolder names of the folders on the path, NUL-terminated
  WalkCount count;

  void folder(int fd) {
    ++count.folders;
    // This folder's subfolder names start at `first`; the names of its ancestors lie before it.
    const std::size_t first = names.size();
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer.get(), RAW_BUFFER_BYTES);
      // Zero ends the listing. An error also ends it, and any matches already counted stay.
      if (n <= 0) {
        break;
      }
      for (ssize_t pos = 0; pos < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + pos);
        // The offset advances before the dot check, so `continue` cannot loop on one entry.
        pos += entry->d_reclen;
        const char* name = entry->d_name;
        if (is_dot_or_dot_dot(name)) {
          continue;
        }
        const std::size_t length = std::strlen(name);
        if (entry->d_type == DT_DIR) {
          // length + 1 keeps the NUL as the separator that the loop below splits on.
          names.append(name, length + 1);
        } else if (length == sizeof ID_NAME - 1 && ::strncasecmp(name, ID_NAME, length) == 0) {
          ++count.matches;
        }
      }
    }
    for (std::size_t pos = first; pos < names.size();) {
      const char* name = names.data() + pos;
      pos += std::strlen(name) + 1;
      const int child = ::openat(fd, name, FOLDER_FLAGS);
      if (child >= 0) {
        folder(child);  // may grow `names`: `name` is not used after this
      }
    }
    // Dropping this folder's names lets the parent's loop resume at its next name.
    names.resize(first);
    ::close(fd);
  }
};

}  // namespace

WalkCount plain_walk(const std::filesystem::path& root) {
  WalkCount count;
  const int fd = ::open(root.c_str(), FOLDER_FLAGS);
  if (fd >= 0) {
    plain_folder(fd, count);
  }
  return count;
}

WalkCount raw_walk(const std::filesystem::path& root) {
  RawWalk walk;
  const int fd = ::open(root.c_str(), FOLDER_FLAGS);
  if (fd >= 0) {
    walk.folder(fd);
  }
  return walk.count;
}

}  // namespace bench
