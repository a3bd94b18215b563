/*
 * Checks, table by table, two functions on the system's proxy strings: https_proxy_from_list picks
 * the proxy for an HTTPS fetch from a proxy list, and bypasses_proxy says whether a host skips the
 * proxy.
 */
#include "network/proxy_rules.h"

#include <gtest/gtest.h>

namespace tessaroll::network {
namespace {

TEST(ProxyRulesTest, TheHttpsEntryOfAProxyListIsTaken) {
  const struct {
    const char* list;
    const char* proxy;
  } cases[] = {
      {"proxy.corp:8080", "http://proxy.corp:8080"},
      {"proxy.corp", "http://proxy.corp:80"},
      {"http=a:80;https=b:8443;ftp=c:21", "http://b:8443"},
      {"HTTPS=b:8443", "http://b:8443"},
      {"http=a:80 any:3128", "http://any:3128"},  // an entry for every scheme, after blanks
      {"https=https://secure.corp:443", "https://secure.corp:443"},
      {"[2001:db8::1]:3128", "http://[2001:db8::1]:3128"},
      {"[2001:db8::1]", "http://[2001:db8::1]:80"},
      {"first:1;second:2", "http://first:1"},
      {"http=a:80;ftp=c:21", ""},  // none for https
      {"https=", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(https_proxy_from_list(c.list), c.proxy);
  }
}

// Per the rows, "<local>" matches dotless hosts, matching ignores case, "*" is a wildcard, entries
// split on ";" or ",", and a plain name must match whole.
TEST(ProxyRulesTest, HostsOnTheBypassListGoDirect) {
  const struct {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "www.velmora-software.example", false},
      {"*.velmora-software.example", "WWW.Velmora-Software.example", true},
      {"*.velmora-software.example", "velmora-software.example", false},
      {"10.*;192.168.*", "10.1.2.3", true},
      {"10.*, *.corp", "www.corp", true},
      {"https://www.velmora-software.example", "www.velmora-software.example", true},
      {"www.velmora-software.example", "www.velmora-software.example.evil", false},
      {"*soft*", "www.velmora-software.example", true},
      {"", "intranet", false},
  };
  for (const auto& c : cases) {
    // Lists repeat across rows, so the trace names the host too.
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypassed);
  }
}

}  // namespace
}  // namespace tessaroll::network
