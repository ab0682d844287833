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
  // After the body, keep sending as fast as the client reads, up to this many bytes in all
  // (then stall), so that a client without a bound shows by what it took.
  qint64 endlessUpTo = -1;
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
  // Body bytes handed to the connection for path so far.
  qint64 Sent(const QString &path) const { return sent_.value(path); }

private:
  void onNewConnection();
  void Answer(QSslSocket *socket);

  QSslServer server_;
  QSslCertificate certificate_;
  QSslKey key_;
  QHash<QString, Route> routes_;
  QHash<QString, int> requests_;
  QHash<QString, qint64> sent_;
  QHash<QSslSocket *, QByteArray> pending_;
};

} // namespace orv::test
