#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "folder_digest.h"
#include "test_signer.h"
#include "update/update_downloader.h"
#include "update/update_install.h"
#include "update/update_list.h"

namespace orv {
namespace {

// A stand-in for the program: restarted, it leaves a mark in its folder.
QByteArray ProgramScript(const QByteArray &version) {
  return "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/restarted.txt\"\n";
}

class UpgradeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(program_ + "Data"));
    Write(program_ + "orvanel", ProgramScript("old"));
    QFile::setPermissions(program_ + "orvanel",
                          QFile::permissions(program_ + "orvanel") | QFile::ExeOwner);
    Write(program_ + "Data/a.bin", "old a");
    ASSERT_FALSE(staging_.isEmpty());
  }

  static void Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Stages files as the downloader leaves them, then the list as the window writes it.
  void Stage(const QList<std::pair<QString, QByteArray>> &files,
             const QByteArray &tamperedSecond = {}) {
    QList<UpdateFile> list;
    for (int i = 0; i < files.size(); ++i) {
      const QString staged = staging_ + '/' + StagedFileName(i + 1);
      Write(staged, i == 1 && !tamperedSecond.isEmpty() ? tamperedSecond : files[i].second);
      Write(staged + ".sig", signer_.Sign(files[i].second));
      list << UpdateFile{QUrl(), files[i].first};
    }
    ASSERT_TRUE(CompleteStaging(staging_, "orvanel", list));
  }

  // Runs the updater while a stand-in for the program is still running for a moment.
  int Upgrade() {
    QProcess program;
    program.start("sleep", {"0.5"});
    EXPECT_TRUE(program.waitForStarted());
    QProcess updater;
    updater.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-upgrade",
                  {"--pid", QString::number(program.processId()), "--staging", staging_,
                   "--program-folder", program_, "--key",
                   QString::fromLatin1(signer_.PublicRaw().toBase64())});
    EXPECT_TRUE(program.waitForFinished(5000));
    EXPECT_TRUE(updater.waitForFinished(30000));
    return updater.exitCode();
  }

  QByteArray Read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  test::TestSigner signer_;
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
  const QString staging_ = CreateStagingFolder(dir_.path() + "/staging");
};

TEST_F(UpgradeTest, ReplacesFilesAndRestartsTheProgram) {
  Stage({{program_ + "orvanel", ProgramScript("new")},
         {program_ + "Data/a.bin", "new a"},
         {program_ + "Data/new/b.bin", "new b"}});
  ASSERT_EQ(Upgrade(), int(UpgradeResult::Done));
  EXPECT_EQ(Read(program_ + "Data/a.bin"), "new a");
  EXPECT_EQ(Read(program_ + "Data/new/b.bin"), "new b");
  EXPECT_TRUE(QFileInfo(program_ + "orvanel").isExecutable());
  EXPECT_FALSE(QFileInfo::exists(staging_));
  for (int i = 0; i < 200 && Read(program_ + "restarted.txt").isEmpty(); ++i) QTest::qWait(25);
  EXPECT_EQ(Read(program_ + "restarted.txt"), "new\n") << "the new program was started";
}

TEST_F(UpgradeTest, NothingMovesUnlessEverythingHolds) {
  const QByteArray digest = test::FolderDigest(program_);
  const struct {
    const char *name;
    QString secondDestination;
    QByteArray tamperedSecond;
    UpgradeResult result;
  } cases[] = {
      {"second file tampered", program_ + "Data/a.bin", "evil", UpgradeResult::BadFile},
      {"list leads out", program_ + "Data/../../outside.bin", {}, UpgradeResult::BadList},
      {"list names another folder", dir_.path() + "/elsewhere/a.bin", {}, UpgradeResult::BadList},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(staging_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(staging_));
    Stage({{program_ + "orvanel", ProgramScript("new")}, {c.secondDestination, "new a"}},
          c.tamperedSecond);
    EXPECT_EQ(Upgrade(), int(c.result));
    EXPECT_EQ(test::FolderDigest(program_), digest);
    EXPECT_FALSE(QFileInfo::exists(program_ + "restarted.txt"));
  }
}

} // namespace
} // namespace orv
