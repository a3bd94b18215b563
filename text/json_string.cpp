// Written by hand: the escapes are part of two exact byte formats (export and state file).
#include "text/json_string.h"

#include "text/utf8.h"

namespace tessaroll::text {

namespace {

void append_code_unit(std::string& out, char32_t unit) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += HEX[(unit >> shift) & 0xF];
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, JsonCharacters characters) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        // Control characters below U+0020 always fail this test; with ascii_only so does
        // everything above '~', U+007F included. Ill-formed input arrives here as U+FFFD from
        // decode_utf8.
        if (c >= U' ' && (c <= U'~' || characters == JsonCharacters::utf8)) {
          append_utf8(out, c);
        } else if (c <= 0xFFFF) {
          append_code_unit(out, c);
        } else {
          // UTF-16 surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving high 0xD83D (0xF600 >>
          // 10 = 0x3D) and low 0xDE00 (0xF600 & 0x3FF = 0x200).
          append_code_unit(out, 0xD800 + ((c - 0x10000) >> 10));
          append_code_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
  }
  out += '"';
}

}  // namespace tessaroll::text
