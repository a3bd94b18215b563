// Which product an ID file belongs to, from the names of the folders on its path.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessaroll {

inline constexpr std::string_view UNKNOWN_PRODUCT = "(unbekannt)";

// Whether a path component is a maker folder: it case-folds to "velmorasoftware" or
// "velmora software".
bool is_maker_folder(std::string_view name);

// `folders` are the names of the folders from the anchor (drive or share, exclusive) inwards
// to the folder that holds the file. The product is the folder after the outermost maker
// folder that has at least one more folder between itself and the file; failing that, the
// folder that holds the file, or "(unbekannt)" when the file lies in the root of a drive.
std::string attribute_product(std::span<const std::string> folders);

// The same for the folders `outer` followed by `inner` (a search root's names and the folders
// below it), without joining them first.
std::string attribute_product(std::span<const std::string> outer,
                              std::span<const std::string> inner);

}  // namespace tessaroll
