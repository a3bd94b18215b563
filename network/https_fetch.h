// The HTTPS GET of the update manifest, over libcurl, through the system's proxy for the URL.
// The server's certificate and host name are checked against the system's trusted roots;
// redirects are followed, but only to https; only a final status of 200 to 299 counts; the
// response head and the body are capped, and so is each wait for data and the whole exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update_check/check.h"

namespace tessaroll::network {

struct HttpsOptions {
  // Allowed for establishing the connection (name lookup, proxy, TCP and TLS handshake) and for
  // each later wait for the server, counted from the last piece that curl handed over (a line of
  // the head, a piece of the body); it does not bound the whole exchange.
  std::chrono::milliseconds timeout{5000};
  // The whole exchange ends after this long in any case. A manifest is a few hundred bytes, so a
  // well-behaved server is done long before; a server that sends one byte every few seconds
  // never lets a single wait run out, and without this bound would hold up the start for weeks.
  std::chrono::milliseconds total_limit{30000};
  // A larger body is a failure.
  std::int64_t max_body_bytes = 1024 * 1024;
  // A larger response head (status lines and header fields of every response of the exchange,
  // interim ones and the trailer included) is a failure. Real ones take a few hundred bytes.
  std::int64_t max_head_bytes = 64 * 1024;
  // Certificate authorities to trust, as PEM text, in place of the system's roots: with Schannel
  // (Windows) they replace Windows' certificate store, with OpenSSL (Linux) the CA bundle. The
  // program leaves this empty; tests put their own certificate authority here.
  std::string extra_ca_pem;
  // The proxy as libcurl names it ("http://host:port"; empty for a direct connection). Without a
  // value, the system's proxy for the URL (see system_proxy.h).
  std::optional<std::string> proxy;
  // Names resolved to fixed addresses, as libcurl's CURLOPT_RESOLVE takes them
  // ("host:port:address,address"). For tests; the program leaves this empty.
  std::vector<std::string> resolve;
};

enum class HttpsFailure {
  none,
  not_https,          // the address is no valid https URL
  network,            // name lookup, connection, proxy, a broken or malformed exchange, too many
                      // redirects
  tls,                // handshake, certificate or host-name check failed
  timeout,            // no connection in time, the server kept silent for longer than the
                      // time-out, or the whole exchange took longer than the total limit
  insecure_redirect,  // a redirect from https to http
  status,             // a final status outside 200 to 299
  too_large,          // the head or the body is larger than its cap
};

struct HttpsResponse {
  HttpsFailure failure = HttpsFailure::none;
  int status = 0;          // the final HTTP status; 0 when none arrived
  std::string body;        // the whole body; only when there is no failure
  std::string error_text;  // what went wrong, for diagnostics only
};

// Fetches `url`, blocking the calling thread until the exchange has ended. Needs no event loop.
HttpsResponse https_get(const std::string& url, const HttpsOptions& options = {});

// The update check's fetch: the body of https_get, or no value on any failure.
update_check::Fetch https_fetch(HttpsOptions options = {});

}  // namespace tessaroll::network
