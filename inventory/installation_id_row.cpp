/*
 * Packs a row into one string and three end offsets: product, ID and relative path in that order,
 * then the format text only when it is none of the three known formats. A known format is kept as
 * its index instead, and the accessors slice the string at the offsets.
 */
#include "inventory/installation_id_row.h"

#include <array>

#include "inventory/installation_id.h"

namespace tessaroll {

namespace {

constexpr std::array<std::string_view, 3> FORMATS = {FORMAT_V2, FORMAT_UUID4, FORMAT_MISSING};

}  // namespace

InstallationIdRow::InstallationIdRow(std::string_view product, std::string_view installation_id,
                                     std::string_view format, std::string_view relative_path) {
  std::uint8_t known = 0;
  // Linear search over the three formats: "v2" gives 0, "Kennung fehlt" gives 2, and any other
  // text gives 3, which means the format is stored after the path.
  while (known < FORMATS.size() && FORMATS[known] != format) {
    ++known;
  }
  format_ = known;
  const bool format_in_texts = known == FORMATS.size();
  // Reserving the full length first keeps all texts in one allocation.
  texts_.reserve(product.size() + installation_id.size() + relative_path.size() +
                 (format_in_texts ? format.size() : 0));
  texts_ += product;
  product_end_ = static_cast<std::uint32_t>(texts_.size());
  texts_ += installation_id;
  id_end_ = static_cast<std::uint32_t>(texts_.size());
  texts_ += relative_path;
  path_end_ = static_cast<std::uint32_t>(texts_.size());
  if (format_in_texts) {
    texts_ += format;
  }
}

std::string_view InstallationIdRow::format() const noexcept {
  return format_ < FORMATS.size() ? FORMATS[format_] : std::string_view(texts_).substr(path_end_);
}

}  // namespace tessaroll
