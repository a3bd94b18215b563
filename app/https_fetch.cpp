#include "app/https_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <utility>

namespace tessaroll {

namespace {

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

HttpsFailure failure_of(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::NoError:
      return HttpsFailure::none;
    case QNetworkReply::SslHandshakeFailedError:
      return HttpsFailure::tls;
    case QNetworkReply::InsecureRedirectError:
      return HttpsFailure::insecure_redirect;
    default:
      return HttpsFailure::network;
  }
}

}  // namespace

HttpsResponse https_get(const QUrl& url, const HttpsOptions& options) {
  HttpsResponse response;
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
    response.failure = HttpsFailure::not_https;
    return response;
  }

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  if (!options.extra_ca_certificates.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(options.extra_ca_certificates);
    request.setSslConfiguration(tls);
  }

  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(request);  // owned by the manager
  QEventLoop loop;
  QTimer silence;
  silence.setSingleShot(true);
  silence.setInterval(options.timeout);
  bool timed_out = false;
  bool too_large = false;

  const auto restart = [&silence] { silence.start(); };
  const auto take_data = [&] {
    response.body += reply->readAll();
    if (response.body.size() > options.max_body_bytes) {
      too_large = true;
      reply->abort();
    }
  };
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setInterval(options.total_limit);
  const auto give_up = [&] {
    timed_out = true;
    reply->abort();
  };
  QObject::connect(&silence, &QTimer::timeout, reply, give_up);
  QObject::connect(&deadline, &QTimer::timeout, reply, give_up);
  // The timer runs from the request through name lookup, connection and TLS handshake; after
  // that every sign of progress from the server starts it afresh.
  QObject::connect(reply, &QNetworkReply::encrypted, &loop, restart);
  QObject::connect(reply, &QNetworkReply::requestSent, &loop, restart);
  QObject::connect(reply, &QNetworkReply::redirected, &loop, [&] {
    response.body.clear();
    restart();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    restart();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (is_success(status) && length.isValid() && length.toLongLong() > options.max_body_bytes) {
      too_large = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    restart();
    take_data();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

  silence.start();
  deadline.start();
  if (!reply->isFinished()) {
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  silence.stop();
  deadline.stop();
  if (!timed_out && !too_large && reply->error() == QNetworkReply::NoError) {
    take_data();
  }

  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  response.error_text = reply->errorString();
  if (timed_out) {
    response.failure = HttpsFailure::timeout;
  } else if (too_large) {
    response.failure = HttpsFailure::too_large;
  } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
    response.failure = HttpsFailure::insecure_redirect;
  } else if (reply->error() == QNetworkReply::TooManyRedirectsError) {
    response.failure = HttpsFailure::network;  // the last answer was a redirect, not a status
  } else if (response.status != 0 && !is_success(response.status)) {
    response.failure = HttpsFailure::status;
  } else if (reply->error() != QNetworkReply::NoError) {
    response.failure = failure_of(reply->error());
  } else if (!is_success(response.status)) {
    response.failure = HttpsFailure::network;
  }
  if (response.failure != HttpsFailure::none) {
    response.body.clear();
  }
  return response;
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
