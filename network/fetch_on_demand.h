// The update check's fetch as the program uses it. On Linux the HTTPS part (libcurl with OpenSSL
// and its other back-ends, libproxy) is a module of its own, loaded by the first fetch: the check
// fetches at most once a day, and most starts need none of those libraries, whose loading would
// cost a start far more than building its window. On Windows the fetch is linked in.
#pragma once

#include "update_check/check.h"

namespace tessaroll::network {

// https_fetch() with its default options. A module that cannot be loaded makes every fetch fail
// (no value), as a fetch without a network does.
update_check::Fetch fetch_on_demand();

}  // namespace tessaroll::network
