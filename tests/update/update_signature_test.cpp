/*
 * Checks the update trust chain. A key must verify only the exact bytes its signer signed, and
 * keys must load from raw, base64 and PEM forms. The shipped key file must read, the UpdateKey
 * setting may replace the shipped key only for the user who owns the folder, and the update list
 * is written once and read back. Every key comes from a fresh test::TestSigner, so no fixed key
 * material is involved. The settings test writes the shipped PEM before its first LoadUpdateKey
 * call, because loading reads that file.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/setup_ini.h"
#include "test_signer.h"
#include "update/update_list.h"
#include "update/update_signature.h"

namespace orv {
namespace {

TEST(UpdateSignatureTest, AcceptsOnlyTheExactBytesSignedByTheKey) {
  const test::TestSigner signer;
  const test::TestSigner other;
  const QByteArray data = "5.2\nNew\n<download>\n<end>\n";
  const QByteArray signature = signer.Sign(data);
  const std::optional<UpdateKey> key = UpdateKey::FromRaw(signer.PublicRaw());
  ASSERT_TRUE(key.has_value());

  QByteArray flipped = signature;
  // Flipping one bit of byte 10 keeps the signature at its signed length, so this row is refused
  // by the signature check itself and not by a length check.
  flipped[10] = char(flipped[10] ^ 1);
  const struct {
    const char *name;
    QByteArray data;
    QByteArray signature;
    bool ok;
  } cases[] = {
      {"signed", data, signature, true},
      {"tampered data", QByteArray(data).replace("5.2", "9.9"), signature, false},
      {"extra byte", data + "\n", signature, false},
      {"flipped signature bit", data, flipped, false},
      {"another key's signature", data, other.Sign(data), false},
      {"no signature", data, QByteArray(), false},
      {"short signature", data, signature.left(63), false},
      {"signature with trailing newline", data, signature + "\n", false},
      {"empty data, its own signature", QByteArray(), signer.Sign(QByteArray()), true},
  };
  // Every row goes through the same key, and the row name is streamed so that a failure says which
  // row broke. The short and trailing-newline rows show that signature bytes are taken as given,
  // with no trimming.
  for (const auto &c : cases) EXPECT_EQ(key->Verify(c.data, c.signature), c.ok) << c.name;
}

TEST(UpdateSignatureTest, KeyForms) {
  const test::TestSigner signer;
  EXPECT_TRUE(UpdateKey::FromRaw(signer.PublicRaw()).has_value());
  EXPECT_FALSE(UpdateKey::FromRaw(signer.PublicRaw().left(31)).has_value());
  EXPECT_TRUE(UpdateKey::FromBase64(signer.PublicRaw().toBase64()).has_value());
  EXPECT_FALSE(UpdateKey::FromBase64("not base64 !!").has_value());
  const std::optional<UpdateKey> pem = UpdateKey::FromPem(signer.PublicPem());
  ASSERT_TRUE(pem.has_value());
  // The PEM form must decode to the same raw bytes as the raw form, so either form names the same
  // key.
  EXPECT_EQ(pem->Raw(), signer.PublicRaw());
  // A well-formed PEM envelope around a body that is no usable key must still give no key.
  EXPECT_FALSE(UpdateKey::FromPem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")
                   .has_value());
}

TEST(UpdateSignatureTest, ShippedKeyFileReads) {
  // The build copies the program data beside the executables.
  const QString path = ShippedUpdateKeyPath(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/");
  EXPECT_TRUE(UpdateKey::FromPemFile(path).has_value()) << path.toStdString();
}

TEST(UpdateSignatureTest, SettingReplacesShippedKeyOnlyForTheFolderOwner) {
  QTemporaryDir dir;
  const test::TestSigner shipped;
  const test::TestSigner replacement;
  const SetupIni ini(Folders{dir.path() + "/", dir.path() + "/"});
  QFile file(ShippedUpdateKeyPath(dir.path() + "/"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(shipped.PublicPem());
  file.close();
  // As root the folder is given to nobody, so that an ordinary owner can be shown too.
  constexpr uid_t kNobody = 65534;
  // Every later call uses this uid as the folder owner, so the checks hold whether or not the test
  // runs as root.
  const uid_t owner = geteuid() == 0 ? kNobody : geteuid();
  if (geteuid() == 0)
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), owner, owner), 0);

  // No UpdateKey setting exists yet, so even the owner gets the shipped key.
  ASSERT_TRUE(LoadUpdateKey(ini, owner).has_value());
  EXPECT_EQ(LoadUpdateKey(ini, owner)->Raw(), shipped.PublicRaw());
  // From here on the setting holds the replacement key in base64 form.
  ASSERT_TRUE(ini.WriteString("UpdateKey", replacement.PublicRaw().toBase64()));
  const struct {
    const char *name;
    uid_t user;
    QByteArray key;
  } cases[] = {
      {"owner", owner, replacement.PublicRaw()},
      {"root", 0, shipped.PublicRaw()},
      {"another user", owner + 1, shipped.PublicRaw()},
  };
  // Only the owner sees the replacement. Root (uid 0) and the next uid (owner + 1) both still get
  // the shipped key.
  for (const auto &c : cases) {
    const std::optional<UpdateKey> key = LoadUpdateKey(ini, c.user);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->Raw(), c.key) << c.name;
  }
  // For a folder that does not exist, no user may override trust.
  EXPECT_FALSE(MayOverrideUpdateTrust(dir.path() + "/missing", owner));
  // A broken setting must not fall back to a key the user meant to replace.
  ASSERT_TRUE(ini.WriteString("UpdateKey", "broken"));
  EXPECT_FALSE(LoadUpdateKey(ini, owner).has_value());
}

TEST(UpdateListTest, WrittenExclusivelyAndReadBack) {
  QTemporaryDir dir;
  const UpdateList list{"orvanel", {"/opt/o/orvanel", "/opt/o/Data/a.bin"}};
  ASSERT_TRUE(WriteUpdateList(dir.path(), list));
  QFile file(dir.path() + "/Update.dat");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The list is the program name and then each destination in the given order, each line ending in
  // CRLF.
  EXPECT_EQ(file.readAll(), "orvanel\r\n/opt/o/orvanel\r\n/opt/o/Data/a.bin\r\n");
  EXPECT_FALSE(WriteUpdateList(dir.path(), UpdateList{"other", {}})) << "never overwritten";
  const std::optional<UpdateList> read = ReadUpdateList(dir.path());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->programName, list.programName);
  EXPECT_EQ(read->destinations, list.destinations);
  // A folder with no Update.dat reads as no list, not as an empty one.
  EXPECT_FALSE(ReadUpdateList(dir.path() + "/missing").has_value());
}

} // namespace
} // namespace orv
