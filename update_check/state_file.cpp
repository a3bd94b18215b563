// The file form is written by hand: its exact bytes are the format (one line, ", ", ": ").
#include "update_check/state_file.h"

#include <algorithm>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "text/json_string.h"

namespace tessaroll::update_check {

// Finds by linear scan. set never adds a second member of a name, so the first match is the only
// one.
const StateValue* State::find(std::string_view name) const {
  const auto member = std::find_if(members_.begin(), members_.end(),
                                   [name](const Member& m) { return m.first == name; });
  return member == members_.end() ? nullptr : &member->second;
}

// Replacing in place keeps the member's position in members_, so state_text writes it where it was
// read. New names go last.
void State::set(std::string_view name, StateValue value) {
  const auto member = std::find_if(members_.begin(), members_.end(),
                                   [name](const Member& m) { return m.first == name; });
  if (member != members_.end()) {
    member->second = std::move(value);
  } else {
    members_.emplace_back(std::string(name), std::move(value));
  }
}

// Fills both forms: json escaped to ASCII for writing, and text as given, as parse_state would
// fill them from the written file.
void State::set_text(std::string_view name, std::string_view text) {
  StateValue value;
  text::append_json_string(value.json, text, text::JsonCharacters::ascii_only);
  value.text = std::string(text);
  set(name, std::move(value));
}

// Removes every member of the name. Nothing happens when there is none.
void State::erase(std::string_view name) {
  std::erase_if(members_, [name](const Member& m) { return m.first == name; });
}

State read_state(const platform::Path& path) {
  const auto bytes = platform::read_regular_file(path, MAX_STATE_FILE_BYTES);
  if (bytes) {
    if (auto state = parse_state(*bytes)) {
      return std::move(*state);
    }
  }
  // Every failure, whether unreadable, too large or unparsable, ends here alike, as an empty
  // state.
  return {};
}

std::string state_text(const State& state) {
  std::string out = "{";
  for (const auto& [name, value] : state.members()) {
    // out starts as "{" of size 1, so a larger size means a member is already written. This puts
    // ", " before every member but the first.
    if (out.size() > 1) {
      out += ", ";
    }
    text::append_json_string(out, name, text::JsonCharacters::ascii_only);
    out += ": ";
    out += value.json;
  }
  out += '}';
  return out;
}

void write_state(const platform::Path& path, const State& state) {
  const std::string text = state_text(state);
  // Checked before any folder or file is touched, so a state too large leaves the old file and
  // creates no folder.
  if (text.size() > MAX_STATE_FILE_BYTES) {
    throw std::system_error(std::make_error_code(std::errc::file_too_large),
                            "the update state would be too large to read back");
  }
  // The parent is empty for a bare file name, and then there is no folder to create.
  if (const platform::Path folder = platform::parent(path); !folder.empty()) {
    platform::create_folders(folder);
  }
  platform::replace_file(path, text);
}

}  // namespace tessaroll::update_check
