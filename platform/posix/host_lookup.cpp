/*
 * Resolves a host name with getaddrinfo into its distinct IPv4 and IPv6 addresses as text, in the
 * order the resolver gives them; any failure gives an empty list.
 */
#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace tessaroll::platform {

std::vector<std::string> look_up_host(const std::string& name) {
  // c_str would cut a name at an embedded NUL and resolve a shorter one, so such a name finds
  // nothing.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // A single socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;  // no IPv6 addresses on a machine without IPv6, and so on
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
    return {};
  }
  std::vector<std::string> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const void* address = nullptr;
    if (entry->ai_family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
    } else if (entry->ai_family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
    } else {
      continue;
    }
    char text[INET6_ADDRSTRLEN] = {};
    // An address the resolver lists more than once is kept only at its first place.
    if (::inet_ntop(entry->ai_family, address, text, sizeof text) != nullptr &&
        std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace tessaroll::platform
