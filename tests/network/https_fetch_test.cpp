#include "network/https_fetch.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/version.h"
#include "tests/network/test_certificates.h"
#include "tests/network/test_web_server.h"
#include "tests/network/while_serving.h"
#include "tests/support/temp_folder.h"
#include "tests/update_check/test_clock.h"

namespace tessaroll {

namespace network {

void PrintTo(HttpsFailure failure, std::ostream* out) {
  static constexpr const char* NAMES[] = {"none",    "not_https",         "network", "tls",
                                          "timeout", "insecure_redirect", "status",  "too_large"};
  *out << NAMES[static_cast<int>(failure)];
}

}  // namespace network

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using network::HttpsFailure;
using network::HttpsOptions;
using testing::ServerIdentity;
using testing::test_certificates;
using testing::TestWebServer;
using testing::while_serving;

const QByteArray MANIFEST_PATH = "/velmora-software/Tessaroll/update.json";
const QByteArray MANIFEST = R"({"version": "2026.9"})";
// What the update check asks for; the test's fetch takes the manifest from its own server.
const std::string MANIFEST_URL =
    "https://www.velmora-software.example" + MANIFEST_PATH.toStdString();

// The fetch's answer in the test servers' terms.
struct HttpsResponse {
  HttpsFailure failure = HttpsFailure::none;
  int status = 0;
  QByteArray body;
  QString error_text;
};

// The fetch blocks its thread, and the test servers answer on this one: it runs on a thread of
// its own meanwhile.
HttpsResponse https_get(const QString& url, const HttpsOptions& options = {}) {
  const network::HttpsResponse response =
      while_serving([&] { return network::https_get(url.toStdString(), options); });
  return {response.failure, response.status, QByteArray::fromStdString(response.body),
          QString::fromStdString(response.error_text)};
}

class HttpsFetchTest : public ::testing::Test {
 protected:
  static std::unique_ptr<TestWebServer> https_server(const ServerIdentity& identity) {
    return std::make_unique<TestWebServer>(testing::server_configuration(identity));
  }

  // A response as the server sends it, byte for byte, and what the fetch must make of it.
  struct RawCase {
    const char* what;
    QByteArray raw;
    HttpsFailure failure;
    QByteArray body;
  };

  template <std::size_t N>
  void expect_raw_responses(const RawCase (&cases)[N]) {
    for (const RawCase& c : cases) {
      SCOPED_TRACE(c.what);
      TestWebServer::Response raw;
      raw.raw = c.raw;
      server->routes[MANIFEST_PATH] = raw;
      const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
      EXPECT_EQ(response.failure, c.failure) << response.error_text.toStdString();
      EXPECT_EQ(response.body, c.body);
    }
  }

  // The program's options, plus the test authority.
  static HttpsOptions trusting_test_ca() {
    HttpsOptions options;
    options.extra_ca_pem = test_certificates().ca.toPem().toStdString();
    return options;
  }

#ifdef _WIN32
  // The test server runs on Qt's Schannel back-end, which cannot serve TLS under Wine 8, so no
  // exchange completes and these tests could say nothing about the fetch there: they are skipped
  // with what went wrong. SchannelFetchTest runs the fetch under Wine against other servers.
  void SetUp() override {
    server->routes["/probe"] = {200, "ok"};
    HttpsOptions options = trusting_test_ca();
    options.timeout = 2000ms;
    const HttpsResponse probe = https_get(server->url("/probe"), options);
    server->routes.erase("/probe");
    server->requests.clear();
    if (probe.failure != HttpsFailure::none) {
      GTEST_SKIP() << "the test server cannot serve TLS on this system's Schannel (the fetch "
                      "itself is tested by SchannelFetchTest): "
                   << ::testing::PrintToString(probe.failure) << " ("
                   << probe.error_text.toStdString() << ")";
    }
  }
#endif

  std::unique_ptr<TestWebServer> server = https_server(test_certificates().localhost);
};

TEST_F(HttpsFetchTest, TrustedServerGivesTheWholeBody) {
  server->routes[MANIFEST_PATH] = {200, MANIFEST};
  const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, MANIFEST);

  // A plain GET: no body, no credentials, no cookies.
  ASSERT_EQ(server->requests.size(), 1U);
  const QByteArray& request = server->requests[0];
  EXPECT_TRUE(request.startsWith("GET " + MANIFEST_PATH + " HTTP/1.1\r\n"))
      << request.toStdString();
  for (const char* field : {"content-length:", "authorization:", "cookie:"}) {
    EXPECT_FALSE(request.toLower().contains(field)) << field;
  }
}

TEST_F(HttpsFetchTest, CertificateAndHostNameAreChecked) {
  const struct {
    const char* what;
    const ServerIdentity& identity;
    bool trust_test_ca;
  } cases[] = {
      {"certificate for another host name", test_certificates().other_host, true},
      {"certificate from an unknown authority", test_certificates().untrusted, true},
      {"test authority not among the system's roots", test_certificates().localhost, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tls_server = https_server(c.identity);
    tls_server->routes[MANIFEST_PATH] = {200, MANIFEST};
    const HttpsResponse response = https_get(tls_server->url(MANIFEST_PATH),
                                             c.trust_test_ca ? trusting_test_ca() : HttpsOptions{});
    EXPECT_EQ(response.failure, HttpsFailure::tls) << response.error_text.toStdString();
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_TRUE(tls_server->requests.empty());
  }
}

// A redirect's body is discarded, whatever its size: the body cap is the final response's.
TEST_F(HttpsFetchTest, RedirectsAreFollowedWithinHttps) {
  const QByteArray OVER_CAP(1024 * 1024 + 1, 'x');
  server->routes["/new"] = {200, MANIFEST};
  server->routes["/relative"] = {301, "moved", {{"Location", "/new"}}};
  server->routes["/absolute"] = {302, "moved", {{"Location", server->url("/new").toUtf8()}}};
  server->routes["/twice"] = {307, "", {{"Location", "/relative"}}};
  server->routes["/large"] = {302, OVER_CAP, {{"Location", "/new"}}};
  server->routes["/large-chunked"].raw =
      "HTTP/1.1 302 Found\r\nLocation: /new\r\nTransfer-Encoding: chunked\r\n\r\n" +
      QByteArray::number(OVER_CAP.size(), 16) + "\r\n" + OVER_CAP + "\r\n0\r\n\r\n";
  for (const char* path : {"/relative", "/absolute", "/twice", "/large", "/large-chunked"}) {
    SCOPED_TRACE(path);
    const HttpsResponse response = https_get(server->url(path), trusting_test_ca());
    EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
    EXPECT_EQ(response.body, MANIFEST);
  }
}

// No credentials ever: not even those that a redirect names in its target.
TEST_F(HttpsFetchTest, ARedirectCannotMakeTheFetchSendCredentials) {
  server->routes["/new"] = {200, MANIFEST};
  QString target = server->url("/new");
  target.replace("https://", "https://tessaroll:secret@");
  server->routes["/old"] = {302, "", {{"Location", target.toUtf8()}}};
  const HttpsResponse response = https_get(server->url("/old"), trusting_test_ca());
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
  ASSERT_EQ(server->requests.size(), 2U);
  EXPECT_FALSE(server->requests[1].toLower().contains("authorization:"))
      << server->requests[1].toStdString();
}

TEST_F(HttpsFetchTest, NeverRedirectsToPlainHttp) {
  TestWebServer plain(std::nullopt);
  plain.routes[MANIFEST_PATH] = {200, MANIFEST};
  server->routes["/old"] = {302, "", {{"Location", plain.url(MANIFEST_PATH).toUtf8()}}};
  const HttpsResponse response = https_get(server->url("/old"), trusting_test_ca());
  EXPECT_EQ(response.failure, HttpsFailure::insecure_redirect);
  EXPECT_TRUE(response.body.isEmpty());
  EXPECT_TRUE(plain.requests.empty());

  // Nor does it start with plain HTTP.
  EXPECT_EQ(https_get(plain.url(MANIFEST_PATH), trusting_test_ca()).failure,
            HttpsFailure::not_https);
  EXPECT_TRUE(plain.requests.empty());
}

TEST_F(HttpsFetchTest, OnlyStatus200To299Succeeds) {
  const struct {
    int status;
    HttpsFailure failure;
  } cases[] = {{404, HttpsFailure::status},
               {500, HttpsFailure::status},
               {203, HttpsFailure::none},
               {299, HttpsFailure::none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server->routes[MANIFEST_PATH] = {c.status, MANIFEST};
    const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
    EXPECT_EQ(response.failure, c.failure) << response.error_text.toStdString();
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.failure == HttpsFailure::none ? MANIFEST : QByteArray());
  }
}

TEST_F(HttpsFetchTest, BodyIsCappedAtOneMebibyte) {
  const qsizetype MIB = 1024 * 1024;
  const struct {
    const char* what;
    qsizetype size;
    bool send_length;
    HttpsFailure failure;
  } cases[] = {
      {"exactly the cap", MIB, true, HttpsFailure::none},
      {"one byte more, announced", MIB + 1, true, HttpsFailure::too_large},
      {"one byte more, not announced", MIB + 1, false, HttpsFailure::too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWebServer::Response big{200, QByteArray(c.size, 'x')};
    big.send_length = c.send_length;
    server->routes[MANIFEST_PATH] = big;
    const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
    EXPECT_EQ(response.failure, c.failure) << response.error_text.toStdString();
    EXPECT_EQ(response.body.size(), c.failure == HttpsFailure::none ? c.size : 0);
  }
}

// How the body is framed, and what is not HTTP/1.x: each response as the server sends it, whole.
TEST_F(HttpsFetchTest, ResponsesAreReadByTheirFraming) {
  const QByteArray OK = "HTTP/1.1 200 OK\r\n";
  const RawCase cases[] = {
      {"chunks with an extension and a trailer",
       OK +
           "Transfer-Encoding: chunked\r\n\r\n5\r\nHallo\r\n6;x=1\r\n, Welt\r\n0\r\nX-T: 1\r\n\r\n",
       HttpsFailure::none, "Hallo, Welt"},
      {"chunks after another coding",
       OK + "Transfer-Encoding: identity, Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", HttpsFailure::none,
       "ab"},
      {"lines ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 5\n\nHallo", HttpsFailure::none,
       "Hallo"},
      {"an interim response first",
       "HTTP/1.1 100 Continue\r\n\r\n" + OK + "Content-Length: 5\r\n\r\nHallo", HttpsFailure::none,
       "Hallo"},
      {"a body up to the end of the connection",
       "HTTP/1.0 200 OK\r\nX-A: 1\r\n folded\r\n\r\nHallo", HttpsFailure::none, "Hallo"},
      {"more than the announced length", OK + "Content-Length: 2\r\n\r\nHallo", HttpsFailure::none,
       "Ha"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", HttpsFailure::none, ""},
      {"less than the announced length", OK + "Content-Length: 9\r\n\r\nHallo",
       HttpsFailure::network, ""},
      {"lengths that differ", OK + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nHallo",
       HttpsFailure::network, ""},
      {"a length that is no number", OK + "Content-Length: 5x\r\n\r\nHallo", HttpsFailure::network,
       ""},
      {"chunks cut off", OK + "Transfer-Encoding: chunked\r\n\r\n5\r\nHal", HttpsFailure::network,
       ""},
      {"a chunk longer than its size",
       OK + "Transfer-Encoding: chunked\r\n\r\n2\r\nHallo\r\n0\r\n\r\n", HttpsFailure::network, ""},
      {"a chunk size that is no number", OK + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       HttpsFailure::network, ""},
      {"a chunk larger than the body's cap",
       OK + "Transfer-Encoding: chunked\r\n\r\n100001\r\n" + QByteArray(0x100001, 'x') +
           "\r\n0\r\n\r\n",
       HttpsFailure::too_large, ""},
      {"a head cut off", OK + "Content-Len", HttpsFailure::network, ""},
      {"no HTTP", "<html>2026.9</html>", HttpsFailure::network, ""},
      {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", HttpsFailure::network, ""},
      {"HTTP/2 in words", "HTTP/2 200\r\n\r\n", HttpsFailure::network, ""},
      {"a field without a colon", OK + "Content-Length 5\r\n\r\nHallo", HttpsFailure::network, ""},
  };
  expect_raw_responses(cases);
}

// The long tail of HTTP/1.1, as RFC 9110 and 9112 want it, each response sent in one piece: a NUL
// in the head is rejected; a chunk size of more digits than any size needs is refused; a
// transfer coding before "chunked" is decoded, never passed on as the body.
TEST_F(HttpsFetchTest, TheLongTailOfHttp11) {
  const QByteArray OK = "HTTP/1.1 200 OK\r\n";
  const QByteArray CHUNKED = OK + "Transfer-Encoding: chunked\r\n\r\n";
  const QByteArray NUL(1, '\0');
  const QByteArray GZIPPED_HALLO(
      "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xF3\x48\xCC\xC9\xC9\x07\x00\xD5\x1E\xB3\x78\x05"
      "\x00\x00\x00",
      25);
  const RawCase cases[] = {
      {"a NUL in a header field", OK + "X-A: a" + NUL + "b\r\nContent-Length: 5\r\n\r\nHallo",
       HttpsFailure::network, ""},
      {"a NUL in the status line", "HTTP/1.1 200 O" + NUL + "K\r\nContent-Length: 5\r\n\r\nHallo",
       HttpsFailure::network, ""},
      {"a chunk size of 1,100 digits", CHUNKED + QByteArray(1099, '0') + "5\r\nHallo\r\n0\r\n\r\n",
       HttpsFailure::network, ""},
      {"gzip, then chunked",
       OK + "Transfer-Encoding: gzip, chunked\r\n\r\n19\r\n" + GZIPPED_HALLO + "\r\n0\r\n\r\n",
       HttpsFailure::none, "Hallo"},
      {"gzip up to the end of the connection",
       OK + "Transfer-Encoding: gzip\r\n\r\n" + GZIPPED_HALLO, HttpsFailure::none, "Hallo"},
      {"an unknown coding, then chunked",
       OK + "Transfer-Encoding: x-tessaroll, chunked\r\n\r\n5\r\nHallo\r\n0\r\n\r\n",
       HttpsFailure::network, ""},
  };
  expect_raw_responses(cases);
}

// Chunk extensions are curl's to discard: it keeps none of their bytes. A long one, sent whole,
// ends in the right body or in a failure, never in another body; one without end is cut off
// once no piece has come for as long as a wait may take, long before the total limit, while the
// server sends as fast as it is taken.
TEST_F(HttpsFetchTest, ChunkExtensionsEndInTheBodyOrAFailure) {
  const QByteArray CHUNKED = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const int length : {1020, 1021, 2000, 100000}) {
    SCOPED_TRACE(length);
    TestWebServer::Response raw;
    raw.raw = CHUNKED + "5;" + QByteArray(length, 'x') + "\r\nHallo\r\n0\r\n\r\n";
    server->routes[MANIFEST_PATH] = raw;
    const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
    EXPECT_EQ(response.body, response.failure == HttpsFailure::none ? "Hallo" : "");
  }

  server->routes[MANIFEST_PATH].flood = TestWebServer::Flood::chunk_extension;
  HttpsOptions options = trusting_test_ca();
  options.timeout = 1000ms;
  options.total_limit = 60000ms;
  const HttpsResponse endless = https_get(server->url(MANIFEST_PATH), options);
  EXPECT_EQ(endless.failure, HttpsFailure::timeout) << endless.error_text.toStdString();
  EXPECT_TRUE(endless.body.isEmpty());
  EXPECT_GT(server->sent_bytes, 0) << "the extension must have been sent";
}

// Each wait may take most of the time-out, counted from the last piece received: with the
// program's 5 seconds, a server that pauses 3 seconds before each piece of its response, the
// head's included, is not cut off, however late a loaded machine runs the fetch's clock.
TEST_F(HttpsFetchTest, LongPausesWithinTheTimeOutAreWaitedFor) {
  TestWebServer::Response slow{200, MANIFEST};
  slow.pieces = 2;
  slow.pause = 3000ms;
  slow.slow_head = true;
  server->routes[MANIFEST_PATH] = slow;
  const HttpsResponse response = https_get(server->url(MANIFEST_PATH), trusting_test_ca());
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
  EXPECT_EQ(response.body, MANIFEST);
}

// A first address of the host that never answers does not keep the fetch from the next one
// within the time-out. The silent address is a listener on 127.0.0.2 whose queue of waiting
// connections is full, so that Linux drops further connection requests to it unanswered; the
// test's resolve override gives the host that address first and the server's second.
#ifdef _WIN32
TEST_F(HttpsFetchTest, EveryAddressOfTheHostIsTried) {
  GTEST_SKIP() << "an address that drops connection requests is made with a full listen queue, "
                  "which drops them only on Linux";
}
#else
TEST_F(HttpsFetchTest, EveryAddressOfTheHostIsTried) {
  const auto port = static_cast<std::uint16_t>(QUrl(server->url("/")).port());
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
  ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 0), 0);
  std::vector<int> waiting;  // connections that fill the queue
  bool full = false;
  while (!full && waiting.size() < 8) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    pollfd connected{client, POLLOUT, 0};
    full = ::poll(&connected, 1, 300) == 0;  // its request went unanswered
    waiting.push_back(client);
  }
  const auto close_all = [&] {
    for (const int socket : waiting) {
      ::close(socket);
    }
    ::close(silent);
  };
  if (!full) {
    close_all();
    GTEST_SKIP() << "the listen queue of 127.0.0.2 does not fill here";
  }
  server->routes[MANIFEST_PATH] = {200, MANIFEST};
  const std::string host = "localhost:" + std::to_string(port) + ":";

  HttpsOptions options = trusting_test_ca();
  options.resolve = {host + "127.0.0.2,127.0.0.1"};
  const HttpsResponse response = https_get(server->url(MANIFEST_PATH), options);
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
  EXPECT_EQ(response.body, MANIFEST);

  // The first address alone: the connection is never made.
  options.resolve = {host + "127.0.0.2"};
  options.timeout = 1000ms;
  EXPECT_EQ(https_get(server->url(MANIFEST_PATH), options).failure, HttpsFailure::timeout);
  EXPECT_EQ(server->requests.size(), 1U);
  close_all();
}
#endif

// The time-out is shortened here; the program uses 5 seconds.
TEST_F(HttpsFetchTest, ASilentServerTimesOut) {
  HttpsOptions options = trusting_test_ca();
  options.timeout = 300ms;

  QTcpServer mute;  // accepts connections and never says a word, not even in the handshake
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  EXPECT_EQ(
      https_get(QStringLiteral("https://localhost:%1/").arg(mute.serverPort()), options).failure,
      HttpsFailure::timeout);

  TestWebServer::Response silent;
  silent.silent = true;
  TestWebServer::Response head_only{200, MANIFEST};
  head_only.silent_after_head = true;
  server->routes["/silent"] = silent;
  server->routes["/head-only"] = head_only;
  for (const char* path : {"/silent", "/head-only"}) {
    SCOPED_TRACE(path);
    const HttpsResponse response = https_get(server->url(path), options);
    EXPECT_EQ(response.failure, HttpsFailure::timeout) << response.error_text.toStdString();
    EXPECT_TRUE(response.body.isEmpty());
  }
}

// The time-out bounds each wait, not the whole exchange: a response that trickles in for longer
// than the time-out, never pausing as long, arrives whole, its head as well as its body.
TEST_F(HttpsFetchTest, ASlowButSteadyServerIsNotCutOff) {
  HttpsOptions options = trusting_test_ca();
  options.timeout = 1500ms;
  const struct {
    const char* what;
    QByteArray body;
    bool slow_head;
  } cases[] = {
      {"the body trickles in", QByteArray(8 * 100, 'x'), false},
      {"the head trickles in", MANIFEST, true},  // about 80 bytes, 7 in each piece
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWebServer::Response slow{200, c.body};
    slow.pieces = 12;
    slow.pause = 300ms;
    slow.slow_head = c.slow_head;
    server->routes[MANIFEST_PATH] = slow;
    const HttpsResponse response = https_get(server->url(MANIFEST_PATH), options);
    EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text.toStdString();
    EXPECT_EQ(response.body, slow.body);
  }
}

// Hostile servers: the fetch ends, within bounds, with a failure.
TEST_F(HttpsFetchTest, HostileServersEndInAFailure) {
  TestWebServer::Response huge{200, QByteArray(100 * 1024 * 1024, 'x')};
  TestWebServer::Response huge_unannounced = huge;
  huge_unannounced.send_length = false;
  server->routes["/huge"] = huge;
  server->routes["/huge-unannounced"] = huge_unannounced;
  server->routes["/loop"] = {302, {}, {{"Location", server->url("/loop").toUtf8()}}};
  for (const auto& [path, failure] : {std::pair{"/huge", HttpsFailure::too_large},
                                      std::pair{"/huge-unannounced", HttpsFailure::too_large},
                                      std::pair{"/loop", HttpsFailure::network}}) {
    SCOPED_TRACE(path);
    const HttpsResponse response = https_get(server->url(path), trusting_test_ca());
    EXPECT_EQ(response.failure, failure) << response.error_text.toStdString();
    EXPECT_TRUE(response.body.isEmpty());
  }
}

// A server that drips its response, never pausing as long as one wait may take, is cut off by
// the total limit (shortened here; the program allows 30 seconds in all and 5 for each wait).
TEST_F(HttpsFetchTest, ADrippingServerIsCutOffByTheTotalLimit) {
  EXPECT_EQ(HttpsOptions{}.timeout, 5000ms);
  EXPECT_EQ(HttpsOptions{}.total_limit, 30000ms);

  HttpsOptions options = trusting_test_ca();
  options.timeout = 1500ms;
  options.total_limit = 2500ms;
  for (const bool slow_head : {false, true}) {
    SCOPED_TRACE(slow_head ? "the head drips" : "the body drips");
    TestWebServer::Response drip{200, QByteArray(40, 'x')};
    drip.pieces = slow_head ? 100 : 40;
    drip.pause = 500ms;
    drip.slow_head = slow_head;
    server->routes[MANIFEST_PATH] = drip;
    const HttpsResponse response = https_get(server->url(MANIFEST_PATH), options);
    EXPECT_EQ(response.failure, HttpsFailure::timeout) << response.error_text.toStdString();
    EXPECT_TRUE(response.body.isEmpty());
  }
}

// A response head without end ends in a failure once the head outgrows its bound, long before
// the time-out: the client stops taking it, so the server gets rid of little more than what the
// sockets on both sides hold. A server that offers HTTP/2 gets an HTTP/1.1 request all the same.
struct HostileHead {
  const char* name;
  TestWebServer::Flood flood;
  bool offer_http2;  // the flood is then served to a client that opens HTTP/2, and an endless
                     // list of header fields to one that asks in HTTP/1.1
};

class HostileHeadTest : public HttpsFetchTest, public ::testing::WithParamInterface<HostileHead> {};

TEST_P(HostileHeadTest, EndsInAFailureWhileItsMemoryIsBounded) {
  const HostileHead& c = GetParam();
  server = std::make_unique<TestWebServer>(
      testing::server_configuration(test_certificates().localhost), c.offer_http2);
  server->routes[c.offer_http2 ? "*" : MANIFEST_PATH].flood = c.flood;
  if (c.offer_http2) {
    server->routes[MANIFEST_PATH].flood = TestWebServer::Flood::header_fields;
  }
  HttpsOptions options = trusting_test_ca();
  options.timeout = 2000ms;
  const HttpsResponse response = https_get(server->url(MANIFEST_PATH), options);
  EXPECT_EQ(response.failure, HttpsFailure::too_large) << response.error_text.toStdString();
  EXPECT_LT(server->sent_bytes, 8 * 1024 * 1024);
  ASSERT_FALSE(server->requests.empty());
  EXPECT_TRUE(server->requests.back().startsWith("GET ")) << "spoken: HTTP/1.1 only";
}

INSTANTIATE_TEST_SUITE_P(
    Floods, HostileHeadTest,
    ::testing::Values(
        HostileHead{"EndlessHeaderLine", TestWebServer::Flood::header_line, false},
        HostileHead{"EndlessHeaderFields", TestWebServer::Flood::header_fields, false},
        HostileHead{"Http2ContinuationFrames", TestWebServer::Flood::http2_continuation, true}),
    [](const ::testing::TestParamInfo<HostileHead>& param) { return param.param.name; });

// The update check with the real fetch: the served manifest decides, and a body that is not
// JSON counts as a failed fetch.
TEST_F(HttpsFetchTest, UpdateCheckOverHttps) {
  testing::TempFolder temp;
  testing::TestClock clock;
  clock.local_date(2026, 9, 3);
  clock.utc = {2026, 9, 2, 23, 30, 0, 0, 0};
  const update_check::Fetch https = network::https_fetch(trusting_test_ca());
  const update_check::Fetch fetch = [&](const std::string& url) {
    EXPECT_EQ(url, MANIFEST_URL);
    return while_serving([&] { return https(server->url(MANIFEST_PATH).toStdString()); });
  };
  const struct {
    const char* what;
    QByteArray body;
    std::string notice;
    std::string state;
  } cases[] = {
      {"manifest with a higher version", MANIFEST, "2026.9",
       R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00+00:00"})"},
      {"byte-order mark", "\xEF\xBB\xBF" + MANIFEST, "", "<missing>"},
      {"JSON nested 100,000 levels",
       "{\"version\": " + QByteArray(100000, '[') + "\"2026.9\"" + QByteArray(100000, ']') + "}",
       "", "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path state_path = temp.path() / c.what / "update-state.json";
    server->routes[MANIFEST_PATH] = {200, c.body};
    const update_check::CheckResult result =
        update_check::check(VERSION, MANIFEST_URL, state_path, fetch, clock);
    EXPECT_FALSE(result.blocked);
    EXPECT_EQ(result.notice, c.notice);
    EXPECT_EQ(testing::read_file(state_path), c.state);
  }
  EXPECT_EQ(server->requests.size(), 3U);
}

// The fetch over Windows' own TLS (Schannel): under Wine, where the tests' own servers cannot
// serve TLS, against openssl s_server processes that ctest starts beforehand (tls_servers.sh):
// with the test authority trusted, the manifest arrives whole, and a certificate for another
// host name is refused. Wine's Schannel does not check a server's certificate against the
// system's roots by itself (a fetch without the test authority succeeds there), so that check is
// left to the suite on Linux and to Windows.
#ifdef _WIN32
TEST(SchannelFetchTest, TheManifestArrivesAndTheHostNameIsChecked) {
  QFile ports(qEnvironmentVariable("TESSAROLL_TEST_CERTIFICATES") + "/servers/ports");
  if (!ports.open(QIODevice::ReadOnly)) {
    GTEST_SKIP() << "no TLS servers started (ctest starts them: network.StartTlsServers)";
  }
  const QList<QByteArray> port = ports.readAll().split('\n');
  ASSERT_GE(port.size(), 2);
  HttpsOptions options;
  options.extra_ca_pem = test_certificates().ca.toPem().toStdString();
  options.proxy = "";

  const network::HttpsResponse response =
      network::https_get("https://localhost:" + port[0].toStdString() + "/update.json", options);
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, MANIFEST.toStdString());

  const network::HttpsResponse other_host =
      network::https_get("https://localhost:" + port[1].toStdString() + "/update.json", options);
  EXPECT_EQ(other_host.failure, HttpsFailure::tls) << other_host.error_text;
  EXPECT_TRUE(other_host.body.empty());
}
#endif

// When the name server never answers, the fetch gives up at its time-out and the program ends
// right after it, though the lookup goes on: the resolver here keeps it up for 150 seconds (30
// for each of 5 tries). The name server, on a loopback address, reads the queries and never
// answers; a child process makes it its only one through a resolv.conf bind-mounted in a mount
// namespace of its own, and runs this test program as the fetch and the end of the program.
#ifdef _WIN32
TEST(FetchEndTest, TheProgramEndsWithoutWaitingForAnUnansweredLookup) {
  GTEST_SKIP() << "a silent name server is given to the program through a mount namespace, "
                  "which only Linux has";
}
#else
TEST(FetchEndTest, TheProgramEndsWithoutWaitingForAnUnansweredLookup) {
  const int name_server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(name_server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  ::inet_pton(AF_INET, "127.77.0.53", &address.sin_addr);
  if (::bind(name_server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(name_server);
    GTEST_SKIP() << "no name server can be set up here (port 53 of 127.77.0.53)";
  }
  testing::TempFolder temp;
  const std::string resolv_conf =
      temp.write("resolv.conf", "nameserver 127.77.0.53\noptions timeout:30 attempts:5\n").string();
  std::string self = "/proc/self/exe";
  std::string mode = "--fetch-and-end";
  std::string url = "https://update.tessaroll.invalid/update.json";
  char* const arguments[] = {self.data(), mode.data(), url.data(), nullptr};

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // only calls that are safe after fork() in a program with threads
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(77);
    }
    ::execv(self.c_str(), arguments);
    ::_exit(78);
  }

  // Far less than the resolver's 150 seconds, far more than a start takes.
  int status = 0;
  pid_t ended = 0;
  for (int waited_ms = 0; ended == 0 && waited_ms < 60000; waited_ms += 50) {
    std::this_thread::sleep_for(50ms);
    ended = ::waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  char query[512];
  const ssize_t asked = ::recv(name_server, query, sizeof query, MSG_DONTWAIT);
  ::close(name_server);
  ASSERT_NE(ended, 0) << "the program waited for the lookup after the fetch had given up";
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "no mount namespace here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the fetch must end by its time-out";
  EXPECT_GT(asked, 0) << "the lookup must have asked the silent name server";
}
#endif

}  // namespace
}  // namespace tessaroll
