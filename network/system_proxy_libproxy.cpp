// libproxy knows the desktops' proxy settings, their configuration scripts and the environment
// variables; curl would read only the latter. Its answers are URLs that curl takes as they are
// ("socks5h://host:1080", "https://host:3129", "http://host" on curl's default port).
#include <curl/curl.h>
#include <proxy.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>

#include "network/decided_within.h"
#include "network/system_proxy.h"
#include "platform/environment.h"

namespace tessaroll::network {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string result = text;
  curl_free(text);
  return result;
}

// One answer of libproxy as curl names the proxy, without credentials: empty for a direct
// connection, no value for a proxy that curl cannot use for https (an ftp proxy, say).
std::optional<std::string> curl_proxy(std::string_view answer) {
  std::string text(answer);
  if (text.find("://") == std::string::npos) {
    text = "http://" + text;  // "host:port", as curl reads it
  }
  if (lower(text).starts_with("direct://")) {
    return std::string();
  }
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) {
    return std::nullopt;
  }
  *scheme = lower(*scheme);
  // libproxy's "socks" asks for SOCKS5 first, which curl would take for SOCKS4; the proxy looks
  // the name up, as it does for the other "h" and "a" forms.
  if (*scheme == "socks") {
    *scheme = "socks5h";
  }
  constexpr std::array<std::string_view, 6> USABLE = {"http",    "https",  "socks4",
                                                      "socks4a", "socks5", "socks5h"};
  if (std::find(USABLE.begin(), USABLE.end(), *scheme) == USABLE.end()) {
    return std::nullopt;
  }
  // Without a port, curl's default for the scheme applies (1080, or 443 for https), as when curl
  // reads the variable itself.
  const std::optional<std::string> port = url_part(url.get(), CURLUPART_PORT);
  return *scheme + "://" + *host + (port ? ":" + *port : "");
}

// libproxy's answers come in the order to try them; the first that curl can use decides (a
// fetch tries one proxy: a later answer is for a client that tries again after a failure).
std::string libproxy_answer(const std::string& url) {
  // A factory of its own for each decision, made and freed on the thread that uses it: a
  // decision given up on may still be running when the next one starts.
  pxProxyFactory* const factory = px_proxy_factory_new();
  if (!factory) {
    return {};
  }
  char** const proxies = px_proxy_factory_get_proxies(factory, url.c_str());
  std::string chosen;
  for (char** answer = proxies; answer && *answer; ++answer) {
    if (const std::optional<std::string> usable = curl_proxy(*answer)) {
      chosen = *usable;
      break;
    }
  }
  px_proxy_factory_free_proxies(proxies);
  px_proxy_factory_free(factory);
  return chosen;
}

std::optional<std::string> first_variable(std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (std::optional<std::string> value = platform::environment_variable(name)) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

SystemProxy system_proxy_for(const std::string& url, std::chrono::milliseconds limit) {
  SystemProxy result;
  result.proxy = decided_within(limit, [url] { return libproxy_answer(url); }).value_or("");
  // libproxy 0.4 does not read all_proxy, which curl and other programs use when no variable
  // names a proxy for the scheme; libproxy would have answered with that one. curl applies
  // no_proxy to it by its own rules.
  if (result.proxy.empty() &&
      !first_variable({"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})) {
    if (const std::optional<std::string> all = first_variable({"all_proxy", "ALL_PROXY"})) {
      result.proxy = curl_proxy(*all).value_or("");
      result.no_proxy = first_variable({"no_proxy", "NO_PROXY"}).value_or("");
    }
  }
  return result;
}

}  // namespace tessaroll::network
