/*
 * Creates a folder with a random name under the system temp folder and fills it on request. When
 * the object goes, it gives back any access rights that tests took away and then removes the
 * folder with everything in it. On POSIX, set_permissions changes mode bits, and the destructor
 * adds owner rights back to every folder before the removal. On Windows, set_permissions replaces
 * the object's access list and keeps an open handle plus the original descriptor in restricted_;
 * the destructor writes those descriptors back before removing anything. may_read and may_write
 * find out whether access holds by trying it, so a test can tell whether its restriction really
 * applies to this process.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/path_text.h"
#include "platform/random.h"

#ifdef _WIN32
#include "platform/win32/win32.h"
#else
#include <unistd.h>
#endif

namespace tessaroll::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

// The object stays open for changing its access list (READ_CONTROL and WRITE_DAC): once the
// list takes away reading, Wine could no longer open it to give the rights back.
struct TempFolder::Restricted {
  // The absolute path in UTF-16, used to recognise a later call on the same object.
  std::wstring path;
  // A handle opened with READ_CONTROL and WRITE_DAC, so that the original list can be written back
  // even after reading has been taken away.
  platform::win32::UniqueHandle handle;
  std::vector<std::byte> original;  // the security descriptor with the original access list
};

namespace {

// Must be called right after the failing Win32 call, because it turns GetLastError into the
// filesystem_error's code.
[[noreturn]] void fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(
      what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// The first GetTokenInformation call only reports the size it needs. The SID is then copied out of
// the token-user buffer, so the copy outlives that buffer.
std::vector<std::byte> current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    throw std::runtime_error("OpenProcessToken failed");
  }
  const platform::win32::UniqueHandle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::byte> user(size);
  if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
    throw std::runtime_error("GetTokenInformation failed");
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::vector<std::byte> copy(::GetLengthSid(sid));
  ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

// Maps only the owner bits to rights. For example, owner_read | owner_exec gives FILE_GENERIC_READ
// | FILE_GENERIC_EXECUTE. Write also adds FILE_DELETE_CHILD so that entries inside a folder can be
// removed, and no owner bits give 0.
DWORD rights_of(fs::perms perms) {
  DWORD rights = 0;
  if ((perms & fs::perms::owner_read) != fs::perms::none) {
    rights |= FILE_GENERIC_READ;
  }
  if ((perms & fs::perms::owner_write) != fs::perms::none) {
    rights |= FILE_GENERIC_WRITE | FILE_DELETE_CHILD;
  }
  if ((perms & fs::perms::owner_exec) != fs::perms::none) {
    rights |= FILE_GENERIC_EXECUTE;
  }
  return rights;
}

}  // namespace

void TempFolder::set_permissions(const fs::path& path, fs::perms perms) const {
  const std::wstring native = fs::absolute(path).wstring();
  Restricted* restricted = nullptr;
  // Reuses the entry for a path that was restricted before. That way the handle is not opened
  // twice, and the saved original stays the one from before any restriction.
  for (const auto& r : restricted_) {
    if (r->path == native) {
      restricted = r.get();
    }
  }
  if (restricted == nullptr) {
    auto opened = std::make_unique<Restricted>();
    opened->path = native;
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened, and FILE_FLAG_OPEN_REPARSE_POINT opens a
    // link itself instead of its target.
    opened->handle.reset(::CreateFileW(
        native.c_str(), READ_CONTROL | WRITE_DAC,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened->handle) {
      fail("cannot open for a new access list", path);
    }
    // The first call only reports the size of the descriptor.
    DWORD size = 0;
    ::GetKernelObjectSecurity(opened->handle.get(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    opened->original.resize(size);
    if (!::GetKernelObjectSecurity(opened->handle.get(), DACL_SECURITY_INFORMATION,
                                   opened->original.data(), size, &size)) {
      fail("cannot read the access list", path);
    }
    // The entry is stored only after the original descriptor has been read, so the destructor
    // never writes back an empty descriptor.
    restricted = opened.get();
    restricted_.push_back(std::move(opened));
  }

  std::vector<std::byte> user = current_user_sid();
  // Leaves room for the list header and one allowed entry that holds the user's SID.
  std::vector<std::byte> acl_memory(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + user.size());
  const auto acl = reinterpret_cast<PACL>(acl_memory.data());
  SECURITY_DESCRIPTOR descriptor;
  const DWORD rights = rights_of(perms);
  // With rights of 0 no entry is added, and an empty list denies everyone. SE_DACL_PROTECTED keeps
  // inherited entries from the parent folder out, so the list grants exactly the mapped rights.
  if (!::InitializeAcl(acl, static_cast<DWORD>(acl_memory.size()), ACL_REVISION) ||
      (rights != 0 && !::AddAccessAllowedAce(acl, ACL_REVISION, rights, user.data())) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
      !::SetKernelObjectSecurity(restricted->handle.get(), DACL_SECURITY_INFORMATION,
                                 &descriptor)) {
    fail("cannot set the access list", path);
  }
}

TempFolder::~TempFolder() {
  // The original lists are written back before any removal, because removing the folder would
  // otherwise be denied.
  for (auto it = restricted_.rbegin(); it != restricted_.rend(); ++it) {
    ::SetKernelObjectSecurity((*it)->handle.get(), DACL_SECURITY_INFORMATION,
                              (*it)->original.data());
  }
  // Closes the handles before the tree is removed.
  restricted_.clear();
  std::error_code ignored;
  // Errors are collected and ignored, because a destructor must not throw.
  fs::remove_all(path_, ignored);
}

namespace {

bool denied(DWORD error) {
  return error == ERROR_ACCESS_DENIED;
}

}  // namespace

// Listing "folder\*" is attempted. Any failure other than access denied still counts as readable,
// so only a denial returns false.
bool may_read(const fs::path& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return !denied(::GetLastError());
  }
  ::FindClose(search);
  return true;
}

bool may_write(const fs::path& folder) {
  // The random name together with CREATE_NEW never touches an existing file.
  // FILE_FLAG_DELETE_ON_CLOSE removes the probe as soon as the handle closes.
  const fs::path probe = folder / (".probe-" + platform::random_hex(8));
  const platform::win32::UniqueHandle file(::CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  // As with reading, only a denial counts as "may not write".
  return file || !denied(::GetLastError());
}

#else

struct TempFolder::Restricted {};

void TempFolder::set_permissions(const fs::path& path, fs::perms perms) const {
  fs::permissions(path, perms);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may have taken the access rights away; give them back so everything can go.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added to a folder before increment descends into it, so a folder whose reading
    // was taken away can still be entered. Symbolic links are skipped so that nothing outside the
    // tree is changed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

bool may_read(const fs::path& folder) {
  // access() checks the rights this process would actually get, which is why it agrees with what
  // the tests then try.
  return ::access(folder.c_str(), R_OK) == 0;
}

bool may_write(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK) == 0;
}

#endif

TempFolder::TempFolder() {
  // Eight random hex digits keep concurrent test folders apart. create_directories throws if the
  // folder cannot be made.
  path_ = fs::temp_directory_path() / ("tessaroll-test-" + platform::random_hex(8));
  fs::create_directories(path_);
}

fs::path TempFolder::write(const fs::path& relative, std::string_view content) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target.parent_path());
  // trunc replaces any earlier content, and binary mode writes the bytes with no newline
  // translation.
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream is checked only after writing, so a failed open and a failed write both throw.
  if (!out) {
    throw std::runtime_error("cannot write " + platform::path_to_utf8(target));
  }
  return target;
}

fs::path TempFolder::make_folder(const fs::path& relative) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target);
  return target;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // "<missing>" is the text tests compare against for a file that does not exist.
    return "<missing>";
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tessaroll::testing
