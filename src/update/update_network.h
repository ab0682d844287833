#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QUrl>
#include <optional>

class QNetworkReply;

namespace orv {

// How the update check talks to the server. The defaults are the program's; tests shorten the
// stall time, trust their own certificate, or allow plain HTTP on loopback.
struct UpdateNetworkSettings {
  int stallTimeoutMs = 30000;           // no byte for this long ends the request
  bool allowLoopbackHttp = false;       // test servers only: http:// to 127.0.0.1 or ::1
  std::optional<QSslConfiguration> ssl; // replaces the system's trust (tests' own certificate)
  QByteArray userAgent;                 // the executable's file name when empty
};

inline const QString kDefaultUpdateUrl =
    QStringLiteral("https://orvanel.example/update/standard/up.txt");

// HTTPS only; plain HTTP only to loopback and only when the settings allow it.
bool IsAllowedUpdateUrl(const QUrl &url, const UpdateNetworkSettings &settings);

// A GET through the system proxy with the settings applied. Main thread.
QNetworkReply *StartUpdateRequest(QNetworkAccessManager &network, const QUrl &url,
                                  const UpdateNetworkSettings &settings);

// The Content-Length the server announced, nothing when it announced none.
std::optional<qint64> AnnouncedLength(QNetworkReply *reply);

// Turns the system proxy on for every manager of the process; idempotent.
void UseSystemProxy();

} // namespace orv
