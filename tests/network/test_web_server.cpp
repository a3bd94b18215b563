/*
 * Serves canned HTTP answers on the loopback address. The constructor picks a TLS or a plain
 * server and sends each pending connection to accept, which buffers the socket's bytes until a
 * blank line ends the request head. answer records that head, looks up the route by the request
 * target and writes the response. Bodies go out either through send_as_taken, which refills the
 * socket only while little is queued, or through send_slowly, in timed pieces; flood feeds a head
 * without end through send_as_taken. Sockets delete themselves once disconnected.
 */
#include "tests/network/test_web_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tessaroll::testing {

namespace {

// A body (or a whole response) sent in pieces, each after a pause; then the connection is
// closed.
struct SlowBody {
  QTcpSocket* socket;
  QByteArray rest;
  qsizetype piece_size;
  std::chrono::milliseconds pause;
};

// Each firing writes one piece and schedules the next; the timer lambda holds the shared SlowBody,
// keeping it alive between firings. The socket is the timer's context, so a deleted socket cancels
// the remaining pieces.
void send_slowly(const std::shared_ptr<SlowBody>& body) {
  // Precise: a coarse timer may fire 5 % late, which turns a pause just short of a time-out into
  // one beyond it.
  QTimer::singleShot(body->pause, Qt::PreciseTimer, body->socket, [body] {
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

TestWebServer::TestWebServer(std::optional<QSslConfiguration> tls, bool offer_http2)
    : tls_(tls.has_value()) {
  if (tls) {
    // Offered protocols go into the TLS handshake (ALPN), HTTP/2 first.
    auto ssl_server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = *tls;
    if (offer_http2) {
      configuration.setAllowedNextProtocols(
          {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    }
    ssl_server->setSslConfiguration(configuration);
    server_ = std::move(ssl_server);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  // A QSslServer reports a pending connection only once its handshake has finished.
  QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                   [this] { accept(); });
  // No port is given, so the system picks one; url() reads it back.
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
  // One signal may stand for several connections, so all pending ones are taken.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      // Each connection gets one answer; bytes after the head are read and dropped so they do not
      // pile up.
      if (received->contains("\r\n\r\n")) {
        socket->readAll();  // answered already
        return;
      }
      *received += socket->readAll();
      const qsizetype end = received->indexOf("\r\n\r\n");
      if (end >= 0) {
        // The head keeps its closing blank line, for example "GET /a HTTP/1.1\r\nHost: x\r\n\r\n".
        answer(socket, received->left(end + 4));
      }
    });
  }
}

void TestWebServer::answer(QTcpSocket* socket, const QByteArray& head) {
  requests.push_back(head);
  // The request target is the second space-separated token: "GET /a HTTP/1.1" gives "/a" and "PRI
  // * HTTP/2.0" gives "*". A head without a space gives an empty path, which falls to 404.
  const QByteArray path = head.split(' ').value(1);
  const auto route = routes.find(path);
  const Response response = route != routes.end() ? route->second : Response{404, "not here"};
  if (response.silent) {
    return;
  }
  if (response.flood != Flood::none) {
    flood(socket, response.flood);
    return;
  }
  if (!response.raw.isEmpty()) {
    socket->write(response.raw);
    socket->disconnectFromHost();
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
  if (response.silent_after_head) {
    socket->write(out);
    return;
  }

  QByteArray slow = response.body;
  // With slow_head the status line and headers travel inside the timed pieces instead of at once.
  if (response.slow_head) {
    slow.prepend(out);
  } else {
    socket->write(out);
  }
  // Without a pause, the body goes out in 64 KiB pieces as the client takes them, and an empty
  // piece ends the connection.
  if (response.pause.count() == 0) {
    auto rest = std::make_shared<QByteArray>(std::move(slow));
    send_as_taken(socket, [rest] {
      const QByteArray piece = rest->left(64 * 1024);
      rest->remove(0, piece.size());
      return piece;
    });
    return;
  }
  // The piece size is rounded up, so 10 bytes in 3 pieces go out as 4, 4 and 2.
  const int pieces = std::max(response.pieces, 1);
  send_slowly(std::make_shared<SlowBody>(
      SlowBody{socket, slow, (slow.size() + pieces - 1) / pieces, response.pause}));
}

void TestWebServer::flood(QTcpSocket* socket, Flood kind) {
  QByteArray start;
  QByteArray more;
  if (kind == Flood::http2_continuation) {
    // A frame header is a 24-bit length, the type, the flags and a 31-bit stream id whose reserved
    // top bit is masked off.
    const auto frame = [](quint8 type, const QByteArray& payload, quint32 stream) {
      QByteArray out;
      const auto size = static_cast<quint32>(payload.size());
      out += static_cast<char>((size >> 16) & 0xFF);
      out += static_cast<char>((size >> 8) & 0xFF);
      out += static_cast<char>(size & 0xFF);
      out += static_cast<char>(type);
      out += '\0';  // no flag: neither END_HEADERS nor END_STREAM
      out += static_cast<char>((stream >> 24) & 0x7F);
      out += static_cast<char>((stream >> 16) & 0xFF);
      out += static_cast<char>((stream >> 8) & 0xFF);
      out += static_cast<char>(stream & 0xFF);
      return out + payload;
    };
    // HPACK: literal header fields without indexing, new name "x-pad", a value of 100 bytes.
    QByteArray fields;
    // Each field takes 8 + 100 = 108 bytes, so 151 fields (16308 bytes) fit in the 16384 bytes of
    // the default maximum frame size.
    while (fields.size() + 108 <= 16384) {
      fields += QByteArray("\x00\x05x-pad\x64", 8) + QByteArray(100, 'a');
    }
    start = frame(0x4, {}, 0) + frame(0x1, "\x88", 1);  // SETTINGS; HEADERS ":status: 200"
    for (int i = 0; i < 4; ++i) {
      more += frame(0x9, fields, 1);  // CONTINUATION
    }
  } else if (kind == Flood::chunk_extension) {
    start = "HTTP/1.1 200 Test\r\nTransfer-Encoding: chunked\r\n\r\n5;x=";
    more = QByteArray(64 * 1024, 'a');
  } else {
    start = "HTTP/1.1 200 Test\r\n";
    // For header_fields, each complete line is 7 + 90 + 2 = 99 bytes, and doubling stops at 1024
    // lines (101376 bytes). For header_line, the block already holds 64 KiB, so no doubling
    // happens.
    more = kind == Flood::header_line ? QByteArray(64 * 1024, 'a')
                                      : QByteArray("X-Pad: ") + QByteArray(90, 'a') + "\r\n";
    if (kind == Flood::header_line) {
      start += "X-Pad: ";
    }
    while (more.size() < 64 * 1024) {
      more += more;
    }
  }
  socket->write(start);
  // The generator never returns an empty piece, so a flood ends only when the client stops holding
  // the connection.
  send_as_taken(socket, [more] { return more; });
}

void TestWebServer::send_as_taken(QTcpSocket* socket, std::function<QByteArray()> next) {
  auto* const tls = qobject_cast<QSslSocket*>(socket);
  // Once `done` is set, later write reports find nothing more to send.
  auto pump = [socket, tls, next = std::move(next), done = false]() mutable {
    constexpr qint64 QUEUED = 256 * 1024;
    while (!done && socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < QUEUED) {
      const QByteArray piece = next();
      if (piece.isEmpty()) {
        done = true;
        socket->disconnectFromHost();  // once all is sent
      } else {
        socket->write(piece);
      }
    }
  };
  // Shared, so both signal connections and the first call use one generator and one `done` flag.
  auto shared_pump = std::make_shared<decltype(pump)>(std::move(pump));
  // Each report of bytes taken adds to sent_bytes and refills the queue.
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, shared_pump](qint64 written) {
    sent_bytes += written;
    (*shared_pump)();
  });
  // Encrypted bytes leaving the socket lower the queued total too, so they also trigger a refill.
  if (tls) {
    QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls,
                     [shared_pump] { (*shared_pump)(); });
  }
  (*shared_pump)();
}

}  // namespace tessaroll::testing
