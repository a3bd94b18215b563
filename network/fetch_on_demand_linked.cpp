// Windows: the fetch is linked into the program (libcurl.dll and WinHTTP load with it).
#include "network/fetch_on_demand.h"
#include "network/https_fetch.h"

namespace tessaroll::network {

update_check::Fetch fetch_on_demand() {
  return https_fetch();
}

}  // namespace tessaroll::network
