// The listing as JSON, laid out byte for byte: UTF-8 without a byte-order mark, two blanks of
// indentation per level, ": " between key and value, every line ended by CRLF (the last one
// included). Strings escape only '"', '\' and the control characters below U+0020; everything
// else, non-ASCII included, is written as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inventory/installation_id_row.h"
#include "platform/clock.h"

namespace tessaroll::list_export {

// Names the file format in the top-level "format" member.
inline constexpr std::string_view JSON_FORMAT_TAG = "velmora-installation-id-export-v1";
inline constexpr std::string_view JSON_NOTICE =
    "Vom Anwender freiwillig exportiert. Kein automatischer Versand durch dieses Werkzeug.";

// A JSON string literal, quotes included. Backspace, form feed, line feed, carriage return and
// tab use the short escapes, other controls "\u00xx" with lower-case digits. Ill-formed UTF-8
// becomes U+FFFD, so the text is always valid JSON.
std::string json_quoted(std::string_view text);

// The whole file: the members "format", "created_at", "notice" and "installation_ids", in this
// order, with one object per row ("product", "installation_id", "format", "relative_path").
// `created_at` is the moment of writing in local time (see created_at_text).
std::string json_text(const std::vector<InstallationIdRow>& rows,
                      const platform::CivilTime& created_at);

}  // namespace tessaroll::list_export
