/*
 * Wraps OpenSSL's Ed25519 public keys for checking update signatures and decides where the key and
 * the update address come from. UpdateKey's factories accept raw, base64 or PEM forms and Verify
 * checks one detached signature; LoadUpdateKey and LoadUpdateUrl let Setup.ini replace the shipped
 * key and the default address only when MayOverrideUpdateTrust holds for the user.
 */
#include "update/update_signature.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/setup_ini.h"
#include "update/update_network.h"

namespace orv {

namespace {

constexpr size_t kRawKeySize = 32;
constexpr int kSignatureSize = 64;

std::shared_ptr<EVP_PKEY> Own(EVP_PKEY *key) {
  // Shared ownership lets copies of UpdateKey use one OpenSSL key, freed with EVP_PKEY_free when
  // the last copy goes.
  return key == nullptr ? nullptr : std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

} // namespace

std::optional<UpdateKey> UpdateKey::FromRaw(const QByteArray &raw) {
  if (raw.size() != qsizetype(kRawKeySize)) return std::nullopt;
  auto key = Own(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.constData()),
      kRawKeySize));
  if (!key) return std::nullopt;
  return UpdateKey(std::move(key));
}

std::optional<UpdateKey> UpdateKey::FromBase64(const QByteArray &text) {
  // Any character outside base64 fails the decode instead of being skipped; 44 base64 characters
  // give the 32 bytes FromRaw needs.
  const auto decoded =
      QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return FromRaw(*decoded);
}

std::optional<UpdateKey> UpdateKey::FromPem(const QByteArray &pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                BIO_free);
  if (!bio) return std::nullopt;
  auto key = Own(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
  return UpdateKey(std::move(key));
}

std::optional<UpdateKey> UpdateKey::FromPemFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // At most 64 KiB is read; a longer file is parsed from its first 64 KiB only.
  return FromPem(file.read(64 * 1024));
}

bool UpdateKey::Verify(const QByteArray &data, const QByteArray &signature) const {
  // Any length other than 64 bytes fails before OpenSSL is called.
  if (!key_ || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx) return false;
  // Ed25519 hashes internally: no digest is named.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                          size_t(signature.size()),
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size())) == 1;
}

QByteArray UpdateKey::Raw() const {
  QByteArray raw(kRawKeySize, '\0');
  size_t size = kRawKeySize;
  // Empty on failure, rather than 32 zero bytes.
  if (!key_ || EVP_PKEY_get_raw_public_key(
                   key_.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
    return {};
  return raw;
}

QString ShippedUpdateKeyPath(const QString &programFolder) {
  // No separator is added, so programFolder is expected to end in one.
  return programFolder + QStringLiteral("update-key.pub");
}

bool MayOverrideUpdateTrust(const QString &programFolder, uid_t user) {
  if (user == 0) return false;
  struct stat info {};
  const QByteArray path = QFile::encodeName(programFolder);
  // stat follows symbolic links, so the owner checked is that of the folder the path finally
  // names.
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user;
}

std::optional<UpdateKey> LoadUpdateKey(const SetupIni &ini, uid_t user) {
  const QString programFolder = ini.FolderPaths().programFolder;
  if (MayOverrideUpdateTrust(programFolder, user)) {
    const QString setting = ini.ReadString("UpdateKey", QString());
    // A setting that is present but does not decode gives nothing; it does not fall back to the
    // shipped file.
    if (!setting.isEmpty()) return UpdateKey::FromBase64(setting.toLatin1());
  }
  return UpdateKey::FromPemFile(ShippedUpdateKeyPath(programFolder));
}

std::optional<UpdateKey> LoadUpdateKey(const SetupIni &ini) {
  return LoadUpdateKey(ini, ::geteuid());
}

QUrl LoadUpdateUrl(const SetupIni &ini, uid_t user) {
  if (!MayOverrideUpdateTrust(ini.FolderPaths().programFolder, user))
    return QUrl(kDefaultUpdateUrl);
  return QUrl(ini.ReadString("UpdateURL", kDefaultUpdateUrl));
}

} // namespace orv
