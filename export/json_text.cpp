// Written by hand: the export's exact bytes (member order, indentation, CRLF) are the format.
#include "export/json_text.h"

#include "export/export_names.h"
#include "text/json_string.h"

namespace tessaroll::list_export {

namespace {

constexpr std::string_view LINE_END = "\r\n";

// Writes one `"key": "value"` line at `indent`, with key and value escaped as by json_quoted. The
// comma is added only when another member follows, because JSON forbids a trailing comma.
void append_member(std::string& out, std::string_view indent, std::string_view key,
                   std::string_view value, bool has_successor) {
  out += indent;
  text::append_json_string(out, key, text::JsonCharacters::utf8);
  out += ": ";
  text::append_json_string(out, value, text::JsonCharacters::utf8);
  if (has_successor) {
    out += ',';
  }
  out += LINE_END;
}

}  // namespace

std::string json_quoted(std::string_view text) {
  std::string out;
  text::append_json_string(out, text, text::JsonCharacters::utf8);
  return out;
}

std::string json_text(const std::vector<InstallationIdRow>& rows,
                      const platform::CivilTime& created_at) {
  std::string out = "{";
  out += LINE_END;
  append_member(out, "  ", "format", JSON_FORMAT_TAG, true);
  append_member(out, "  ", "created_at", created_at_text(created_at), true);
  append_member(out, "  ", "notice", JSON_NOTICE, true);
  // The array opens on the key's own line, so an empty listing comes out as `"installation_ids":
  // []`.
  out += "  \"installation_ids\": [";
  if (rows.empty()) {
    out += ']';  // never written by the window, which refuses an empty listing
  } else {
    out += LINE_END;
    // Each row becomes an object four blanks deep with its members six deep. "relative_path" is
    // passed false because it is the object's last member, and the closing brace takes a comma
    // unless this is the last row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const InstallationIdRow& row = rows[i];
      out += "    {";
      out += LINE_END;
      append_member(out, "      ", "product", row.product(), true);
      append_member(out, "      ", "installation_id", row.installation_id(), true);
      append_member(out, "      ", "format", row.format(), true);
      append_member(out, "      ", "relative_path", row.relative_path(), false);
      out += "    }";
      if (i + 1 < rows.size()) {
        out += ',';
      }
      out += LINE_END;
    }
    out += "  ]";
  }
  // The array's line, the closing brace and the final line all end in CRLF.
  out += LINE_END;
  out += '}';
  out += LINE_END;
  return out;
}

}  // namespace tessaroll::list_export
