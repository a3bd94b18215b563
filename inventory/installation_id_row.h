// One listed installation ID: built whole, never changed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaroll {

// A listing may hold 100,000 rows, so a row is small: its texts share one block (one
// allocation, none when they are short), and a format that is one of the three ID formats is
// held as which one it is. The texts are views into the row, valid while the row is unchanged.
class InstallationIdRow {
 public:
  InstallationIdRow(std::string_view product, std::string_view installation_id,
                    std::string_view format, std::string_view relative_path);

  // The product the ID belongs to; never empty for an ID read from a file.
  std::string_view product() const noexcept { return part(0, product_end_); }
  // The ID text exactly as stored; empty for an installed product without an ID.
  std::string_view installation_id() const noexcept { return part(product_end_, id_end_); }
  // "v2", "UUID4 (legacy)" or "Kennung fehlt".
  std::string_view format() const noexcept;
  // Path of the file below its search root, in Windows form; or the location of a product
  // without an ID.
  std::string_view relative_path() const noexcept { return part(id_end_, path_end_); }

  friend bool operator==(const InstallationIdRow&, const InstallationIdRow&) = default;

 private:
  std::string_view part(std::uint32_t begin, std::uint32_t end) const noexcept {
    return std::string_view(texts_).substr(begin, end - begin);
  }

  // Product, ID and relative path, one after the other; then the format when it is not one of
  // the three (a text of the program is never 4 GiB long).
  std::string texts_;
  std::uint32_t product_end_ = 0;
  std::uint32_t id_end_ = 0;
  std::uint32_t path_end_ = 0;
  std::uint8_t format_ = 0;  // index in the three formats, or 3: the text after the path
};

}  // namespace tessaroll
