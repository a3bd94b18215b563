#include "update_check/state_file.h"

#include "platform/files.h"
#include "text/utf8.h"
#include "update_check/json_object.h"

namespace tessaroll::update_check {

namespace {

void append_code_unit(std::string& out, char32_t unit) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += HEX[(unit >> shift) & 0xF];
  }
}

void append_string(std::string& out, std::string_view value) {
  out += '"';
  std::size_t pos = 0;
  while (pos < value.size()) {
    const char32_t c = text::decode_utf8(value, pos);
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
        if (c >= U' ' && c <= U'~') {
          out += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
          append_code_unit(out, c);
        } else {
          append_code_unit(out, 0xD800 + ((c - 0x10000) >> 10));
          append_code_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
  }
  out += '"';
}

void append_value(std::string& out, const State& value) {
  switch (value.type()) {
    case State::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) {
          out += ", ";
        }
        first = false;
        append_string(out, name);
        out += ": ";
        append_value(out, member);
      }
      out += '}';
      break;
    }
    case State::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) {
          out += ", ";
        }
        first = false;
        append_value(out, element);
      }
      out += ']';
      break;
    }
    case State::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      break;
    default:
      // null, true, false and numbers are ASCII in the parser's own shortest form.
      out += value.dump();
      break;
  }
}

}  // namespace

State read_state(const std::filesystem::path& path) {
  const auto bytes = platform::read_regular_file(path, MAX_STATE_FILE_BYTES);
  if (bytes) {
    if (auto state = parse_json_object(*bytes)) {
      return std::move(*state);
    }
  }
  return State::object();
}

std::string state_text(const State& state) {
  std::string out;
  append_value(out, state);
  return out;
}

void write_state(const std::filesystem::path& path, const State& state) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  platform::replace_file(path, state_text(state));
}

}  // namespace tessaroll::update_check
