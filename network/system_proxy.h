// The proxy that the system names for a URL.
#pragma once

#include <string>

namespace tessaroll::network {

// The proxy for `url` as libcurl names it ("http://host:port", "socks5h://host:port"), or an
// empty text for a direct connection. Linux: what Qt's system proxy query gives (libproxy:
// https_proxy, no_proxy and the desktop's settings). Windows: the user's Internet settings as
// WinHTTP reads them, automatic detection and configuration scripts included. Credentials that
// a setting may hold are left out: the fetch never sends any.
std::string system_proxy_for(const std::string& url);

}  // namespace tessaroll::network
