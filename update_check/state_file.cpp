#include "update_check/state_file.h"

#include <system_error>

#include "platform/files.h"
#include "text/json_string.h"
#include "update_check/json_object.h"

namespace tessaroll::update_check {

namespace {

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
        text::append_json_string(out, name, text::JsonCharacters::ascii_only);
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
      text::append_json_string(out, value.get_ref<const std::string&>(),
                               text::JsonCharacters::ascii_only);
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
  const std::string text = state_text(state);
  if (text.size() > MAX_STATE_FILE_BYTES) {
    throw std::filesystem::filesystem_error("the update state would be too large to read back",
                                            path, std::make_error_code(std::errc::file_too_large));
  }
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  platform::replace_file(path, text);
}

}  // namespace tessaroll::update_check
