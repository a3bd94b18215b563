// Written by hand: the walk's rules on links, junctions, loops and depth are the point.
#include "platform/folder_walk.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/find_entry.h"
#include "platform/win32/win32.h"
#include "text/case_fold.h"

namespace tessaroll::platform {

namespace win32 {

FindEntryKind classify_find_entry(std::uint32_t attributes, std::uint32_t reparse_tag) noexcept {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return FindEntryKind::File;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      reparse_tag == IO_REPARSE_TAG_MOUNT_POINT) {
    return FindEntryKind::Folder;
  }
  if (reparse_tag != 0 && !IsReparseTagNameSurrogate(reparse_tag)) {
    return FindEntryKind::Folder;
  }
  return FindEntryKind::LinkToFolder;
}

}  // namespace win32

namespace {

// A folder's identity: volume serial number and file ID, as the file system gives them.
struct FolderId {
  std::uint64_t volume = 0;
  std::array<unsigned char, 16> file{};
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

// The identity of the folder at `path` (links and junctions followed); no value when it cannot
// be opened or is no folder. A folder that the walk cannot examine is not entered.
std::optional<FolderId> folder_id(const std::wstring& path) {
  const win32::UniqueHandle folder(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder || !::GetFileInformationByHandle(folder.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  FolderId id;
  FILE_ID_INFO wide_id{};
  if (::GetFileInformationByHandleEx(folder.get(), FileIdInfo, &wide_id, sizeof wide_id)) {
    // 128-bit file IDs: on ReFS the 64-bit file index is not unique.
    id.volume = wide_id.VolumeSerialNumber;
    static_assert(sizeof wide_id.FileId.Identifier == sizeof id.file);
    std::memcpy(id.file.data(), wide_id.FileId.Identifier, id.file.size());
  } else {
    id.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::memcpy(id.file.data(), &index, sizeof index);
  }
  return id;
}

struct FindCloser {
  HANDLE find = INVALID_HANDLE_VALUE;
  ~FindCloser() {
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
    }
  }
};

// Folders form a loop only through reparse points (junctions, mount points): a plain folder has
// one parent. So the walk asks for identities only once a reparse point is on the current path,
// and a tree without one costs no call beyond its listings.
struct Frame {
  std::optional<FolderId> id;   // asked for when needed
  std::size_t path_length = 0;  // length of the walk's path while at this folder
  bool below_reparse = false;   // a reparse point is on the path down to this folder
  std::size_t first = 0;        // its subfolders, in listing order: [first, end) in subfolders_
  std::size_t end = 0;
  std::size_t next = 0;
};

class Win32MatchedFile final : public MatchedFile {
 public:
  Win32MatchedFile(const std::wstring& path, std::uint32_t attributes,
                   std::span<const std::string> folders, std::string_view name, std::string& buffer)
      : path_(path), attributes_(attributes), folders_(folders), name_(name), buffer_(buffer) {}

  std::span<const std::string> folders() const override { return folders_; }
  std::string_view name() const override { return name_; }
  std::optional<std::string_view> read_view(std::size_t max_bytes) const override {
    return win32::read_listed_file(path_, attributes_, max_bytes, buffer_);
  }

 private:
  const std::wstring& path_;
  std::uint32_t attributes_;
  std::span<const std::string> folders_;
  std::string_view name_;
  std::string& buffer_;
};

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// `path` followed by `name`, as win32::join makes it, in the string's own storage.
void append_name(std::wstring& path, std::wstring_view name) {
  if (!path.empty() && path.back() != L'\\') {
    path += L'\\';
  }
  path += name;
}

// `wide` as UTF-8 in `out`'s own storage where it is ASCII, as nearly every name is.
void assign_utf8(std::string& out, std::wstring_view wide) {
  out.resize(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0x80) {
      out = win32::to_utf8(wide);
      return;
    }
    out[i] = static_cast<char>(wide[i]);
  }
}

class Walk {
 public:
  Walk(const std::function<bool(std::string_view)>* matcher, std::string_view folded_name,
       const std::function<void(const MatchedFile&)>& on_match)
      : matcher_(matcher), folded_name_(folded_name), on_match_(on_match) {}

  void run(const std::filesystem::path& root) {
    path_ = win32::long_path(root);
    if (path_.empty() || !enter(false)) {
      return;
    }
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.end) {
        subfolders_.resize(top.first);
        stack_.pop_back();
        if (depth_ > 0) {
          --depth_;
        }
        continue;
      }
      // A record: '1' for a reparse point or '0', the name, a NUL.
      const wchar_t* record = subfolders_.data() + top.next;
      const std::wstring_view name(record + 1);
      top.next += name.size() + 2;
      const bool below_reparse = top.below_reparse || record[0] == L'1';
      path_.resize(top.path_length);
      append_name(path_, name);
      if (names_.size() == depth_) {
        names_.emplace_back();
      }
      assign_utf8(names_[depth_++], name);
      if (!enter(below_reparse)) {
        --depth_;
      }
    }
  }

 private:
  // Whether the folder at path_ is one of the folders on the current path.
  bool is_on_path(FolderId& own_id) {
    const auto id = folder_id(path_);
    if (!id) {
      return true;  // cannot tell: do not risk entering it
    }
    own_id = *id;
    for (Frame& frame : stack_) {
      if (!frame.id) {
        frame.id = folder_id(path_.substr(0, frame.path_length));
      }
      if (frame.id == id) {
        return true;
      }
    }
    return false;
  }

  bool matches(const wchar_t* name) const {
    if (matcher_ != nullptr) {
      return (*matcher_)(win32::to_utf8(name));
    }
    return text::folds_to_ascii(std::wstring_view(name), folded_name_);
  }

  // Lists the folder at path_ and pushes it; false when it is not entered.
  bool enter(bool below_reparse) {
    Frame frame;
    frame.path_length = path_.size();
    frame.below_reparse = below_reparse;
    frame.first = subfolders_.size();
    if (below_reparse) {
      FolderId id;
      if (is_on_path(id)) {
        return false;  // a loop, or a folder that cannot be examined
      }
      frame.id = id;
    }

    bool has_match = false;
    std::uint32_t matched_attributes = 0;
    WIN32_FIND_DATAW data{};
    pattern_.assign(path_);
    append_name(pattern_, L"*");
    const FindCloser find{::FindFirstFileExW(pattern_.c_str(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH)};
    if (find.find == INVALID_HANDLE_VALUE) {
      // No entry at all, not even "." and "..", is what an empty drive root lists.
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
      }
      const DWORD attributes = ::GetFileAttributesW(path_.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
      }
    } else {
      do {
        if (is_dot_or_dot_dot(data.cFileName)) {
          continue;
        }
        switch (win32::classify_find_entry(data.dwFileAttributes, data.dwReserved0)) {
          case win32::FindEntryKind::Folder:
            subfolders_ +=
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? L'1' : L'0';
            subfolders_ += data.cFileName;
            subfolders_ += L'\0';
            break;
          case win32::FindEntryKind::LinkToFolder:
            break;
          case win32::FindEntryKind::File:
            if (!has_match && matches(data.cFileName)) {
              matched_.assign(data.cFileName);
              matched_attributes = data.dwFileAttributes;
              has_match = true;
            }
            break;
        }
      } while (::FindNextFileW(find.find, &data));
      if (::GetLastError() != ERROR_NO_MORE_FILES) {
        subfolders_.resize(frame.first);
        return false;  // the listing failed midway: skip the folder and its subtree
      }
    }
    if (has_match) {
      file_path_.assign(path_);
      append_name(file_path_, matched_);
      assign_utf8(matched_utf8_, matched_);
      on_match_(Win32MatchedFile(file_path_, matched_attributes,
                                 std::span<const std::string>(names_.data(), depth_), matched_utf8_,
                                 read_buffer_));
    }
    frame.end = subfolders_.size();
    frame.next = frame.first;
    stack_.push_back(std::move(frame));
    return true;
  }

  const std::function<bool(std::string_view)>* matcher_;  // or, without one, folded_name_
  std::string_view folded_name_;
  const std::function<void(const MatchedFile&)>& on_match_;
  std::vector<Frame> stack_;
  // The current folder in long form. Windows takes at most 32,767 UTF-16 units here, so this
  // bounds the depth of the walk; a folder below that cannot be listed and is skipped.
  std::wstring path_;
  std::wstring subfolders_;  // the subfolder records of every folder on the stack
  // UTF-8 names of the folders below the root on the path: the first depth_ of names_, whose
  // strings are kept to be filled again, as are the buffers below.
  std::vector<std::string> names_;
  std::size_t depth_ = 0;
  std::wstring pattern_;    // path_ and "*", to list it
  std::wstring matched_;    // the current folder's match
  std::wstring file_path_;  // its path
  std::string matched_utf8_;
  std::string read_buffer_;  // every matched file's content, one after the other
};

}  // namespace

void walk_folders(const std::filesystem::path& root,
                  const std::function<bool(std::string_view name)>& matcher,
                  const std::function<void(const MatchedFile&)>& on_match) {
  Walk(&matcher, {}, on_match).run(root);
}

void walk_folders(const std::filesystem::path& root, std::string_view folded_name,
                  const std::function<void(const MatchedFile&)>& on_match) {
  Walk(nullptr, folded_name, on_match).run(root);
}

}  // namespace tessaroll::platform
