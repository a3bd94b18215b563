// Looking up the addresses of a host name, for a network connection.
#pragma once

#include <string>
#include <vector>

namespace tessaroll::platform {

// The addresses of the host `name` (ASCII, as a URL holds it), as numeric texts ("192.0.2.7",
// "2001:db8::7") in the system's order of preference, each once; empty when the name has none or
// cannot be looked up. Blocks until the system's resolver answers or gives up, which takes
// minutes when a name server keeps silent: call it on a thread that nothing has to wait for.
std::vector<std::string> look_up_host(const std::string& name);

}  // namespace tessaroll::platform
