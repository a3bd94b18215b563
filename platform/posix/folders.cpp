#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/posix/fd.h"

namespace tessaroll::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

EntryKind kind_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return EntryKind::Folder;
  }
  return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

// The kind of the entry `name` of the open folder; the listing's own type answers for all but
// links and file systems that give none.
EntryKind kind_at(int folder_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_REG:
      return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::Other;
  }
  struct stat st {};
  if (::fstatat(folder_fd, entry.d_name, &st, 0) != 0) {
    return EntryKind::Other;
  }
  return kind_of(st);
}

}  // namespace

bool list_folder(const Path& folder, const std::function<bool(const FolderEntry&)>& visit) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    return false;
  }
  const int folder_fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      return errno == 0;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    if (!visit(FolderEntry{Path(name), kind_at(folder_fd, *entry)})) {
      return true;
    }
  }
}

std::optional<EntryKind> entry_kind(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return kind_of(st);
}

std::vector<Path> create_folders(const Path& folder) {
  // Walk up to the nearest folder that exists, then create the missing ones downwards.
  std::vector<Path> missing;
  for (Path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        throw FileError(FileErrorKind::NotAFolder, "create folder", at,
                        std::make_error_code(std::errc::not_a_directory));
      }
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) {  // ENOTDIR: a file above, met further up
      fail("create folder", at, errno);
    }
    missing.push_back(at);
    if (at == at.parent_path()) {
      break;
    }
  }
  std::vector<Path> made;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made.push_back(*it);
      continue;
    }
    const int error = errno;
    struct stat st {};
    // Someone else made it meanwhile: as good as made here.
    if (error == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      continue;
    }
    fail("create folder", *it, error);
  }
  return made;
}

}  // namespace tessaroll::platform
