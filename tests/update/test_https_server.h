#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QUrl>

namespace orv::test {

// What the server answers for one path.
struct Route {
  QByteArray body;
  int status = 200;
  bool announceLength = true;
  qint64 announcedLength = -1; // -1: the body's size
  qint64 stallAfter = -1;      // send this many body bytes, then nothing more (keep open)
};

// An HTTPS server on 127.0.0.1 with a certificate made for it at start, for update tests.
// Runs in the test's thread on its event loop. Unknown paths answer 404.
class TestHttpsServer : public QObject {
  Q_OBJECT
public:
  TestHttpsServer();
  bool Start();
  QUrl Url(const QString &path) const;
  void Set(const QString &path, Route route) { routes_[path] = std::move(route); }
  // A client configuration that trusts this server's certificate only.
  QSslConfiguration ClientConfiguration() const;
  int Requests(const QString &path) const { return requests_.value(path); }

private:
  void onNewConnection();
  void Answer(QSslSocket *socket);

  QSslServer server_;
  QSslCertificate certificate_;
  QSslKey key_;
  QHash<QString, Route> routes_;
  QHash<QString, int> requests_;
  QHash<QSslSocket *, QByteArray> pending_;
};

} // namespace orv::test
