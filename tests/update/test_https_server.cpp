/*
 * Serves canned HTTPS replies on the loopback address for update tests. The constructor makes a
 * throwaway certificate, and Start loads it into the TLS setup and listens on a port the system
 * picks, which Url reads back. Each connection gathers bytes in pending_ until a whole header
 * arrives. Answer then counts the request, looks up the path's Route and writes a reply that may
 * be short, stalled or endless.
 */
#include "test_https_server.h"

#include <QSslSocket>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orv::test {

namespace {

QByteArray ToPem(BIO *bio) {
  char *data = nullptr;
  // The BIO only lends its buffer and QByteArray copies it, so this must run before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio, &data);
  return QByteArray(data, size);
}

// A self-signed P-256 certificate for 127.0.0.1, valid for a day.
bool MakeCertificate(QByteArray *certificatePem, QByteArray *keyPem) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return false;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting an hour back keeps small clock differences from making the certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject and the key signs its own certificate, so with CA:TRUE the client can
  // use it as its only trust anchor. The IP alternative name matches URLs to the loopback address.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(certBio.get(), cert.get());
  PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  *certificatePem = ToPem(certBio.get());
  *keyPem = ToPem(keyBio.get());
  return true;
}

} // namespace

TestHttpsServer::TestHttpsServer() {
  QByteArray certificatePem;
  QByteArray keyPem;
  // On failure both members stay null and Start refuses to listen.
  if (MakeCertificate(&certificatePem, &keyPem)) {
    certificate_ = QSslCertificate(certificatePem);
    key_ = QSslKey(keyPem, QSsl::Ec);
  }
  connect(&server_, &QTcpServer::pendingConnectionAvailable, this,
          &TestHttpsServer::onNewConnection);
}

bool TestHttpsServer::Start() {
  if (certificate_.isNull() || key_.isNull()) return false;
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(certificate_);
  config.setPrivateKey(key_);
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_.setSslConfiguration(config);
  return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpsServer::Url(const QString &path) const {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

QSslConfiguration TestHttpsServer::ClientConfiguration() const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates({certificate_});
  return config;
}

void TestHttpsServer::onNewConnection() {
  while (server_.hasPendingConnections()) {
    auto *socket = qobject_cast<QSslSocket *>(server_.nextPendingConnection());
    if (socket == nullptr) continue;
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { Answer(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
      pending_.remove(socket);
      socket->deleteLater();
    });
    // Bytes already buffered when the connection is handed over are answered now instead of
    // waiting for a later readyRead.
    if (socket->bytesAvailable() > 0) Answer(socket);
  }
}

void TestHttpsServer::Answer(QSslSocket *socket) {
  QByteArray &request = pending_[socket];
  request += socket->readAll();
  // Until the blank line that ends the headers arrives, the bytes stay in pending_ for the next
  // readyRead.
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
  // The path is the second word of the request line, so "GET /a.bin?x=1 HTTP/1.1" gives
  // "/a.bin?x=1".
  request.remove(0, end + 4);
  const QString path = first.size() >= 2 ? QString::fromLatin1(first[1]) : QString();
  ++requests_[path];

  const Route route = routes_.value(path, Route{{}, 404});
  QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) +
                    (route.status == 200 ? " OK" : " Not Found") + "\r\nConnection: close\r\n";
  if (route.announceLength) {
    // A set announcedLength can differ from the body: body "good file" with 100 announces 100
    // bytes and sends 9 before closing.
    const qint64 length = route.announcedLength >= 0 ? route.announcedLength : route.body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  }
  socket->write(head + "\r\n");
  if (route.stallAfter >= 0) {
    socket->write(route.body.left(route.stallAfter));
    return; // stays open and silent
  }
  socket->write(route.body);
  sent_[path] += route.body.size();
  if (route.endlessUpTo >= 0) {
    const auto more = [this, socket, path, limit = route.endlessUpTo] {
      constexpr qint64 kChunk = 64 * 1024;
      // Refills only while less than one 64 KiB chunk waits in the socket's buffers, so output
      // follows the client's reading. The limit is checked before each write, so a 9-byte body
      // with a 48 MiB limit ends at 48 MiB plus 9.
      while (socket->encryptedBytesToWrite() + socket->bytesToWrite() < kChunk &&
             sent_[path] < limit) {
        socket->write(QByteArray(kChunk, 'z'));
        sent_[path] += kChunk;
      }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, more);
    more();
    return;
  }
  socket->disconnectFromHost();
}

} // namespace orv::test
