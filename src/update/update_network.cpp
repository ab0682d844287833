/*
 * Vets and issues the update check's HTTP requests: IsAllowedUpdateUrl gates an address,
 * StartUpdateRequest sends the GET with the settings' stall timeout, agent and TLS trust, and
 * AnnouncedLength reads the size the reply's headers promise.
 */
#include "update/update_network.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace orv {

bool IsAllowedUpdateUrl(const QUrl &url, const UpdateNetworkSettings &settings) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http") || !settings.allowLoopbackHttp) return false;
  return QHostAddress(url.host()).isLoopback();
}

void UseSystemProxy() {
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QNetworkReply *StartUpdateRequest(QNetworkAccessManager &network, const QUrl &url,
                                  const UpdateNetworkSettings &settings) {
  UseSystemProxy();
  QNetworkRequest request(url);
  QByteArray agent = settings.userAgent;
  if (agent.isEmpty())
    agent = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
  request.setHeader(QNetworkRequest::UserAgentHeader, agent);
  // This timeout ends a request that stalls, not one that is merely long.
  request.setTransferTimeout(settings.stallTimeoutMs);
  // A redirect could lead to plain HTTP or elsewhere; the text names its files itself.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // AlwaysNetwork keeps a cached copy from ever standing in for the server's current text.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (settings.ssl) request.setSslConfiguration(*settings.ssl);
  return network.get(request);
}

std::optional<qint64> AnnouncedLength(QNetworkReply *reply) {
  const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
  if (!header.isValid()) return std::nullopt;
  bool ok = false;
  const qint64 length = header.toLongLong(&ok);
  // A header that is not a number, or is negative, counts as no announcement.
  if (!ok || length < 0) return std::nullopt;
  return length;
}

} // namespace orv
