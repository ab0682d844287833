/*
 * Runs UpdateChecker and UpdateDownloader against the local HTTPS test server, with a fresh
 * signing key and a client that trusts only that server's certificate. Check and Download each
 * drive one run and return the status carried by its Finished signal. The program folder holds old
 * files, and its digest is compared after each run to show that downloads write only into the
 * staging folder and that failures remove that folder.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "folder_digest.h"
#include "support/full_folder.h"
#include "test_https_server.h"
#include "test_signer.h"
#include "update/update_checker.h"
#include "update/update_downloader.h"
#include "update/update_list.h"

namespace orv {
namespace {

using test::Route;

class UpdateNetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    settings_.ssl = server_.ClientConfiguration();
    // A short stall timeout keeps the stalled cases quick; tests that must not time out raise it.
    settings_.stallTimeoutMs = 400;
    ASSERT_TRUE(QDir().mkpath(program_ + "Data"));
    WriteFile(program_ + "orvanel", "old program");
    WriteFile(program_ + "Data/a.bin", "old a");
    digest_ = test::FolderDigest(program_);
  }

  static void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Serves path with its signature at path + ".sig".
  void Serve(const QString &path, const QByteArray &bytes) {
    server_.Set(path, Route{bytes});
    server_.Set(path + ".sig", Route{signer_.Sign(bytes)});
  }

  // The file as the signed update text names it: digest and size of what it should be.
  UpdateFile File(const QString &path, const QString &destination, const QByteArray &bytes) const {
    // The digest and size come from the bytes the text would name, not from what the route serves,
    // so a tampered route fails against them.
    return {server_.Url(path), destination, test::Sha256(bytes), bytes.size()};
  }

  UpdateKey Key() const { return *UpdateKey::FromRaw(signer_.PublicRaw()); }

  std::pair<UpdateChecker::Status, QByteArray> Check(const QUrl &url) {
    UpdateChecker checker(settings_, Key());
    QSignalSpy spy(&checker, &UpdateChecker::Finished);
    EXPECT_TRUE(checker.Start(url));
    EXPECT_TRUE(spy.wait(10000));
    if (spy.isEmpty()) return {UpdateChecker::Status::Ok, "no answer"};
    return {spy[0][0].value<UpdateChecker::Status>(), spy[0][1].toByteArray()};
  }

  UpdateDownloader::Status Download(const QList<UpdateFile> &files,
                                    std::function<void(UpdateDownloader &)> onProgress = {}) {
    UpdateDownloader downloader(settings_, Key());
    QSignalSpy spy(&downloader, &UpdateDownloader::Finished);
    // onProgress gets the downloader, so a test can read progress or cancel from inside the
    // Progress signal.
    if (onProgress)
      QObject::connect(&downloader, &UpdateDownloader::Progress, &downloader,
                       [&downloader, onProgress] { onProgress(downloader); });
    EXPECT_TRUE(downloader.Start(files, staging_));
    // Finished may already have been emitted inside Start; waiting then would sit out the full ten
    // seconds.
    if (spy.isEmpty()) EXPECT_TRUE(spy.wait(10000));
    return spy.isEmpty() ? UpdateDownloader::Status::Ok
                         : spy[0][0].value<UpdateDownloader::Status>();
  }

  test::TestHttpsServer server_;
  test::TestSigner signer_;
  UpdateNetworkSettings settings_;
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
  // staging_ uses dir_ and so must stay declared after it, since members start in declaration
  // order.
  const QString staging_ = CreateStagingFolder(dir_.path() + "/staging");
  QByteArray digest_;
};

TEST_F(UpdateNetworkTest, CheckerHandsOverOnlySignedText) {
  const QByteArray text = "5.2\nNew version.\n<download>\n<end>\n";
  using S = UpdateChecker::Status;
  // Unreadable marks a text whose signature does not match. NetworkFailed marks a failed transfer:
  // a missing .sig is a 404, a reply without Content-Length is refused, and a reply stalled after
  // 3 bytes runs into the 400 ms timeout.
  const struct {
    const char *name;
    Route text;
    std::optional<Route> signature; // nothing: 404
    S status;
  } cases[] = {
      {"signed", Route{text}, Route{signer_.Sign(text)}, S::Ok},
      {"tampered", Route{QByteArray(text).replace("5.2", "9.9")}, Route{signer_.Sign(text)},
       S::Unreadable},
      {"signature missing", Route{text}, std::nullopt, S::NetworkFailed},
      {"signature of an older text", Route{text},
       Route{signer_.Sign("5.0\nOld.\n<download>\n<end>\n")}, S::Unreadable},
      {"no length announced", Route{text, 200, false}, Route{signer_.Sign(text)}, S::NetworkFailed},
      {"not found", Route{text, 404}, Route{signer_.Sign(text)}, S::NetworkFailed},
      {"stalled", Route{text, 200, true, -1, 3}, Route{signer_.Sign(text)}, S::NetworkFailed},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own path, so routes and request counts do not carry over.
    const QString path = QStringLiteral("/c%1/up.txt").arg(++n);
    server_.Set(path, c.text);
    if (c.signature) server_.Set(path + ".sig", *c.signature);
    const auto [status, body] = Check(server_.Url(path));
    EXPECT_EQ(status, c.status);
    // Only a verified text is handed on; every failure carries an empty body.
    EXPECT_EQ(body, c.status == S::Ok ? text : QByteArray());
  }
}

TEST_F(UpdateNetworkTest, CheckerRefusesPlainAndFileUrls) {
  Serve("/up.txt", "5.2\n");
  QUrl plain = server_.Url("/up.txt");
  plain.setScheme("http");
  for (const QUrl &url : {plain, QUrl("file:///etc/passwd"), QUrl("ftp://127.0.0.1/up.txt")}) {
    EXPECT_EQ(Check(url).first, UpdateChecker::Status::NetworkFailed)
        << url.toString().toStdString();
  }
  // Refused schemes are dropped before any request is sent.
  EXPECT_EQ(server_.Requests("/up.txt"), 0);
  settings_.ssl.reset(); // the system's trust does not know the test's certificate
  // Without trust the handshake fails, so no request line ever reaches Answer and the count stays
  // zero.
  EXPECT_EQ(Check(server_.Url("/up.txt")).first, UpdateChecker::Status::NetworkFailed);
  EXPECT_EQ(server_.Requests("/up.txt"), 0);
  settings_.allowLoopbackHttp = true;
  // allowLoopbackHttp lets plain http through only for a loopback address.
  EXPECT_FALSE(IsAllowedUpdateUrl(QUrl("http://orvanel.example/up.txt"), settings_));
  EXPECT_TRUE(IsAllowedUpdateUrl(QUrl("http://127.0.0.1:8080/up.txt"), settings_));
}

TEST_F(UpdateNetworkTest, DownloadsStageVerifiedFilesOnly) {
  Serve("/f/orvanel", "new program");
  Serve("/f/a.bin", QByteArray(5000, 'a'));
  const QList<UpdateFile> files = {
      File("/f/orvanel", program_ + "orvanel", "new program"),
      File("/f/a.bin", program_ + "Data/a.bin", QByteArray(5000, 'a'))};
  EXPECT_EQ(Download(files), UpdateDownloader::Status::Ok);
  // Staged files are numbered from 1 in list order, so number 2 holds a.bin's bytes, and file 1's
  // signature sits beside it with ".sig" added.
  QFile staged(staging_ + '/' + StagedFileName(2));
  ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
  EXPECT_EQ(staged.readAll(), QByteArray(5000, 'a'));
  EXPECT_TRUE(QFile::exists(staging_ + '/' + StagedFileName(1) + ".sig"));
  EXPECT_EQ(test::FolderDigest(program_), digest_) << "only the updater writes there";
}

TEST_F(UpdateNetworkTest, FailedDownloadsLeaveNothing) {
  using S = UpdateDownloader::Status;
  const QByteArray good = "good file";
  // Failed covers bytes that match neither the text nor their signature, including a body that
  // closes after 9 of 100 announced bytes. NetworkFailed covers a 404, a missing length and a
  // stall.
  const struct {
    const char *name;
    Route file;
    std::optional<Route> signature;
    S status;
  } cases[] = {
      {"tampered", Route{"evil file"}, Route{signer_.Sign(good)}, S::Failed},
      {"signature missing", Route{good}, std::nullopt, S::Failed},
      {"signature by another key", Route{good}, Route{test::TestSigner().Sign(good)}, S::Failed},
      {"short file", Route{good, 200, true, 100}, Route{signer_.Sign(good)}, S::Failed},
      {"no length announced", Route{good, 200, false}, Route{signer_.Sign(good)}, S::NetworkFailed},
      {"not found", Route{good, 404}, Route{signer_.Sign(good)}, S::NetworkFailed},
      {"stalled", Route{good, 200, true, -1, 4}, Route{signer_.Sign(good)}, S::NetworkFailed},
      // Every file the maker ever signed verifies on its own; the text says which one belongs.
      {"another signed file", Route{"old vulnerable file"},
       Route{signer_.Sign("old vulnerable file")}, S::Failed},
      {"longer than signed, stops at the signed size",
       Route{good + QByteArray(100000, 'x'), 200, true, -1, good.size() + 10},
       Route{signer_.Sign(good + QByteArray(100000, 'x'))}, S::Failed},
  };
  // In the last case the first 9 bytes equal good and then the server stalls. Failed rather than
  // NetworkFailed shows that the client stopped at the signed size instead of waiting, and the
  // signature, made over the long body, does not verify.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("/d%1/a.bin").arg(++n);
    server_.Set(path, c.file);
    if (c.signature) server_.Set(path + ".sig", *c.signature);
    // A failed run removes the whole staging folder, so each case makes it again.
    ASSERT_TRUE(QDir().mkpath(staging_));
    // The first file is fine; the second fails and takes the first with it.
    Serve("/ok/orvanel", "new program");
    EXPECT_EQ(Download({File("/ok/orvanel", program_ + "orvanel", "new program"),
                        File(path, program_ + "Data/a.bin", good)}),
              c.status);
    EXPECT_FALSE(QFileInfo::exists(staging_)) << "partial files removed";
    EXPECT_EQ(test::FolderDigest(program_), digest_);
  }
}

TEST_F(UpdateNetworkTest, CancelMidFileRemovesPartialFile) {
  const QByteArray big(64 * 1024, 'b');
  // The body stalls after 1000 of 65536 bytes, so Progress comes with bytes in hand, and the 10 s
  // stall timeout leaves the cancel to end the download.
  server_.Set("/big.bin", Route{big, 200, true, -1, 1000});
  server_.Set("/big.bin.sig", Route{signer_.Sign(big)});
  settings_.stallTimeoutMs = 10000;
  qint64 receivedAtCancel = 0;
  const auto status =
      Download({File("/big.bin", program_ + "big.bin", big)}, [&](UpdateDownloader &downloader) {
        receivedAtCancel = downloader.Received();
        downloader.Cancel();
      });
  EXPECT_EQ(status, UpdateDownloader::Status::Cancelled);
  EXPECT_GT(receivedAtCancel, 0);
  EXPECT_FALSE(QFileInfo::exists(staging_));
  EXPECT_EQ(test::FolderDigest(program_), digest_);
}

// A server that never stops sending costs no more than the bound of what is asked for.
TEST_F(UpdateNetworkTest, EndlessRepliesAreCutOffAtTheirBound) {
  constexpr qint64 kServerLimit = 48 << 20; // the server stops here so that a failure stays small
  constexpr qint64 kSlack = 4 << 20;        // what may be on its way when the client stops
  settings_.stallTimeoutMs = 10000;
  const QByteArray text = "5.2\nexpires 2100-01-01\nM\n<download>\n<end>\n";
  Route endless{text, 200, false};
  endless.endlessUpTo = kServerLimit;

  server_.Set("/t1/up.txt", endless);
  EXPECT_NE(Check(server_.Url("/t1/up.txt")).first, UpdateChecker::Status::Ok);
  // (1 << 20) + kSlack is 5 MiB, far below the server's 48 MiB, so a client that read the text
  // without its 1 MiB cap would fail here.
  EXPECT_LT(server_.Sent("/t1/up.txt"), (1 << 20) + kSlack) << "the text: 1 MiB";

  server_.Set("/t2/up.txt", Route{text});
  Route endlessSignature{signer_.Sign(text), 200, false};
  endlessSignature.endlessUpTo = kServerLimit;
  server_.Set("/t2/up.txt.sig", endlessSignature);
  EXPECT_NE(Check(server_.Url("/t2/up.txt")).first, UpdateChecker::Status::Ok);
  EXPECT_LT(server_.Sent("/t2/up.txt.sig"), kSlack) << "a signature: a few hundred bytes";

  const QByteArray good = "good file";
  Route endlessFile{good, 200, false};
  endlessFile.endlessUpTo = kServerLimit;
  server_.Set("/d/a.bin", endlessFile);
  server_.Set("/d/a.bin.sig", Route{signer_.Sign(good)});
  // The file must stop at its signed size of 9 bytes even though the reply announces no length.
  EXPECT_NE(Download({File("/d/a.bin", program_ + "Data/a.bin", good)}),
            UpdateDownloader::Status::Ok);
  EXPECT_LT(server_.Sent("/d/a.bin"), kSlack) << "a file: its signed size";

  // The failed download removed the staging folder, and the next one needs it back.
  ASSERT_TRUE(QDir().mkpath(staging_));
  Route endlessSig{signer_.Sign(good), 200, false};
  endlessSig.endlessUpTo = kServerLimit;
  server_.Set("/e/a.bin", Route{good});
  server_.Set("/e/a.bin.sig", endlessSig);
  EXPECT_NE(Download({File("/e/a.bin", program_ + "Data/a.bin", good)}),
            UpdateDownloader::Status::Ok);
  EXPECT_LT(server_.Sent("/e/a.bin.sig"), kSlack);
  EXPECT_EQ(test::FolderDigest(program_), digest_);
}

TEST_F(UpdateNetworkTest, NoDownloadWithoutRoomForTheFiles) {
  test::FullFolder full(test::FullFolder::Room::ForEmptyFiles);
  FULL_FOLDER_OR_SKIP(full);
  const QString staging = CreateStagingFolder(full.Path());
  ASSERT_FALSE(staging.isEmpty());
  Serve("/big/a.bin", QByteArray(200000, 'a'));
  // Built by hand rather than through Download, since this staging folder lives in the full
  // folder.
  UpdateDownloader downloader(settings_, Key());
  QSignalSpy spy(&downloader, &UpdateDownloader::Finished);
  ASSERT_TRUE(downloader.Start(
      {File("/big/a.bin", program_ + "Data/a.bin", QByteArray(200000, 'a'))}, staging));
  ASSERT_TRUE(spy.wait(10000));
  EXPECT_EQ(spy[0][0].value<UpdateDownloader::Status>(), UpdateDownloader::Status::Failed);
  // Zero requests shows that the listed sizes were weighed against free space before any byte was
  // fetched.
  EXPECT_EQ(server_.Requests("/big/a.bin"), 0) << "free space is checked before the download";
  EXPECT_FALSE(QFileInfo::exists(staging));
}

} // namespace
} // namespace orv
