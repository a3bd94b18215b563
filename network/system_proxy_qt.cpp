// Qt Network asks libproxy, which knows the desktops' proxy settings and their automatic
// configuration besides the environment variables; curl would read only the latter.
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

#include "network/system_proxy.h"

namespace tessaroll::network {

std::string system_proxy_for(const std::string& url) {
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  const QList<QNetworkProxy> proxies =
      QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
  for (const QNetworkProxy& proxy : proxies) {
    QString scheme;
    switch (proxy.type()) {
      case QNetworkProxy::NoProxy:
      case QNetworkProxy::DefaultProxy:
        return {};
      case QNetworkProxy::HttpProxy:
      case QNetworkProxy::HttpCachingProxy:
        scheme = QStringLiteral("http");
        break;
      case QNetworkProxy::Socks5Proxy:
        scheme = QStringLiteral("socks5h");  // the proxy looks the name up
        break;
      default:
        continue;  // a kind that cannot carry a TLS connection: try the next
    }
    if (proxy.hostName().isEmpty()) {
      continue;
    }
    QUrl named;
    named.setScheme(scheme);
    named.setHost(proxy.hostName());
    named.setPort(proxy.port());
    return named.toString(QUrl::FullyEncoded).toStdString();
  }
  return {};
}

}  // namespace tessaroll::network
