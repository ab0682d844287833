#pragma once

#include <QByteArray>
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

} // namespace orv::test
