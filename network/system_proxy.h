// The proxy that the system names for a URL.
#pragma once

#include <chrono>
#include <string>

namespace tessaroll::network {

// The whole decision (reading the settings, finding and running a configuration script) gets
// this long; after it the fetch goes without a proxy.
inline constexpr std::chrono::milliseconds PROXY_DECISION_LIMIT{3000};

struct SystemProxy {
  // As libcurl names it ("http://host:port", "socks5h://host", "https://host:port"); empty for a
  // direct connection. Credentials that a setting may hold are left out: the fetch never sends
  // any.
  std::string proxy;
  // The hosts that libcurl reaches directly all the same, in its own CURLOPT_NOPROXY form (the
  // no_proxy variable); empty where the decision has already taken them into account.
  std::string no_proxy;
};

// The proxy for `url`. Linux: what libproxy answers (https_proxy, no_proxy, the desktop's
// settings and configuration scripts), and all_proxy where libproxy does not read it. Windows:
// the user's Internet settings as WinHTTP reads them, automatic detection and configuration
// scripts included. A decision that takes longer than `limit` counts as none: no proxy.
SystemProxy system_proxy_for(const std::string& url,
                             std::chrono::milliseconds limit = PROXY_DECISION_LIMIT);

}  // namespace tessaroll::network
