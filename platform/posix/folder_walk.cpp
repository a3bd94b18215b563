#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/posix/fd.h"
#include "text/utf8.h"

namespace tessaroll::platform {

namespace {

// Folders deeper than this many levels below the oldest open one have their ancestors'
// descriptors closed, all but the root's; an ancestor is reopened through ".." (and checked to
// be the same folder) when the walk climbs back to it. This keeps a tree thousands of levels
// deep within the descriptor limit.
constexpr std::size_t MAX_OPEN_FOLDERS = 128;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct Frame {
  UniqueDir dir;  // null while closed to save descriptors
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> subfolders;  // native names, in listing order
  std::size_t next = 0;
  bool lost = false;  // no longer where the walk found it: left without its remaining subfolders
};

class PosixMatchedFile final : public MatchedFile {
 public:
  PosixMatchedFile(int folder_fd, const std::vector<std::string>& folders,
                   const std::string& native, std::string_view name)
      : folder_fd_(folder_fd), folders_(folders), native_(native), name_(name) {}

  std::span<const std::string> folders() const override { return folders_; }
  std::string_view name() const override { return name_; }
  std::optional<std::string> read(std::size_t max_bytes) const override {
    return read_regular_file_at(folder_fd_, native_.c_str(), max_bytes);
  }

 private:
  int folder_fd_;
  const std::vector<std::string>& folders_;
  const std::string& native_;
  std::string_view name_;
};

enum class EntryKind { Folder, LinkToFolder, File };

EntryKind kind_of(int folder_fd, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_DIR) {
    return EntryKind::Folder;
  }
  if (type != DT_LNK && type != DT_UNKNOWN) {
    return EntryKind::File;
  }
  struct stat st {};
  if (type == DT_UNKNOWN) {
    if (::fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryKind::File;
    }
    if (S_ISDIR(st.st_mode)) {
      return EntryKind::Folder;
    }
    if (!S_ISLNK(st.st_mode)) {
      return EntryKind::File;
    }
  }
  // A link: it is a subfolder when it leads to a folder, and then it is not entered.
  if (::fstatat(folder_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    return EntryKind::LinkToFolder;
  }
  return EntryKind::File;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class Walk {
 public:
  Walk(const std::function<bool(std::string_view)>& matcher,
       const std::function<void(const MatchedFile&)>& on_match)
      : matcher_(matcher), on_match_(on_match) {}

  void run(const std::filesystem::path& root) {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return;
    }
    if (!enter(std::move(fd))) {
      return;
    }
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.lost || top.next == top.subfolders.size()) {
        leave();
        continue;
      }
      const std::string& name = top.subfolders[top.next++];
      UniqueFd child(::openat(::dirfd(top.dir.get()), name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) {
        continue;
      }
      names_.push_back(text::to_valid_utf8(name));
      if (!enter(std::move(child))) {
        names_.pop_back();
      }
    }
  }

 private:
  // Lists the folder open at `fd` and pushes it; false when it is not entered.
  bool enter(UniqueFd fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      return false;
    }
    for (const Frame& frame : stack_) {
      if (frame.device == st.st_dev && frame.inode == st.st_ino) {
        return false;  // already on the current path: a loop
      }
    }
    Frame frame;
    frame.device = st.st_dev;
    frame.inode = st.st_ino;
    frame.dir.reset(::fdopendir(fd.get()));
    if (!frame.dir) {
      return false;
    }
    fd.release();
    const int folder_fd = ::dirfd(frame.dir.get());

    std::string matched;
    bool has_match = false;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(frame.dir.get());
      if (entry == nullptr) {
        if (errno != 0) {
          return false;  // the listing failed midway: skip the folder and its subtree
        }
        break;
      }
      if (is_dot_or_dot_dot(entry->d_name)) {
        continue;
      }
      switch (kind_of(folder_fd, *entry)) {
        case EntryKind::Folder:
          frame.subfolders.emplace_back(entry->d_name);
          break;
        case EntryKind::LinkToFolder:
          break;
        case EntryKind::File:
          if (!has_match && matches(entry->d_name)) {
            matched = entry->d_name;
            has_match = true;
          }
          break;
      }
    }
    if (has_match) {
      const std::string name = text::to_valid_utf8(matched);
      on_match_(PosixMatchedFile(folder_fd, names_, matched, name));
    }
    stack_.push_back(std::move(frame));
    if (stack_.size() > MAX_OPEN_FOLDERS + 1) {
      stack_[stack_.size() - 1 - MAX_OPEN_FOLDERS].dir.reset();  // never the root's
    }
    return true;
  }

  bool matches(const char* native) const {
    const std::string_view name(native);
    if (text::is_ascii(name)) {
      return matcher_(name);
    }
    return matcher_(text::to_valid_utf8(name));
  }

  void leave() {
    Frame finished = std::move(stack_.back());
    stack_.pop_back();
    if (!names_.empty()) {
      names_.pop_back();
    }
    if (stack_.empty() || stack_.back().dir || stack_.back().lost) {
      return;
    }
    Frame& parent = stack_.back();
    if (finished.dir) {
      UniqueFd fd(::openat(::dirfd(finished.dir.get()), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd && is_frame(fd.get(), parent)) {
        parent.dir.reset(::fdopendir(fd.get()));
        if (parent.dir) {
          fd.release();
          return;
        }
      }
    }
    // The tree changed under the walk (the finished folder was moved or removed): ".." leads
    // elsewhere or nowhere, so the parent is looked up again by name.
    reopen_top_by_names();
  }

  static bool is_frame(int fd, const Frame& frame) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == frame.device && st.st_ino == frame.inode;
  }

  // Reopens the folder on top of the stack by the names on the path from the nearest open
  // folder below it (the root's stays open), checking each step to be the folder met before.
  // A folder that is no longer found there is lost with every folder above it on the stack.
  void reopen_top_by_names() {
    std::size_t level = stack_.size() - 1;
    while (!stack_[level].dir) {
      --level;
    }
    UniqueFd fd;
    for (++level; level < stack_.size(); ++level) {
      const Frame& above = stack_[level - 1];
      const int above_fd = fd ? fd.get() : ::dirfd(above.dir.get());
      UniqueFd next(::openat(above_fd, above.subfolders[above.next - 1].c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next || !is_frame(next.get(), stack_[level])) {
        for (; level < stack_.size(); ++level) {
          stack_[level].lost = true;
        }
        return;
      }
      fd = std::move(next);
    }
    Frame& top = stack_.back();
    top.dir.reset(::fdopendir(fd.get()));
    if (top.dir) {
      fd.release();
    } else {
      top.lost = true;
    }
  }

  const std::function<bool(std::string_view)>& matcher_;
  const std::function<void(const MatchedFile&)>& on_match_;
  std::vector<Frame> stack_;
  std::vector<std::string> names_;  // UTF-8 names of the folders below the root on the path
};

}  // namespace

void walk_folders(const std::filesystem::path& root,
                  const std::function<bool(std::string_view name)>& matcher,
                  const std::function<void(const MatchedFile&)>& on_match) {
  Walk(matcher, on_match).run(root);
}

}  // namespace tessaroll::platform
