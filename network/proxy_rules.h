// The rules of the Windows proxy settings, as text: which entry of a proxy list serves an https
// URL, and whether a host is on the list of hosts reached directly. Pure text functions, so that
// Linux tests check them too.
#pragma once

#include <string>
#include <string_view>

namespace tessaroll::network {

// The proxy for https URLs from a proxy list as the Internet settings and WinHTTP write it:
// entries separated by ';' or blanks, each "host:port" for every scheme or "scheme=host:port"
// for one ("http=a:80;https=b:8443"). Given as libcurl names it ("http://b:8443"; a proxy
// without a port listens on 80); empty when the list names none for https.
std::string https_proxy_from_list(std::string_view list);

// Whether `host` is on a bypass list: entries separated by ';', ',' or blanks, each a host
// pattern in which '*' stands for any text ("*.example.com", "10.*"), compared without regard to
// case, or "<local>" for every name without a dot.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

}  // namespace tessaroll::network
