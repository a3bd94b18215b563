/*
 * Decodes once and keeps the bytes from the first code point that is not white space through the
 * last one; with none, an empty view.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace tessaroll::text {

std::string_view trim_white_space(std::string_view utf8) noexcept {
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    if (!is_white_space(decode_utf8(utf8, pos))) {
      if (begin == utf8.size()) {
        begin = start;
      }
      end = pos;
    }
  }
  return begin < end ? utf8.substr(begin, end - begin) : std::string_view();
}

}  // namespace tessaroll::text
