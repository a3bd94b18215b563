// A plain HTTPS GET in HTTP/1.1 over Qt Network's QSslSocket, for the update manifest. The
// server's certificate and host name are checked against the system's trusted roots; redirects
// are followed, but never from https to http; only a final status of 200 to 299 counts; the
// response head and the body are capped, and so is the time of each wait and of the whole
// exchange. No proxy or TLS setting is changed from Qt's defaults.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>

#include "update_check/check.h"

namespace tessaroll {

struct HttpsOptions {
  // Allowed for establishing the connection (name lookup, TCP and TLS handshake) and for each
  // later wait for the server; it does not bound the whole exchange.
  std::chrono::milliseconds timeout{5000};
  // The whole exchange ends after this long in any case. A manifest is a few hundred bytes, so a
  // well-behaved server is done long before; a server that sends one byte every few seconds
  // never lets a single wait run out, and without this bound would hold up the start for weeks.
  std::chrono::milliseconds total_limit{30000};
  // A larger body is a failure.
  qint64 max_body_bytes = 1024 * 1024;
  // A larger response head (status line and header fields, those of interim responses and the
  // trailer of a chunked body included) is a failure. Real ones take a few hundred bytes.
  qint64 max_head_bytes = 64 * 1024;
  // Trusted in addition to the system's roots. The program leaves this empty; tests put their
  // own certificate authority here.
  QList<QSslCertificate> extra_ca_certificates;
};

enum class HttpsFailure {
  none,
  not_https,          // the address is no valid https URL
  network,            // name lookup, connection, a broken or malformed exchange, too many
                      // redirects
  tls,                // handshake, certificate or host-name check failed
  timeout,            // the server kept silent for longer than the time-out, or the whole
                      // exchange took longer than the total limit
  insecure_redirect,  // a redirect from https to http
  status,             // a final status outside 200 to 299
  too_large,          // the head or the body is larger than its cap
};

struct HttpsResponse {
  HttpsFailure failure = HttpsFailure::none;
  int status = 0;      // the final HTTP status; 0 when none arrived
  QByteArray body;     // the whole body; only when there is no failure
  QString error_text;  // what went wrong, for diagnostics only
};

// Fetches `url`. Runs a local event loop on the calling thread (user input is held back) until
// the exchange has ended, so it blocks its caller; a QCoreApplication must exist.
HttpsResponse https_get(const QUrl& url, const HttpsOptions& options = {});

// The update check's fetch: the body of https_get, or no value on any failure.
update_check::Fetch https_fetch(HttpsOptions options = {});

}  // namespace tessaroll
