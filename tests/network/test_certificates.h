// Certificates for the HTTPS tests, made with the openssl command once per test run: a test
// certificate authority and server certificates signed by it or by a stranger.
#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace tessaroll::testing {

struct ServerIdentity {
  QSslCertificate certificate;
  QSslKey key;
};

struct TestCertificates {
  QSslCertificate ca;         // the authority that the tests trust
  ServerIdentity localhost;   // "localhost", signed by `ca`
  ServerIdentity other_host;  // "other.example", signed by `ca`
  ServerIdentity untrusted;   // "localhost", signed by an authority that nobody trusts
};

// Throws std::runtime_error when the openssl command is missing or fails.
const TestCertificates& test_certificates();

// A server-side TLS configuration presenting `identity`.
QSslConfiguration server_configuration(const ServerIdentity& identity);

}  // namespace tessaroll::testing
