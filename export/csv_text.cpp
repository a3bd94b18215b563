// Written by hand: the export's exact bytes (quoting, CRLF, no byte-order mark) are the format.
#include "export/csv_text.h"

#include "text/utf8.h"

namespace tessaroll::list_export {

namespace {

constexpr std::string_view LINE_END = "\r\n";

// The header and the data records both pass through here, so every field gets the same quoting,
// separated by commas and ended by CRLF.
void append_record(std::string& out, std::string_view product, std::string_view installation_id,
                   std::string_view format, std::string_view relative_path) {
  out += csv_field(product);
  out += ',';
  out += csv_field(installation_id);
  out += ',';
  out += csv_field(format);
  out += ',';
  out += csv_field(relative_path);
  out += LINE_END;
}

}  // namespace

std::string csv_field(std::string_view text) {
  const std::string valid = text::to_valid_utf8(text);
  // The quoting decision is made on the repaired text. For example, Say "hi" holds a quote, so it
  // becomes "Say ""hi""", while plain text is returned as it stands.
  if (valid.find_first_of(",\"\r\n") == std::string::npos) {
    return valid;
  }
  std::string out = "\"";
  for (const char c : valid) {
    if (c == '"') {
      out += '"';
    }
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_text(const std::vector<InstallationIdRow>& rows) {
  std::string out;
  // The header names hold no special character, so they are never quoted.
  append_record(out, "product", "installation_id", "format", "relative_path");
  for (const InstallationIdRow& row : rows) {
    append_record(out, row.product(), row.installation_id(), row.format(), row.relative_path());
  }
  return out;
}

}  // namespace tessaroll::list_export
