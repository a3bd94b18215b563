#include "inventory/product_attribution.h"

#include "text/case_fold.h"

namespace tessaroll {

bool is_maker_folder(std::string_view name) {
  return text::folds_to_ascii(name, "velmorasoftware") ||
         text::folds_to_ascii(name, "velmora software");
}

std::string attribute_product(std::span<const std::string> folders) {
  return attribute_product(folders, {});
}

std::string attribute_product(std::span<const std::string> outer,
                              std::span<const std::string> inner) {
  const std::size_t count = outer.size() + inner.size();
  const auto folder = [&](std::size_t i) -> const std::string& {
    return i < outer.size() ? outer[i] : inner[i - outer.size()];
  };
  // A maker folder decides only when a folder follows it before the file's own folder ends
  // the list, so the last folder is never tested.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (is_maker_folder(folder(i))) {
      return folder(i + 1);
    }
  }
  return count == 0 ? std::string(UNKNOWN_PRODUCT) : folder(count - 1);
}

}  // namespace tessaroll
