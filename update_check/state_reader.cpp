// Hand-written because the exact text of a value is the point: nlohmann/json turns every number
// into a double or a 64-bit integer (and refuses 1e999), so a member of another name could not
// keep its value as it was written.
#include <cstdint>

#include "text/json_string.h"
#include "text/utf8.h"
#include "update_check/state_file.h"

namespace tessaroll::update_check {

namespace {

// Reads one JSON document and writes each value in the file form as it goes.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<State> document() {
    skip_blanks();
    if (!take('{')) {
      return std::nullopt;
    }
    State state;
    skip_blanks();
    if (!take('}')) {
      do {
        skip_blanks();
        std::string name;
        if (!string_text(name)) {
          return std::nullopt;
        }
        skip_blanks();
        if (!take(':')) {
          return std::nullopt;
        }
        StateValue value;
        if (!this->value(value.json, 1, &value.text)) {
          return std::nullopt;
        }
        state.set(name, std::move(value));
        skip_blanks();
      } while (take(','));
      if (!take('}')) {
        return std::nullopt;
      }
    }
    skip_blanks();
    if (pos_ != text_.size()) {
      return std::nullopt;
    }
    return state;
  }

 private:
  // Appends the value at the reading position to `out`; `depth` is its nesting below the
  // top-level object. A string's text also goes to `text` when it is given.
  bool value(std::string& out, int depth, std::optional<std::string>* text = nullptr) {
    skip_blanks();
    if (pos_ == text_.size()) {
      return false;
    }
    switch (text_[pos_]) {
      case '{':
        return depth <= MAX_STATE_DEPTH && object(out, depth);
      case '[':
        return depth <= MAX_STATE_DEPTH && array(out, depth);
      case '"': {
        std::string decoded;
        if (!string_text(decoded)) {
          return false;
        }
        text::append_json_string(out, decoded, text::JsonCharacters::ascii_only);
        if (text) {
          *text = std::move(decoded);
        }
        return true;
      }
      case 't':
        return literal(out, "true");
      case 'f':
        return literal(out, "false");
      case 'n':
        return literal(out, "null");
      default:
        return number(out);
    }
  }

  bool object(std::string& out, int depth) {
    ++pos_;
    out += '{';
    skip_blanks();
    if (take('}')) {
      out += '}';
      return true;
    }
    bool first = true;
    do {
      if (!first) {
        out += ", ";
      }
      first = false;
      skip_blanks();
      std::string name;
      if (!string_text(name)) {
        return false;
      }
      text::append_json_string(out, name, text::JsonCharacters::ascii_only);
      skip_blanks();
      if (!take(':')) {
        return false;
      }
      out += ": ";
      if (!value(out, depth + 1)) {
        return false;
      }
      skip_blanks();
    } while (take(','));
    out += '}';
    return take('}');
  }

  bool array(std::string& out, int depth) {
    ++pos_;
    out += '[';
    skip_blanks();
    if (take(']')) {
      out += ']';
      return true;
    }
    bool first = true;
    do {
      if (!first) {
        out += ", ";
      }
      first = false;
      if (!value(out, depth + 1)) {
        return false;
      }
      skip_blanks();
    } while (take(','));
    out += ']';
    return take(']');
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, copied as it stands.
  bool number(std::string& out) {
    const std::size_t start = pos_;
    take('-');
    if (!take('0') && digits() == 0) {
      return false;
    }
    if (take('.') && digits() == 0) {
      return false;
    }
    if (take('e') || take('E')) {
      if (!take('+')) {
        take('-');
      }
      if (digits() == 0) {
        return false;
      }
    }
    out += text_.substr(start, pos_ - start);
    return true;
  }

  std::size_t digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ++pos_;
    }
    return pos_ - start;
  }

  bool literal(std::string& out, std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      return false;
    }
    pos_ += word.size();
    out += word;
    return true;
  }

  // Decodes the string at the reading position into `out` (UTF-8). The text is known to be
  // valid UTF-8, so bytes other than quotes, backslashes and controls are copied as they are.
  bool string_text(std::string& out) {
    if (!take('"')) {
      return false;
    }
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ == text_.size()) {
        return false;
      }
      switch (text_[pos_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const auto code_point = escaped_code_point();
          if (!code_point) {
            return false;
          }
          text::append_utf8(out, *code_point);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // The code point of a \uXXXX escape whose "\u" has been read, with the low half of a
  // surrogate pair taken from the escape that must follow. No value for an unpaired surrogate.
  std::optional<char32_t> escaped_code_point() {
    const auto unit = hex_unit();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
      return std::nullopt;
    }
    if (*unit < 0xD800 || *unit > 0xDBFF) {
      return *unit;
    }
    if (!take('\\') || !take('u')) {
      return std::nullopt;
    }
    const auto low = hex_unit();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
      return std::nullopt;
    }
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

  std::optional<char32_t> hex_unit() {
    if (text_.size() - pos_ < 4) {
      return std::nullopt;
    }
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return unit;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<State> parse_state(std::string_view bytes) {
  // A byte-order mark makes the text not JSON.
  if (bytes.starts_with("\xEF\xBB\xBF") || !text::is_valid_utf8(bytes)) {
    return std::nullopt;
  }
  return Reader(bytes).document();
}

}  // namespace tessaroll::update_check
