// A small HTTP/1.1 server on 127.0.0.1 for the fetch tests, with TLS or without. It answers each
// connection once, by the request's path, and then closes it. It runs on the test's own thread,
// served by whatever event loop runs there (the fetch runs one while it waits).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace tessaroll::testing {

class TestWebServer {
 public:
  enum class Flood {
    none,
    header_line,    // "HTTP/1.1 200", then one header field that never ends
    header_fields,  // "HTTP/1.1 200", then header fields without end
    // HTTP/2 (served to the request "PRI * HTTP/2.0" that opens it): the server's settings, then
    // a HEADERS frame and CONTINUATION frames without end, none of them ending the head
    http2_continuation,
    // a chunked body whose first chunk-size line has an extension without end
    chunk_extension,
  };

  struct Response {
    Response(int status_code = 200, QByteArray content = {},
             QList<QPair<QByteArray, QByteArray>> header_fields = {})
        : status(status_code), body(std::move(content)), headers(std::move(header_fields)) {}

    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool send_length = true;  // without Content-Length the body ends when the connection closes
    bool silent = false;      // reads the request and never answers
    bool silent_after_head = false;      // sends the status line and headers, then nothing more
    int pieces = 1;                      // the body is sent in this many pieces ...
    std::chrono::milliseconds pause{0};  // ... with this pause before each
    bool slow_head = false;              // the pieces hold the whole response, head included
    Flood flood = Flood::none;           // a head (or framing) without end, sent as taken
    QByteArray raw;  // when not empty, sent as it is in place of all of the above
  };

  // Without a TLS configuration the server speaks plain HTTP. With `offer_http2` it offers
  // HTTP/2 before HTTP/1.1 in the TLS handshake (ALPN), and a client that offers HTTP/2 too gets
  // it.
  explicit TestWebServer(std::optional<QSslConfiguration> tls, bool offer_http2 = false);
  ~TestWebServer();
  TestWebServer(const TestWebServer&) = delete;
  TestWebServer& operator=(const TestWebServer&) = delete;

  // "https://localhost:PORT/path" (or http for a plain server).
  QString url(const QString& path) const;

  // By path; any other path gets 404. HTTP/2 opens with the request "PRI * HTTP/2.0", served by
  // the route "*".
  std::map<QByteArray, Response> routes;
  std::vector<QByteArray> requests;  // the head of each request, in order
  qint64 sent_bytes = 0;             // of the bodies and floods that the clients have taken

 private:
  void accept();
  void answer(QTcpSocket* socket, const QByteArray& head);
  void flood(QTcpSocket* socket, Flood kind);
  // Sends what `next` gives, a piece at a time, whenever the client has taken most of what is
  // queued: a large answer never holds up the event loop that the client runs on too, and a flood
  // runs only as fast as the client reads. An empty piece ends the answer and the connection.
  void send_as_taken(QTcpSocket* socket, std::function<QByteArray()> next);

  std::unique_ptr<QTcpServer> server_;
  bool tls_;
};

}  // namespace tessaroll::testing
