// One listed installation ID: built whole, never changed afterwards.
#pragma once

#include <string>
#include <utility>

namespace tessaroll {

class InstallationIdRow {
 public:
  InstallationIdRow(std::string product, std::string installation_id, std::string format,
                    std::string relative_path)
      : product_(std::move(product)),
        installation_id_(std::move(installation_id)),
        format_(std::move(format)),
        relative_path_(std::move(relative_path)) {}

  // The product the ID belongs to; never empty for an ID read from a file.
  const std::string& product() const noexcept { return product_; }
  // The ID text exactly as stored; empty for an installed product without an ID.
  const std::string& installation_id() const noexcept { return installation_id_; }
  // "v2", "UUID4 (legacy)" or "Kennung fehlt".
  const std::string& format() const noexcept { return format_; }
  // Path of the file below its search root, in Windows form; or the location of a product
  // without an ID.
  const std::string& relative_path() const noexcept { return relative_path_; }

  friend bool operator==(const InstallationIdRow&, const InstallationIdRow&) = default;

 private:
  std::string product_;
  std::string installation_id_;
  std::string format_;
  std::string relative_path_;
};

}  // namespace tessaroll
