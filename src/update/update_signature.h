#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <sys/types.h>

typedef struct evp_pkey_st EVP_PKEY;

namespace orv {

class SetupIni;

// An Ed25519 public key that checks detached signatures (64 bytes over the exact bytes of a
// file). Immutable once made, so one key may be used from any thread.
class UpdateKey {
public:
  // The raw 32 bytes of the key.
  static std::optional<UpdateKey> FromRaw(const QByteArray &raw);
  // The key in base64 of its raw 32 bytes (the Setup.ini form).
  static std::optional<UpdateKey> FromBase64(const QByteArray &text);
  // A "PUBLIC KEY" PEM block (the shipped file's form); only Ed25519 keys are taken.
  static std::optional<UpdateKey> FromPem(const QByteArray &pem);
  static std::optional<UpdateKey> FromPemFile(const QString &path);

  bool Verify(const QByteArray &data, const QByteArray &signature) const;
  QByteArray Raw() const;

private:
  explicit UpdateKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

// The shipped key file beside the executables.
QString ShippedUpdateKeyPath(const QString &programFolder);

// Setup.ini may replace the shipped key and address only when the program folder belongs to
// that user, who could replace the shipped key anyway, and never for the superuser: a file the
// user writes must not move the trust of a program someone else installed.
bool MayOverrideUpdateTrust(const QString &programFolder, uid_t user);

// "UpdateKey" of Setup.ini (base64 of the raw key) when it is set and may override, else the
// shipped file. Nothing when neither gives a usable key: then nothing can be installed.
std::optional<UpdateKey> LoadUpdateKey(const SetupIni &ini, uid_t user);
std::optional<UpdateKey> LoadUpdateKey(const SetupIni &ini); // for this process's user

// "UpdateURL" of Setup.ini when it is set and may override, else the product's address.
QUrl LoadUpdateUrl(const SetupIni &ini, uid_t user);

} // namespace orv
