// The Windows proxy list and bypass list formats, which no library here reads for us: WinHTTP
// applies neither to a static proxy setting.
#include "network/proxy_rules.h"

#include <cctype>
#include <vector>

namespace tessaroll::network {

namespace {

std::vector<std::string_view> entries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> found;
  while (!list.empty()) {
    const size_t end = list.find_first_of(separators);
    const std::string_view entry = list.substr(0, end);
    if (!entry.empty()) {
      found.push_back(entry);
    }
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return found;
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Whether `text` matches `pattern`, in which '*' stands for any run of characters.
bool matches(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;  // where the last '*' stood in the pattern
  size_t resume = 0;                     // and where in the text its run ends for now
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// "host:port" or "scheme://host:port" as libcurl takes it.
std::string as_proxy_url(std::string_view entry) {
  std::string url(entry);
  if (url.find("://") == std::string::npos) {
    url = "http://" + url;
  }
  const size_t host = url.find("://") + 3;
  const size_t bracket = url.find(']', host);  // an IPv6 address
  if (url.find(':', bracket == std::string::npos ? host : bracket) == std::string::npos) {
    url += ":80";
  }
  return url;
}

}  // namespace

std::string https_proxy_from_list(std::string_view list) {
  std::string_view for_all;
  for (const std::string_view entry : entries(list, "; \t\r\n")) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (for_all.empty()) {
        for_all = entry;
      }
    } else if (entry.substr(0, equals).size() == 5 && matches("https", entry.substr(0, equals)) &&
               equals + 1 < entry.size()) {
      return as_proxy_url(entry.substr(equals + 1));
    }
  }
  return for_all.empty() ? std::string() : as_proxy_url(for_all);
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host) {
  for (std::string_view entry : entries(bypass_list, ";, \t\r\n")) {
    if (entry == "<local>") {
      if (host.find('.') == std::string_view::npos) {
        return true;
      }
      continue;
    }
    if (const size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
      entry.remove_prefix(scheme + 3);
    }
    if (matches(entry, host)) {
      return true;
    }
  }
  return false;
}

}  // namespace tessaroll::network
