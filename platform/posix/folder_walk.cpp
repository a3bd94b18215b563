#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/fd.h"
#include "text/case_fold.h"
#include "text/utf8.h"

namespace tessaroll::platform {

namespace {

// Folders deeper than this many levels below the oldest open one have their ancestors'
// descriptors closed, all but the root's; an ancestor is reopened through ".." (and checked to
// be the same folder) when the walk climbs back to it. This keeps a tree thousands of levels
// deep within the descriptor limit.
constexpr std::size_t MAX_OPEN_FOLDERS = 128;

// One buffer serves every folder of a walk, because a folder's listing is complete before the
// walk enters its subfolders. 64 KiB takes a folder of about a thousand entries in one call.
constexpr std::size_t LISTING_BUFFER_BYTES = 64 * 1024;

constexpr int SUBFOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// Whether a file system's listing tells each folder's identity, so that a subfolder reached
// without crossing a mount needs no fstat: the inode number in the listing is the folder's
// own, and the whole mount has one device number. Not so on btrfs and bcachefs, whose
// subvolumes have devices of their own within one mount, nor on overlay and network file
// systems, whose listed numbers need not be the ones fstat answers; those, and every file
// system not named here, are asked by fstat.
bool listing_tells_identity(int folder_fd) {
  struct statfs info {};
  if (::fstatfs(folder_fd, &info) != 0) {
    return false;
  }
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// A subfolder's place in Walk::subfolders_: its listed inode number, then its name and a NUL.
using ListedInode = decltype(dirent64::d_ino);

std::size_t record_size(const char* name) {
  return sizeof(ListedInode) + std::strlen(name) + 1;
}

const char* record_name(const char* record) {
  return record + sizeof(ListedInode);
}

struct Frame {
  UniqueFd fd;  // closed while far above the folder being listed, to save descriptors
  Identity identity;
  bool listing_tells_identity = false;
  std::size_t first = 0;  // its subfolders, in listing order: [first, end) in subfolders_
  std::size_t end = 0;
  std::size_t next = 0;     // the next of them to enter
  std::size_t current = 0;  // the one entered last
  bool lost = false;  // no longer where the walk found it: left without its remaining subfolders
};

class PosixMatchedFile final : public MatchedFile {
 public:
  PosixMatchedFile(int folder_fd, std::span<const std::string> folders, const std::string& native,
                   bool listed_regular, std::string_view name, std::string& buffer)
      : folder_fd_(folder_fd),
        folders_(folders),
        native_(native),
        listed_regular_(listed_regular),
        name_(name),
        buffer_(buffer) {}

  std::span<const std::string> folders() const override { return folders_; }
  std::string_view name() const override { return name_; }
  std::optional<std::string_view> read_view(std::size_t max_bytes) const override {
    return read_regular_file_at(folder_fd_, native_.c_str(), max_bytes, buffer_, listed_regular_);
  }

 private:
  int folder_fd_;
  std::span<const std::string> folders_;
  const std::string& native_;
  bool listed_regular_;
  std::string_view name_;
  std::string& buffer_;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's type where the listing does not give it: DT_DIR, DT_LNK, or DT_REG for any
// other entry and for one that cannot be examined.
unsigned char examined_type(int folder_fd, const char* name) {
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return DT_REG;
  }
  return S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
}

bool leads_to_folder(int folder_fd, const char* name) {
  struct stat st {};
  return ::fstatat(folder_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

class Walk {
 public:
  Walk(const std::function<bool(std::string_view)>& matcher,
       const std::function<void(const MatchedFile&)>& on_match)
      : matcher_(matcher), on_match_(on_match), buffer_(new char[LISTING_BUFFER_BYTES]) {}

  void run(const std::filesystem::path& root) {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      return;
    }
    const bool tells = knows_identities(fd.get(), st.st_dev);
    visit(std::move(fd), Identity{st.st_dev, st.st_ino}, tells);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.lost || top.next == top.end) {
        leave();
        continue;
      }
      top.current = top.next;
      const char* record = subfolders_.data() + top.next;
      top.next += record_size(record_name(record));
      valid_names_ = std::min(valid_names_, stack_.size() - 1);
      ListedInode listed_inode = 0;
      std::memcpy(&listed_inode, record, sizeof listed_inode);
      Opened child = open_subfolder(top, record_name(record), static_cast<ino_t>(listed_inode));
      if (child.fd) {
        visit(std::move(child.fd), child.identity, child.listing_tells_identity);
      }
    }
  }

 private:
  struct Opened {
    UniqueFd fd;
    Identity identity;
    bool listing_tells_identity = false;
  };

  Opened open_subfolder(const Frame& parent, const char* name, ino_t listed_inode) {
#ifdef SYS_openat2
    int refused = 0;  // openat2's answer; EXDEV: a mount point
    if (parent.listing_tells_identity && use_openat2_) {
      // Refused with EXDEV at a mount point, bind mounts included: otherwise the subfolder
      // lies in its parent's mount, and the listing has told its identity.
      open_how how{};
      how.flags = SUBFOLDER_FLAGS;
      how.resolve = RESOLVE_NO_XDEV;
      const long fd = ::syscall(SYS_openat2, parent.fd.get(), name, &how, sizeof how);
      if (fd >= 0) {
        return {UniqueFd(static_cast<int>(fd)), Identity{parent.identity.device, listed_inode},
                true};
      }
      // Any other answer may come from a filter that refuses the call itself (container
      // runtimes answer with EPERM, ENOSYS, EACCES or whatever they choose), or from an older
      // kernel. Only openat can tell: where it opens the folder, openat2 is not to be trusted.
      refused = errno;
    }
#endif
    UniqueFd fd(::openat(parent.fd.get(), name, SUBFOLDER_FLAGS));
#ifdef SYS_openat2
    if (fd && refused != 0 && refused != EXDEV) {
      use_openat2_ = false;
    }
#endif
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      return {};
    }
    const bool tells = knows_identities(fd.get(), st.st_dev);
    return {std::move(fd), Identity{st.st_dev, st.st_ino}, tells};
  }

  // listing_tells_identity, asked once per device.
  bool knows_identities(int fd, dev_t device) {
    for (const auto& [known, tells] : devices_) {
      if (known == device) {
        return tells;
      }
    }
    const bool tells = listing_tells_identity(fd);
    devices_.emplace_back(device, tells);
    return tells;
  }

  // Lists the folder open at `fd`, reports its match and, when it has subfolders, pushes it.
  void visit(UniqueFd fd, Identity identity, bool tells_identity) {
    for (const Frame& frame : stack_) {
      if (frame.identity == identity) {
        return;  // already on the current path: a loop
      }
    }
    const std::size_t first = subfolders_.size();
    bool has_match = false;
    if (!list(fd.get(), has_match)) {
      subfolders_.resize(first);  // the listing failed midway: skip the folder and its subtree
      return;
    }
    if (has_match) {
      report_match(fd.get());
    }
    if (subfolders_.size() == first) {
      return;
    }
    stack_.push_back(Frame{std::move(fd), identity, tells_identity, first, subfolders_.size(),
                           first, first, false});
    if (stack_.size() > MAX_OPEN_FOLDERS + 1) {
      stack_[stack_.size() - 1 - MAX_OPEN_FOLDERS].fd.reset();  // never the root's
    }
  }

  // Appends the folder's subfolders to subfolders_ and keeps the first file entry that the
  // matcher accepts in matched_; false when the listing fails.
  bool list(int fd, bool& has_match) {
    char* const buffer = buffer_.get();
    for (;;) {
      const ssize_t filled = ::getdents64(fd, buffer, LISTING_BUFFER_BYTES);
      if (filled == 0) {
        return true;
      }
      if (filled < 0) {
        return false;
      }
      for (ssize_t pos = 0; pos < filled;) {
        const char* record = buffer + pos;
        unsigned short record_length = 0;
        std::memcpy(&record_length, record + offsetof(dirent64, d_reclen), sizeof record_length);
        pos += record_length;
        const char* name = record + offsetof(dirent64, d_name);
        if (is_dot_or_dot_dot(name)) {
          continue;
        }
        const auto listed_type = static_cast<unsigned char>(record[offsetof(dirent64, d_type)]);
        unsigned char type = listed_type;
        if (type == DT_UNKNOWN) {
          type = examined_type(fd, name);
        }
        if (type == DT_DIR) {
          subfolders_.append(record + offsetof(dirent64, d_ino), sizeof(ListedInode));
          subfolders_.append(name, std::strlen(name) + 1);
          continue;
        }
        if (has_match) {
          continue;
        }
        const std::string_view native(name);
        // Only a match needs to know where a link leads: to a folder, it is no file entry.
        if (matcher_(native) && (type != DT_LNK || !leads_to_folder(fd, name))) {
          matched_.assign(native);
          matched_regular_ = listed_type == DT_REG;
          has_match = true;
        }
      }
    }
  }

  // The folder being visited lies below every folder on the stack; the names of the path are
  // turned into UTF-8 here, for the few folders that have a match, not for every folder.
  void report_match(int fd) {
    const std::size_t depth = stack_.size();
    if (names_.size() < depth) {
      names_.resize(depth);
    }
    for (std::size_t level = valid_names_; level < depth; ++level) {
      names_[level] = text::to_valid_utf8(record_name(subfolders_.data() + stack_[level].current));
    }
    valid_names_ = depth;
    // Nearly every match is named in ASCII, which needs no copy to be valid UTF-8.
    std::string repaired;
    const std::string_view name = text::is_ascii(matched_)
                                      ? std::string_view(matched_)
                                      : std::string_view(repaired = text::to_valid_utf8(matched_));
    on_match_(PosixMatchedFile(fd, std::span<const std::string>(names_.data(), depth), matched_,
                               matched_regular_, name, read_buffer_));
  }

  void leave() {
    Frame finished = std::move(stack_.back());
    stack_.pop_back();
    subfolders_.resize(finished.first);
    if (stack_.empty() || stack_.back().fd || stack_.back().lost) {
      return;
    }
    Frame& parent = stack_.back();
    if (finished.fd) {
      UniqueFd fd(::openat(finished.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd && is_frame(fd.get(), parent)) {
        parent.fd = std::move(fd);
        return;
      }
    }
    // The tree changed under the walk (the finished folder was moved or removed): ".." leads
    // elsewhere or nowhere, so the parent is looked up again by name.
    reopen_top_by_names();
  }

  static bool is_frame(int fd, const Frame& frame) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && Identity{st.st_dev, st.st_ino} == frame.identity;
  }

  // Reopens the folder on top of the stack by the names on the path from the nearest open
  // folder below it (the root's stays open), checking each step to be the folder met before.
  // A folder that is no longer found there is lost with every folder above it on the stack.
  void reopen_top_by_names() {
    std::size_t level = stack_.size() - 1;
    while (!stack_[level].fd) {
      --level;
    }
    UniqueFd fd;
    for (++level; level < stack_.size(); ++level) {
      const Frame& above = stack_[level - 1];
      const char* name = record_name(subfolders_.data() + above.current);
      UniqueFd next(::openat(fd ? fd.get() : above.fd.get(), name, SUBFOLDER_FLAGS));
      if (!next || !is_frame(next.get(), stack_[level])) {
        for (; level < stack_.size(); ++level) {
          stack_[level].lost = true;
        }
        return;
      }
      fd = std::move(next);
    }
    stack_.back().fd = std::move(fd);
  }

  const std::function<bool(std::string_view)>& matcher_;
  const std::function<void(const MatchedFile&)>& on_match_;
  std::unique_ptr<char[]> buffer_;
  std::vector<Frame> stack_;
  std::string subfolders_;          // the subfolder records of every folder on the stack
  std::string matched_;             // the native name of the current folder's match
  bool matched_regular_ = false;    // the listing says it is a regular file, no link
  std::string read_buffer_;         // every matched file's content, one after the other
  std::vector<std::string> names_;  // UTF-8 names of the path below the root, see report_match
  std::size_t valid_names_ = 0;     // how many of names_ still name the current path
  std::vector<std::pair<dev_t, bool>> devices_;
  bool use_openat2_ = true;
};

}  // namespace

void walk_folders(const std::filesystem::path& root,
                  const std::function<bool(std::string_view name)>& matcher,
                  const std::function<void(const MatchedFile&)>& on_match) {
  Walk(matcher, on_match).run(root);
}

void walk_folders(const std::filesystem::path& root, std::string_view folded_name,
                  const std::function<void(const MatchedFile&)>& on_match) {
  walk_folders(
      root,
      [folded_name](std::string_view name) { return text::folds_to_ascii(name, folded_name); },
      on_match);
}

}  // namespace tessaroll::platform
