/*
 * Holds one Ed25519 key pair per TestSigner and derives what update tests need from it: signatures
 * over served bytes, the public key raw or as PEM, and update texts whose digest lines match the
 * given file bytes.
 */
#include "test_signer.h"

#include <QCryptographicHash>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace orv::test {

TestSigner::TestSigner() {
  EVP_PKEY *key = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
    throw std::runtime_error("Ed25519 key generation failed");
  // The shared_ptr frees the key with EVP_PKEY_free, and copies of a TestSigner share one key.
  key_.reset(key, EVP_PKEY_free);
}

QByteArray TestSigner::Sign(const QByteArray &data) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  QByteArray signature(64, '\0');
  size_t size = 64;
  // Ed25519 signs the whole message in one pass with no separate digest, hence the null digest
  // type. Its signatures are 64 bytes.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                     reinterpret_cast<const unsigned char *>(data.constData()),
                     size_t(data.size())) != 1)
    throw std::runtime_error("signing failed");
  return signature;
}

QByteArray TestSigner::PublicRaw() const {
  QByteArray raw(32, '\0');
  size_t size = 32;
  EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
  return raw;
}

QByteArray TestSigner::PublicPem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key_.get());
  char *data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, size);
}

QByteArray Sha256(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray DigestLine(const QByteArray &bytes) {
  // For the 9 bytes "good file" this gives 64 hex digits, a space and "9".
  return Sha256(bytes).toHex() + ' ' + QByteArray::number(bytes.size());
}

QByteArray UpdateTextFor(const QByteArray &version, const QList<TextFile> &files,
                         const QByteArray &message) {
  // The message goes directly before "<download>", so it must end in its own newline, as the
  // default "M\n" does.
  QByteArray text = version + "\nexpires 2100-01-01\n" + message + "<download>\n";
  for (const TextFile &file : files)
    text += file.url + '\n' + file.destinationLine + '\n' + DigestLine(file.bytes) + '\n';
  return text + "<end>\n";
}

} // namespace orv::test
