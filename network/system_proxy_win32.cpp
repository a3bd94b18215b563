// WinHTTP reads the user's Internet settings and runs automatic detection and configuration
// scripts; it is part of Windows, so the package needs no proxy library of its own.
// curl.h brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <optional>
#include <string>

#include "common/version.h"
#include "network/decided_within.h"
#include "network/proxy_rules.h"
#include "network/system_proxy.h"

namespace tessaroll::network {

namespace {

std::wstring wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string utf8(const wchar_t* text) {
  if (!text) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size - 1));
  return result;
}

// The texts that WinHTTP hands over belong to the caller, who frees them with GlobalFree.
struct GlobalText {
  explicit GlobalText(LPWSTR owned = nullptr) : text(owned) {}
  ~GlobalText() {
    if (text) {
      GlobalFree(text);
    }
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  LPWSTR text;
};

struct InternetDeleter {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};

std::string host_of(const std::string& url) {
  CURLU* const parsed = curl_url();
  std::string host;
  char* part = nullptr;
  if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(parsed);
  return host;
}

// The proxy for `url` from a list and its bypass list, as WinHTTP gives them.
std::string from_lists(const std::string& url, const wchar_t* proxies, const wchar_t* bypass) {
  if (!proxies || bypasses_proxy(utf8(bypass), host_of(url))) {
    return {};
  }
  return https_proxy_from_list(utf8(proxies));
}

// What automatic detection or the configuration script says for `url`; no value when neither
// gives an answer (no script found, a script that fails), and the static setting applies then,
// as in the browsers.
std::optional<std::string> automatic_proxy(const std::string& url, bool detect,
                                           const wchar_t* script) {
  const std::string user_agent = "Tessaroll/" + std::string(VERSION);
  const std::unique_ptr<void, InternetDeleter> session(
      WinHttpOpen(wide(user_agent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    return std::nullopt;
  }
  // Each step of fetching a script is bounded like the fetch; the whole decision by
  // system_proxy_for's limit.
  WinHttpSetTimeouts(session.get(), 5000, 5000, 5000, 5000);
  WINHTTP_AUTOPROXY_OPTIONS automatic{};
  if (detect) {
    automatic.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    automatic.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (script) {
    automatic.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    automatic.lpszAutoConfigUrl = script;
  }
  automatic.fAutoLogonIfChallenged = FALSE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), wide(url).c_str(), &automatic, &info)) {
    return std::nullopt;
  }
  const GlobalText proxies(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    return std::string();
  }
  return from_lists(url, proxies.text, bypass.text);
}

// Runs on a thread of its own (decided_within), with a session of its own: a decision given up
// on may still be running when the next one starts.
std::string decide(const std::string& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
    return {};
  }
  const GlobalText script(settings.lpszAutoConfigUrl);
  const GlobalText proxies(settings.lpszProxy);
  const GlobalText bypass(settings.lpszProxyBypass);
  if (settings.fAutoDetect || script.text) {
    if (const std::optional<std::string> found =
            automatic_proxy(url, settings.fAutoDetect != FALSE, script.text)) {
      return *found;
    }
  }
  return from_lists(url, proxies.text, bypass.text);
}

}  // namespace

SystemProxy system_proxy_for(const std::string& url, std::chrono::milliseconds limit) {
  return {decided_within(limit, [url] { return decide(url); }).value_or(""), ""};
}

}  // namespace tessaroll::network
