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
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace tessaroll::testing {

class TestWebServer {
 public:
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
  };

  // Without a TLS configuration the server speaks plain HTTP.
  explicit TestWebServer(std::optional<QSslConfiguration> tls);
  ~TestWebServer();
  TestWebServer(const TestWebServer&) = delete;
  TestWebServer& operator=(const TestWebServer&) = delete;

  // "https://localhost:PORT/path" (or http for a plain server).
  QString url(const QString& path) const;

  std::map<QByteArray, Response> routes;  // by path; any other path gets 404
  std::vector<QByteArray> requests;       // the head of each request, in order

 private:
  void accept();
  void answer(QTcpSocket* socket, const QByteArray& head);

  std::unique_ptr<QTcpServer> server_;
  bool tls_;
};

}  // namespace tessaroll::testing
