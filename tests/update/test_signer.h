#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace orv::test {

// A fresh Ed25519 key pair made for one test, which signs what the test serves.
class TestSigner {
public:
  TestSigner();
  QByteArray Sign(const QByteArray &data) const;
  QByteArray PublicRaw() const;
  QByteArray PublicPem() const;

private:
  std::shared_ptr<EVP_PKEY> key_;
};

QByteArray Sha256(const QByteArray &bytes);
// The digest line an update text gives for a file with these bytes.
QByteArray DigestLine(const QByteArray &bytes);

// One file of an update text: its URL, its destination line and its bytes.
struct TextFile {
  QByteArray url;
  QByteArray destinationLine;
  QByteArray bytes;
};

// An update text as the release step writes it: version, expiry far ahead, message, "<download>",
// three lines a file, "<end>".
QByteArray UpdateTextFor(const QByteArray &version, const QList<TextFile> &files,
                         const QByteArray &message = "M\n");

} // namespace orv::test
