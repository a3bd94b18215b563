// Hand-written on QSslSocket rather than taken from QNetworkAccessManager, because the bounds are
// the point: Qt 6.4 gathers a response head without limit (an HTTP/1.1 head byte by byte, an
// HTTP/2 head from CONTINUATION frames) and gives no sign while it arrives, so neither the memory
// nor the wait of a head could be bounded there.
// Each wait has a timer of its own, restarted by every byte from the server:
// QNetworkRequest::setTransferTimeout restarts only on body data, never while a head arrives.
// Names are looked up on a thread that nothing waits for: Qt's lookups run on a thread pool that
// the end of the program waits for, however long a silent name server keeps them up.
#include "app/https_fetch.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/version.h"
#include "platform/host_lookup.h"

namespace tessaroll {

namespace {

// Browsers give up after 20 redirects too.
constexpr int MAX_REDIRECTS = 20;
// A chunk-size line is a hexadecimal number and perhaps an extension; no real one comes close.
constexpr qsizetype MAX_CHUNK_LINE = 1024;

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A response head: the status and the header fields, names in lower case.
struct Head {
  int status = 0;
  std::vector<std::pair<QByteArray, QByteArray>> fields;

  std::vector<QByteArray> values(const QByteArray& name) const {
    std::vector<QByteArray> found;
    for (const auto& [field, value] : fields) {
      if (field == name) {
        found.push_back(value);
      }
    }
    return found;
  }
};

// The head in `text` (status line and header fields, each line ended by CR LF or LF). No value
// when it is not one of HTTP/1.x.
std::optional<Head> parse_head(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) {
      line.chop(1);
    }
  }
  // "HTTP/1.1 200 OK": version, a blank, three digits, then a blank and a reason or nothing.
  const QByteArray& status_line = lines.value(0);
  if (status_line.size() < 12 || !status_line.startsWith("HTTP/1.") ||
      !std::isdigit(static_cast<unsigned char>(status_line[7])) || status_line[8] != ' ' ||
      (status_line.size() > 12 && status_line[12] != ' ')) {
    return std::nullopt;
  }
  Head head;
  for (int i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(status_line[i]))) {
      return std::nullopt;
    }
    head.status = head.status * 10 + (status_line[i] - '0');
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.isEmpty()) {
      break;
    }
    if (line[0] == ' ' || line[0] == '\t') {  // a continuation of the field before
      if (head.fields.empty()) {
        return std::nullopt;
      }
      head.fields.back().second += ' ' + line.trimmed();
      continue;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
      return std::nullopt;
    }
    head.fields.emplace_back(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  return head;
}

// The length announced in Content-Length: no value when there is none, -1 when it is not one
// number (several fields must agree).
std::optional<qint64> content_length(const Head& head) {
  const std::vector<QByteArray> values = head.values("content-length");
  if (values.empty()) {
    return std::nullopt;
  }
  for (const QByteArray& value : values) {
    if (value != values.front() || value.isEmpty() || value.size() > 18) {
      return -1;
    }
    for (const char c : value) {
      if (c < '0' || c > '9') {
        return -1;
      }
    }
  }
  return values.front().toLongLong();
}

// Whether the body comes in chunks: the last transfer coding is "chunked".
bool is_chunked(const Head& head) {
  QByteArray codings;
  for (const QByteArray& value : head.values("transfer-encoding")) {
    codings += ',' + value;
  }
  return codings.split(',').constLast().trimmed().toLower() == "chunked";
}

// The request: GET without body, parameters or credentials, with the fields that every request
// of this client carries.
QByteArray request_text(const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) {
    target = "/";
  }
  if (url.hasQuery()) {
    target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  }
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) {
    host = '[' + host + ']';
  }
  if (url.port(443) != 443) {
    host += ':' + QByteArray::number(url.port());
  }
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Tessaroll/" +
         QByteArray(VERSION.data(), static_cast<qsizetype>(VERSION.size())) +
         "\r\nConnection: close\r\n\r\n";
}

// A name lookup on a detached thread. Its answer is handed to `receiver`'s thread, unless the
// lookup was dropped first; a dropped lookup runs on unheeded, and the program may end meanwhile.
class HostLookup {
 public:
  using Done = std::function<void(const std::vector<std::string>& addresses)>;

  HostLookup(QObject* receiver, const std::string& name, Done done)
      : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->done = std::move(done);
    std::thread([shared = shared_, name] {
      std::vector<std::string> addresses = platform::look_up_host(name);
      const std::lock_guard lock(shared->mutex);
      if (shared->receiver) {
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, addresses = std::move(addresses)] {
              // On the receiver's thread, the only one that sets or drops `done`; taken out, so
              // that `done` may drop its lookup.
              const Done answer = std::exchange(shared->done, nullptr);
              if (answer) {
                answer(addresses);
              }
            },
            Qt::QueuedConnection);
      }
    }).detach();
  }

  ~HostLookup() { drop(); }
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // No answer is handed over after this, even one already on its way.
  void drop() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->done = nullptr;
  }

 private:
  struct Shared {
    std::mutex mutex;
    QObject* receiver = nullptr;  // null once dropped
    Done done;
  };
  std::shared_ptr<Shared> shared_;
};

// One GET with its redirects, run by a local event loop.
class Exchange {
 public:
  explicit Exchange(const HttpsOptions& options) : options_(options) {
    tls_ = QSslConfiguration::defaultConfiguration();
    if (!options_.extra_ca_certificates.isEmpty()) {
      tls_.addCaCertificates(options_.extra_ca_certificates);
    }
    tls_.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    silence_.setSingleShot(true);
    silence_.setInterval(options_.timeout);
    deadline_.setSingleShot(true);
    deadline_.setInterval(options_.total_limit);
    const auto give_up = [this] { finish(HttpsFailure::timeout, "no answer in time"); };
    QObject::connect(&silence_, &QTimer::timeout, &receiver_, give_up);
    QObject::connect(&deadline_, &QTimer::timeout, &receiver_, give_up);
  }

  ~Exchange() {
    silence_.stop();
    deadline_.stop();
    for (const auto& socket : sockets_) {
      QObject::disconnect(socket.get(), nullptr, &receiver_, nullptr);
      socket->abort();
    }
  }

  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  HttpsResponse run(const QUrl& url) {
    deadline_.start();
    start(url);
    if (!finished_) {
      loop_.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return std::move(response_);
  }

 private:
  enum class Phase { head, length_body, chunk_line, chunk_data, chunk_end, trailer, rest_body };

  // Looks up the host of `url` and connects to it; the timer allows the time-out for the name
  // lookup, the connection and the TLS handshake together.
  void start(const QUrl& url) {
    url_ = url;
    phase_ = Phase::head;
    buffer_.clear();
    scanned_ = 0;
    head_bytes_ = 0;
    silence_.start();

    const QString host = url.host(QUrl::FullyEncoded);
    if (!QHostAddress(host).isNull()) {
      addresses_ = {host};
      connect_next();
      return;
    }
    lookup_ = std::make_unique<HostLookup>(
        &receiver_, host.toStdString(), [this](const std::vector<std::string>& addresses) {
          lookup_.reset();
          addresses_.clear();
          for (const std::string& address : addresses) {
            addresses_.push_back(QString::fromStdString(address));
          }
          if (addresses_.isEmpty()) {
            finish(HttpsFailure::network, "the host name has no address");
          } else {
            connect_next();
          }
        });
  }

  // Connects to the next address of the host, checking the certificate against the host name.
  void connect_next() {
    retire_socket();
    const QString address = addresses_.takeFirst();
    auto owned = std::make_unique<QSslSocket>();
    QSslSocket* const socket = owned.get();
    sockets_.push_back(std::move(owned));
    socket_ = socket;
    socket->setSslConfiguration(tls_);
    // Qt's buffer of decrypted bytes stays small: it is emptied at every readyRead.
    socket->setReadBufferSize(64 * 1024);
    QObject::connect(socket, &QSslSocket::sslErrors, &receiver_, [this] { tls_failed_ = true; });
    QObject::connect(socket, &QSslSocket::encrypted, &receiver_, [this, socket] {
      silence_.start();
      sent_ = true;
      socket->write(request_text(url_));
    });
    QObject::connect(socket, &QSslSocket::readyRead, &receiver_, [this] { read(); });
    QObject::connect(socket, &QSslSocket::disconnected, &receiver_, [this] { end_of_stream(); });
    QObject::connect(socket, &QSslSocket::errorOccurred, &receiver_,
                     [this](QAbstractSocket::SocketError error) { failed(error); });
    socket->connectToHostEncrypted(address, static_cast<quint16>(url_.port(443)),
                                   url_.host(QUrl::FullyEncoded));
  }

  void failed(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
      end_of_stream();
      return;
    }
    const bool tls = tls_failed_ || error == QAbstractSocket::SslHandshakeFailedError ||
                     error == QAbstractSocket::SslInternalError ||
                     error == QAbstractSocket::SslInvalidUserDataError;
    // Another address of the host may take the connection that this one refused.
    if (!tls && socket_->state() != QAbstractSocket::ConnectedState && !sent_ &&
        !addresses_.isEmpty()) {
      connect_next();
      return;
    }
    finish(tls ? HttpsFailure::tls : HttpsFailure::network, socket_->errorString());
  }

  void read() {
    const QByteArray data = socket_->readAll();
    if (data.isEmpty() || finished_) {
      return;
    }
    silence_.start();
    buffer_ += data;
    take();
  }

  // The server has closed the connection: only a body that runs to the end of the connection
  // may end so.
  void end_of_stream() {
    if (finished_) {
      return;
    }
    read();
    if (finished_) {
      return;
    }
    if (phase_ == Phase::rest_body) {
      succeed();
    } else {
      finish(HttpsFailure::network, "the server closed the connection early");
    }
  }

  // Works through the bytes received, as far as they go.
  void take() {
    while (!finished_) {
      const bool went_on = [this] {
        switch (phase_) {
          case Phase::head:
            return take_head();
          case Phase::length_body:
          case Phase::chunk_data:
            return take_counted_body();
          case Phase::chunk_line:
            return take_chunk_line();
          case Phase::chunk_end:
            return take_chunk_end();
          case Phase::trailer:
            return take_trailer();
          case Phase::rest_body:
            return take_rest_body();
        }
        return false;
      }();
      if (!went_on) {
        return;
      }
    }
  }

  // The length of the first line in the buffer with its end (LF or CR LF), or 0 while it is
  // incomplete. Each byte is looked at once.
  qsizetype line_length() {
    const qsizetype end = buffer_.indexOf('\n', scanned_);
    if (end < 0) {
      scanned_ = buffer_.size();
      return 0;
    }
    scanned_ = 0;
    return end + 1;
  }

  bool too_large(qint64 size, qint64 cap) {
    if (size > cap) {
      finish(HttpsFailure::too_large, "the response is larger than allowed");
      return true;
    }
    return false;
  }

  bool take_head() {
    // The head ends with an empty line; look for it from where the last look ended.
    qsizetype end = -1;
    for (qsizetype i = std::max<qsizetype>(scanned_, 1); i < buffer_.size(); ++i) {
      if (buffer_[i] == '\n' && (buffer_[i - 1] == '\n' ||
                                 (i >= 2 && buffer_[i - 1] == '\r' && buffer_[i - 2] == '\n'))) {
        end = i + 1;
        break;
      }
    }
    if (end < 0) {
      scanned_ = std::max<qsizetype>(buffer_.size(), 1);
      too_large(head_bytes_ + buffer_.size(), options_.max_head_bytes);
      return false;
    }
    scanned_ = 0;
    head_bytes_ += end;
    if (too_large(head_bytes_, options_.max_head_bytes)) {
      return false;
    }
    const std::optional<Head> head = parse_head(buffer_.left(end));
    buffer_.remove(0, end);
    if (!head) {
      finish(HttpsFailure::network, "the response is not HTTP/1.x");
      return false;
    }
    if (head->status >= 100 && head->status <= 199 && head->status != 101) {
      return true;  // an interim response; the final one follows
    }
    return act_on(*head);
  }

  bool act_on(const Head& head) {
    response_.status = head.status;
    if (is_redirect(head.status) && !head.values("location").empty()) {
      redirect(head.values("location").front());
      return false;
    }
    if (!is_success(head.status)) {
      finish(HttpsFailure::status, "final status outside 200 to 299");
      return false;
    }
    if (head.status == 204 || head.status == 205) {
      succeed();
      return false;
    }
    if (is_chunked(head)) {
      phase_ = Phase::chunk_line;
      return true;
    }
    if (head.values("transfer-encoding").empty()) {
      if (const auto length = content_length(head)) {
        if (*length < 0) {
          finish(HttpsFailure::network, "Content-Length is not one number");
          return false;
        }
        if (too_large(*length, options_.max_body_bytes)) {
          return false;
        }
        remaining_ = *length;
        phase_ = Phase::length_body;
        return true;
      }
    }
    phase_ = Phase::rest_body;
    return true;
  }

  void redirect(const QByteArray& location) {
    const QUrl target = url_.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (++redirects_ > MAX_REDIRECTS || !target.isValid() || target.host().isEmpty()) {
      finish(HttpsFailure::network, "too many redirects, or one to no valid address");
    } else if (target.scheme() == QStringLiteral("http")) {
      finish(HttpsFailure::insecure_redirect, "a redirect from https to http");
    } else if (target.scheme() != QStringLiteral("https")) {
      finish(HttpsFailure::network, "a redirect to another protocol");
    } else {
      retire_socket();
      sent_ = false;
      start(target.adjusted(QUrl::RemoveFragment));
    }
  }

  bool take_counted_body() {
    const qint64 part = std::min<qint64>(remaining_, buffer_.size());
    response_.body += buffer_.left(part);
    buffer_.remove(0, part);
    remaining_ -= part;
    if (remaining_ > 0) {
      return false;
    }
    if (phase_ == Phase::length_body) {
      succeed();
      return false;
    }
    phase_ = Phase::chunk_end;
    return true;
  }

  bool take_chunk_line() {
    const qsizetype length = line_length();
    if (length == 0) {
      if (buffer_.size() > MAX_CHUNK_LINE) {
        finish(HttpsFailure::network, "a chunk-size line without end");
      }
      return false;
    }
    QByteArray line = buffer_.left(length);
    buffer_.remove(0, length);
    const qsizetype extension = line.indexOf(';');
    line = (extension >= 0 ? line.left(extension) : line).trimmed();
    bool ok = !line.isEmpty() && line.size() <= 15;
    const qint64 size = ok ? line.toLongLong(&ok, 16) : 0;
    if (!ok || line.startsWith('+') || line.startsWith('-') || line.startsWith("0x") ||
        line.startsWith("0X")) {
      finish(HttpsFailure::network, "a chunk size that is no hexadecimal number");
      return false;
    }
    if (too_large(response_.body.size() + size, options_.max_body_bytes)) {
      return false;
    }
    remaining_ = size;
    phase_ = size == 0 ? Phase::trailer : Phase::chunk_data;
    return true;
  }

  bool take_chunk_end() {
    const qsizetype length = line_length();
    if (length == 0) {
      if (buffer_.size() > 2) {
        finish(HttpsFailure::network, "a chunk longer than announced");
      }
      return false;
    }
    if (length > 2 || (length == 2 && buffer_[0] != '\r')) {
      finish(HttpsFailure::network, "a chunk longer than announced");
      return false;
    }
    buffer_.remove(0, length);
    phase_ = Phase::chunk_line;
    return true;
  }

  // The trailer after the last chunk: header fields up to an empty line, which count as head.
  bool take_trailer() {
    const qsizetype length = line_length();
    if (length == 0) {
      too_large(head_bytes_ + buffer_.size(), options_.max_head_bytes);
      return false;
    }
    head_bytes_ += length;
    if (too_large(head_bytes_, options_.max_head_bytes)) {
      return false;
    }
    const bool empty = length == 1 || (length == 2 && buffer_[0] == '\r');
    buffer_.remove(0, length);
    if (empty) {
      succeed();
      return false;
    }
    return true;
  }

  bool take_rest_body() {
    response_.body += buffer_;
    buffer_.clear();
    too_large(response_.body.size(), options_.max_body_bytes);
    return false;
  }

  void succeed() { finish(HttpsFailure::none, {}); }

  void finish(HttpsFailure failure, const QString& what) {
    if (finished_) {
      return;
    }
    finished_ = true;
    silence_.stop();
    deadline_.stop();
    response_.failure = failure;
    response_.error_text = what;
    if (failure != HttpsFailure::none) {
      response_.body.clear();
    }
    if (lookup_) {
      lookup_->drop();
    }
    retire_socket();
    loop_.quit();
  }

  // The connection is not used again: no more signals from it, and it is closed at once. It is
  // destroyed with the exchange, outside its own signals.
  void retire_socket() {
    if (socket_) {
      QObject::disconnect(socket_, nullptr, &receiver_, nullptr);
      socket_->abort();
      socket_ = nullptr;
    }
  }

  const HttpsOptions& options_;
  QSslConfiguration tls_;
  QObject receiver_;  // the context of every connection made here
  QEventLoop loop_;
  QTimer silence_;
  QTimer deadline_;
  std::vector<std::unique_ptr<QSslSocket>> sockets_;
  QSslSocket* socket_ = nullptr;  // the connection in use
  std::unique_ptr<HostLookup> lookup_;
  QStringList addresses_;  // of the host, not yet tried
  bool sent_ = false;      // whether the request went out on the connection in use
  QUrl url_;
  int redirects_ = 0;
  bool tls_failed_ = false;
  bool finished_ = false;
  HttpsResponse response_;

  Phase phase_ = Phase::head;
  QByteArray buffer_;      // received and not yet taken
  qsizetype scanned_ = 0;  // how much of buffer_ was searched for a line end in vain
  qint64 head_bytes_ = 0;
  qint64 remaining_ = 0;  // of the body or of the current chunk
};

}  // namespace

HttpsResponse https_get(const QUrl& url, const HttpsOptions& options) {
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
    HttpsResponse response;
    response.failure = HttpsFailure::not_https;
    return response;
  }
  Exchange exchange(options);
  return exchange.run(url.adjusted(QUrl::RemoveFragment));
}

update_check::Fetch https_fetch(HttpsOptions options) {
  return [options = std::move(options)](const std::string& url) -> std::optional<std::string> {
    const HttpsResponse response =
        https_get(QUrl(QString::fromStdString(url), QUrl::StrictMode), options);
    if (response.failure != HttpsFailure::none) {
      return std::nullopt;
    }
    return response.body.toStdString();
  };
}

}  // namespace tessaroll
