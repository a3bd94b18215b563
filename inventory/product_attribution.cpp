#include "inventory/product_attribution.h"

#include "text/case_fold.h"

namespace tessaroll {

bool is_maker_folder(std::string_view name) {
  return text::folds_to_ascii(name, "velmorasoftware") ||
         text::folds_to_ascii(name, "velmora software");
}

std::string attribute_product(std::span<const std::string> folders) {
  // A maker folder decides only when a folder follows it before the file's own folder ends
  // the list, so the last folder is never tested.
  for (std::size_t i = 0; i + 1 < folders.size(); ++i) {
    if (is_maker_folder(folders[i])) {
      return folders[i + 1];
    }
  }
  return folders.empty() ? std::string(UNKNOWN_PRODUCT) : folders.back();
}

}  // namespace tessaroll
