#include "inventory/scan.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "inventory/id_file.h"
#include "inventory/installation_id.h"
#include "inventory/known_folders.h"
#include "inventory/listing_order.h"
#include "inventory/product_attribution.h"
#include "platform/environment.h"
#include "platform/folder_walk.h"
#include "platform/path_text.h"
#include "text/case_fold.h"
#include "text/windows_path.h"

namespace tessaroll {

namespace {

// Writes the folders and the file name, joined by "\\", into `path`, which keeps its buffer.
void join_relative_path(std::span<const std::string> folders, std::string_view file,
                        std::string& path) {
  path.clear();
  for (const std::string& folder : folders) {
    path += folder;
    path += '\\';
  }
  path += file;
}

// Windows path text normalised for comparison: "\" only, no doubled separators, no "."
// components, no trailing separator, simple lower case. ".." stays. The anchor is kept as it is
// written: "C:foo" (relative to drive C:'s current folder) is another folder than "C:\foo".
std::string root_key(const platform::Path& root) {
  const text::WindowsPathParts parts = text::split_windows_path(platform::path_to_utf8(root));
  std::string key = parts.anchor;
  bool first = true;
  for (const std::string& name : parts.names) {
    if (name == ".") {
      continue;
    }
    if (!first) {
      key += '\\';
    }
    key += name;
    first = false;
  }
  return text::simple_lower(key);
}

std::optional<platform::Path> base_folder(const char* variable, const char* home_fallback_1,
                                          const char* home_fallback_2, const char* drive_fallback) {
  if (auto value = platform::environment_path(variable)) {
    return value;
  }
  if (home_fallback_1 != nullptr) {
    if (const auto home = platform::home_folder()) {
      return platform::join(platform::join(*home, home_fallback_1), home_fallback_2);
    }
    return std::nullopt;
  }
  if (drive_fallback != nullptr && platform::has_drive_letters()) {
    return platform::utf8_to_path(drive_fallback);
  }
  return std::nullopt;
}

// Appends a row for each valid ID file below `root` to `rows`, in walk order.
void append_installation_ids(const platform::Path& root, std::vector<InstallationIdRow>& rows) {
  const std::vector<std::string> root_names = platform::path_names_to_utf8(root);
  std::string relative_path;  // one buffer for every row's path: the row keeps its own copy
  platform::walk_folders(root, ID_FILE_NAME, [&](const platform::MatchedFile& file) {
    // The content is a view into the walk's buffer, and the ID a view into it: the row's
    // block of texts is the only allocation that lasts.
    const std::optional<std::string_view> content = file.read_view(MAX_ID_FILE_BYTES);
    if (!content) {
      return;
    }
    const std::optional<std::string_view> id = read_installation_id_text(*content);
    if (!id) {
      return;
    }
    const std::string_view format = classify_installation_id(*id);
    if (format.empty()) {
      return;
    }
    join_relative_path(file.folders(), file.name(), relative_path);
    rows.emplace_back(attribute_product(root_names, file.folders()), *id, format, relative_path);
  });
}

}  // namespace

std::vector<InstallationIdRow> scan_installation_ids(const platform::Path& root) {
  std::vector<InstallationIdRow> rows;
  append_installation_ids(root, rows);
  sort_into_listing_order(rows);
  return rows;
}

std::vector<InstallationIdRow> scan_installation_roots(const std::vector<platform::Path>& roots) {
  // All roots' rows first, then one pass that drops the duplicates and sorts.
  std::vector<InstallationIdRow> rows;
  std::vector<std::size_t> root_ends;
  root_ends.reserve(roots.size());
  for (const platform::Path& root : roots) {
    append_installation_ids(root, rows);
    root_ends.push_back(rows.size());
  }
  order_root_listings(rows, root_ends);
  return rows;
}

std::vector<platform::Path> default_scan_roots() {
  const std::optional<platform::Path> local = local_app_data_folder();
  const std::optional<platform::Path> roaming =
      base_folder("APPDATA", "AppData", "Roaming", nullptr);
  const std::optional<platform::Path> common =
      base_folder("PROGRAMDATA", nullptr, nullptr, "C:\\ProgramData");
  const std::optional<platform::Path> program_files =
      base_folder("ProgramFiles", nullptr, nullptr, "C:\\Program Files");
  const std::optional<platform::Path> program_files_x86 =
      base_folder("ProgramFiles(x86)", nullptr, nullptr, nullptr);

  std::vector<platform::Path> candidates;
  if (local) {
    candidates.push_back(platform::join(*local, "Programs"));
  }
  for (const auto& base : {local, roaming, common, program_files, program_files_x86}) {
    if (base) {
      candidates.push_back(platform::join(*base, MAKER_FOLDER));
      candidates.push_back(platform::join(*base, MAKER_FOLDER_SPACED));
    }
  }

  std::vector<platform::Path> roots;
  std::unordered_set<std::string> seen;
  for (platform::Path& candidate : candidates) {
    if (seen.insert(root_key(candidate)).second) {
      roots.push_back(std::move(candidate));
    }
  }
  return roots;
}

}  // namespace tessaroll
