#include "platform/host_lookup.h"

#include "platform/win32/win32.h"
// after windows.h, which WIN32_LEAN_AND_MEAN keeps from including the old winsock.h
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace tessaroll::platform {

namespace {

// Winsock needs starting once per process before its first call; it is never stopped, as the
// sockets of the toolkit share it.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::vector<std::string> look_up_host(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || !winsock_started()) {
    return {};
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(win32::to_wide(name).c_str(), nullptr, &hints, &found) != 0) {
    return {};
  }
  std::vector<std::string> addresses;
  for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
    const void* address = nullptr;
    if (entry->ai_family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
    } else if (entry->ai_family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
    } else {
      continue;
    }
    wchar_t text[INET6_ADDRSTRLEN] = {};
    if (::InetNtopW(entry->ai_family, address, text, INET6_ADDRSTRLEN) != nullptr) {
      std::string utf8 = win32::to_utf8(text);
      if (std::find(addresses.begin(), addresses.end(), utf8) == addresses.end()) {
        addresses.push_back(std::move(utf8));
      }
    }
  }
  ::FreeAddrInfoW(found);
  return addresses;
}

}  // namespace tessaroll::platform
