// The HTTPS module on Linux (libtessaroll-network.so beside the program): its one entry, and the
// loader that turns it into the update check's fetch.
#pragma once

#include <cstddef>
#include <string>

#include "update_check/check.h"

namespace tessaroll::network {

// The module's file name; the program looks for it in its own folder.
inline constexpr const char* NETWORK_MODULE_FILE = "libtessaroll-network.so";
inline constexpr const char* NETWORK_MODULE_ENTRY = "tessaroll_network_fetch";

// The entry: fetches `url` as https_fetch() does and hands the body to `take`; answers 1 on
// success, 0 on any failure. Nothing is thrown across it.
using NetworkModuleEntry = int (*)(const char* url,
                                   void (*take)(void* to, const char* data, std::size_t size),
                                   void* to);

// The fetch of the module at `path`, loaded by the first call and kept for the rest of the
// process. A file that is missing or is no such module makes every fetch fail.
update_check::Fetch fetch_from_module(std::string path);

}  // namespace tessaroll::network
