// The listing as CSV: UTF-8 without a byte-order mark, a header record, then one record per row
// in the order given, every record ended by CRLF. A field is quoted only when it holds a comma,
// a double quote, a carriage return or a line feed; a double quote inside it is doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll::list_export {

// One field as it stands in a record.
std::string csv_field(std::string_view text);

// The whole file. Fields are written exactly as stored; should one hold ill-formed UTF-8 (the
// platform boundary never produces that), each ill-formed piece becomes U+FFFD, so the file is
// always valid UTF-8.
std::string csv_text(const std::vector<InstallationIdRow>& rows);

}  // namespace tessaroll::list_export
