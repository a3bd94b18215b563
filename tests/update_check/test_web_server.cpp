/*
 * Serves the fetch tests: the constructor picks a TLS or plain server and listens on localhost,
 * `accept` gathers each connection's bytes until the blank line ending the request head, and
 * `answer` records that head and replies from `routes`. The reply's flags choose how much of it is
 * sent, and a paused body is handed to a chain of timers that write it piece by piece and then
 * close the connection.
 */
#include "tests/update_check/test_web_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace tessaroll::testing {

namespace {

// A body sent in pieces, each after a pause; then the connection is closed.
struct SlowBody {
  QTcpSocket* socket;
  QByteArray rest;
  qsizetype piece_size;
  std::chrono::milliseconds pause;
};

void send_slowly(const std::shared_ptr<SlowBody>& body) {
  // The socket is the timer's context, so a pending piece is dropped if the socket is gone; the
  // captured `shared_ptr` keeps the body alive from one timer to the next.
  QTimer::singleShot(body->pause, body->socket, [body] {
    body->socket->write(body->rest.left(body->piece_size));
    body->rest.remove(0, body->piece_size);
    if (body->rest.isEmpty()) {
      body->socket->disconnectFromHost();
    } else {
      send_slowly(body);
    }
  });
}

}  // namespace

TestWebServer::TestWebServer(std::optional<QSslConfiguration> tls) : tls_(tls.has_value()) {
  if (tls) {
    auto ssl_server = std::make_unique<QSslServer>();
    ssl_server->setSslConfiguration(*tls);
    server_ = std::move(ssl_server);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                   [this] { accept(); });
  // No port is given, so a free one is chosen, and `url` reads it back with `serverPort`.
  if (!server_->listen(QHostAddress::LocalHost)) {
    throw std::runtime_error("the test server cannot listen: " +
                             server_->errorString().toStdString());
  }
}

TestWebServer::~TestWebServer() = default;

QString TestWebServer::url(const QString& path) const {
  return QStringLiteral("%1://localhost:%2%3")
      .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(server_->serverPort())
      .arg(path);
}

void TestWebServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The bytes gathered so far are shared across this socket's `readyRead` calls, since a request
    // head may arrive in several reads.
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      // Once the head is complete the request has been answered, and any later bytes such as a
      // body are read and dropped.
      if (received->contains("\r\n\r\n")) {
        socket->readAll();  // answered already
        return;
      }
      *received += socket->readAll();
      const qsizetype end = received->indexOf("\r\n\r\n");
      if (end >= 0) {
        // The head passed on includes its closing CR LF CR LF, which is 4 bytes past `end`.
        answer(socket, received->left(end + 4));
      }
    });
  }
}

void TestWebServer::answer(QTcpSocket* socket, const QByteArray& head) {
  requests.push_back(head);
  // The path is the second space-separated field of the request line; if it is missing, `value`
  // gives an empty array, which no route matches, so the reply is 404.
  const QByteArray path = head.split(' ').value(1);
  const auto route = routes.find(path);
  const Response response = route != routes.end() ? route->second : Response{404, "not here"};
  // A silent route still records the request but leaves the connection open with no reply.
  if (response.silent) {
    return;
  }

  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
  if (response.send_length) {
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  }
  out += "Connection: close\r\n";
  for (const auto& [name, value] : response.headers) {
    out += name + ": " + value + "\r\n";
  }
  out += "\r\n";
  socket->write(out);
  if (response.silent_after_head) {
    return;
  }

  if (response.pause.count() == 0) {
    socket->write(response.body);
    socket->disconnectFromHost();
    return;
  }
  // Piece size is rounded up: a 10-byte body in 3 pieces is sent as 4, 4 and 2 bytes, and a count
  // below 1 is taken as 1.
  const int pieces = std::max(response.pieces, 1);
  send_slowly(std::make_shared<SlowBody>(SlowBody{
      socket, response.body, (response.body.size() + pieces - 1) / pieces, response.pause}));
}

}  // namespace tessaroll::testing
