/*
 * Drives UpdateWindow end to end against a local HTTPS server. Each served file also gets a ".sig"
 * route signed by the test key, and the fixture derives the digest and size that the signed text
 * names from the served bytes. The window downloads into a staging folder, writes Update.dat and
 * update.txt there, then calls the start callback, which records what it finds. Dialog texts and
 * answers go through RecordingDialogs. SetUp fingerprints the program folder with FolderDigest, so
 * failure and cancel cases can prove that the folder and staging are left untouched.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "folder_digest.h"
#include "test_https_server.h"
#include "test_signer.h"
#include "ui/gauge.h"
#include "ui/recording_dialogs.h"
#include "update/update_day_counter.h"
#include "update/update_list.h"
#include "update/update_service.h"
#include "update/update_window.h"

namespace orv {
namespace {

using test::Route;

class UpdateWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(QDir().mkpath(program_ + "Data"));
    ASSERT_TRUE(QDir().mkpath(user_));
    QFile old(program_ + "orvanel");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old program");
    old.close();
    // The fingerprint is taken after the old program file is written, so later comparisons expect
    // that file to be present and unchanged.
    digest_ = test::FolderDigest(program_);
    // Any problem that RecordingDialogs reports becomes a test failure.
    dialogs_.SetFailureHandler(
        [](const QString &problem) { ADD_FAILURE() << problem.toStdString(); });
  }

  // Bytes are remembered in served_ so that File() can name their digest and size. The caller's
  // route keeps its other fields, but its body is always the served bytes.
  void Serve(const QString &path, const QByteArray &bytes, Route route = {}) {
    served_[path] = bytes;
    route.body = bytes;
    server_.Set(path, route);
    // The signature route always signs the served bytes. A case that needs a mismatch overwrites
    // this route afterwards.
    server_.Set(path + ".sig", Route{signer_.Sign(bytes)});
  }

  // A served file as the signed text names it.
  UpdateFile File(const QString &path, const QString &destination) const {
    // A path never served gives empty bytes, and so the digest and size of an empty file.
    const QByteArray bytes = served_.value(path);
    return {server_.Url(path), destination, test::Sha256(bytes), bytes.size()};
  }

  // The setup fields are filled in declaration order: files, the signed text with its signature,
  // settings, key, network, staging path, program name, start callback, quit callback and clock.
  UpdateWindowSetup Setup(QList<UpdateFile> files) {
    UpdateNetworkSettings network;
    network.ssl = server_.ClientConfiguration();
    network.stallTimeoutMs = 10000;
    UpdateWindowSetup setup{std::move(files),
                            {"signed text", signer_.Sign("signed text")},
                            SetupIni(Folders{program_, user_}),
                            *UpdateKey::FromRaw(signer_.PublicRaw()),
                            network,
                            dir_.path() + "/staging",
                            "orvanel",
                            [this](const QString &staging) {
                              // The callback copies the staged list and text at the moment the
                              // updater would start. It returns updaterStarts_, so a case can make
                              // the start fail.
                              startedWith_ << staging;
                              QFile list(staging + "/Update.dat");
                              if (list.open(QIODevice::ReadOnly)) updateDat_ = list.readAll();
                              QFile text(staging + "/update.txt");
                              if (text.open(QIODevice::ReadOnly)) stagedText_ = text.readAll();
                              return updaterStarts_;
                            },
                            [this] { ++quits_; },
                            [] { return QDate(2026, 12, 17); }};
    return setup;
  }

  // Shows the window and runs it until it closes.
  void Run(UpdateWindow &window, std::function<void(UpdateWindow &)> during = {}) {
    window.show();
    if (during) during(window);
    // The window should close on its own, and this waits at most 200 × 50 ms = 10 s for that.
    for (int i = 0; i < 200 && window.isVisible(); ++i) QTest::qWait(50);
    EXPECT_FALSE(window.isVisible());
  }

  bool StagingEmpty() const {
    // A staging folder that does not exist also counts as empty.
    return QDir(dir_.path() + "/staging")
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .isEmpty();
  }

  test::TestHttpsServer server_;
  test::TestSigner signer_;
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
  const QString user_ = dir_.path() + "/user/";
  RecordingDialogs dialogs_;
  QByteArray digest_;
  QHash<QString, QByteArray> served_;
  QStringList startedWith_;
  QByteArray updateDat_;
  QByteArray stagedText_;
  bool updaterStarts_ = true;
  int quits_ = 0;
};

TEST_F(UpdateWindowTest, TwoFilesStagedThenUpdaterStarted) {
  Serve("/u/orvanel", "new program");
  Serve("/u/a.bin", QByteArray(300000, 'a'));
  UpdateWindow window(Setup({File("/u/orvanel", program_ + "orvanel"),
                             File("/u/a.bin", program_ + "Data/new/a.bin")}),
                      dialogs_);
  EXPECT_EQ(window.windowTitle(), "Update");
  EXPECT_EQ(window.size(), QSize(436, 145));
  QString firstCounter;
  // The counter is read once the window is shown, while the first file is in flight, and read
  // again after the window closes.
  Run(window, [&](UpdateWindow &w) { firstCounter = w.counterLabel->text(); });
  EXPECT_EQ(firstCounter, "[1/2]");
  EXPECT_EQ(window.counterLabel->text(), "[2/2]");
  EXPECT_EQ(window.progressGauge->Text(), "100 %");
  EXPECT_EQ(dialogs_.Texts(), QStringList{kDownloadFinishedMessage});
  EXPECT_EQ(dialogs_.Titles(), QStringList{"Tips"});
  ASSERT_EQ(startedWith_.size(), 1);
  EXPECT_EQ(updateDat_,
            ("orvanel\r\n" + program_ + "orvanel\r\n" + program_ + "Data/new/a.bin\r\n").toUtf8());
  EXPECT_EQ(stagedText_, "signed text") << "the updater checks the files against it again";
  EXPECT_EQ(quits_, 1);
  const SetupIni ini(Folders{program_, user_});
  // Once staging succeeds, the settings hold a DateCount of 0 and the date from the setup's clock.
  EXPECT_EQ(ini.DateCount(), 0);
  EXPECT_EQ(ini.Date(), "2026-12-17");
  EXPECT_TRUE(QFileInfo(program_ + "Data/new").isDir()) << "missing folders made when staged";
  QFile old(program_ + "orvanel");
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old program") << "only the updater replaces files";
}

TEST_F(UpdateWindowTest, FailuresLeaveProgramFolderAndStagingEmpty) {
  const struct {
    const char *name;
    Route route;
    bool signed_;
    bool updaterStarts;
    QStringList texts;
  } cases[] = {
      {"short file", Route{{}, 200, true, 100}, true, true, {kDownloadErrorMessage}},
      {"tampered file", Route{}, false, true, {kDownloadErrorMessage}},
      {"no length", Route{{}, 200, false}, true, true, {kNetworkMessage}},
      {"updater does not start",
       Route{},
       true,
       false,
       {kDownloadFinishedMessage, kRestartFailedMessage}},
  };
  // The counter gives each case its own path (/f1/orvanel, /f2/orvanel, ...), so no case is served
  // by an earlier case's routes.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.Clear();
    updaterStarts_ = c.updaterStarts;
    const QString path = QStringLiteral("/f%1/orvanel").arg(++n);
    Serve(path, "new program", c.route);
    // Replacing the route Serve just set makes the served bytes no longer match their signature.
    if (!c.signed_) server_.Set(path + ".sig", Route{signer_.Sign("something else")});
    UpdateWindow window(Setup({File(path, program_ + "orvanel")}), dialogs_);
    Run(window);
    EXPECT_EQ(dialogs_.Texts(), c.texts);
    // No case reaches the quit callback, not even the one whose download finished but whose
    // updater failed to start.
    EXPECT_EQ(quits_, 0);
    EXPECT_TRUE(StagingEmpty());
    EXPECT_EQ(test::FolderDigest(program_), digest_);
  }
}

TEST_F(UpdateWindowTest, CancelMidFileAsksThenStops) {
  Serve("/big.bin", QByteArray(100000, 'b'), Route{{}, 200, true, -1, 2000});
  UpdateWindow window(Setup({File("/big.bin", program_ + "big.bin")}), dialogs_);
  // Answers are used in order: the first cancel question gets Cancel and the second gets OK.
  dialogs_.Answer(DialogButton::Cancel).Answer(DialogButton::Ok);
  Run(window, [](UpdateWindow &w) {
    // The gauge counts in thousandths, so 2000 of 100000 bytes give 20, which the text shows as 2
    // %.
    for (int i = 0; i < 200 && w.progressGauge->Value() < 20; ++i) QTest::qWait(20);
    EXPECT_EQ(w.progressGauge->Value(), 20) << "2000 of 100000 bytes in thousandths";
    EXPECT_EQ(w.progressGauge->Text(), Gauge::PercentText(2));
    w.cancelButton->click(); // answered Cancel: goes on
    EXPECT_TRUE(w.isVisible());
    w.cancelButton->click(); // answered OK: stops
  });
  EXPECT_EQ(dialogs_.Texts(), QStringList({kCancelQuestion, kCancelQuestion}));
  // After a confirmed cancel the updater is never started.
  EXPECT_TRUE(startedWith_.isEmpty());
  EXPECT_TRUE(StagingEmpty());
  EXPECT_EQ(test::FolderDigest(program_), digest_);
}

TEST_F(UpdateWindowTest, CancelBeforeAnyByteAsksNothing) {
  Serve("/slow.bin", "x", Route{{}, 200, true, -1, 0});
  UpdateWindow window(Setup({File("/slow.bin", program_ + "slow.bin")}), dialogs_);
  Run(window, [](UpdateWindow &w) {
    QTest::qWait(800); // past the start delay, the request is out
    w.cancelButton->click();
  });
  // With no byte received yet, cancelling stops at once without a question, so no dialog call is
  // recorded.
  EXPECT_TRUE(dialogs_.Calls().isEmpty());
  EXPECT_TRUE(StagingEmpty());
  EXPECT_EQ(test::FolderDigest(program_), digest_);
}

} // namespace
} // namespace orv
