#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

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
    // The updater updates the folder it lives in, with the key found there.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-upgrade",
                            program_ + "orvanel-upgrade"));
    Write(program_ + "update-key.pub", signer_.PublicPem());
    ASSERT_FALSE(staging_.isEmpty());
  }

  // Runs the updater beside the program as an ordinary user: when the tests run as root, as
  // nobody, who then owns the test's folders.
  int RunUpdater(const QStringList &args, bool asSuperuser = false,
                 const std::function<void()> &whileRunning = {}) {
    QString program = updaterFolder_ + "orvanel-upgrade";
    QStringList arguments = args;
    if (geteuid() == 0 && !asSuperuser) {
      EXPECT_EQ(QProcess::execute("chown", {"-R", "65534:65534", dir_.path()}), 0);
      QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeOther);
      arguments =
          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + args;
      program = "setpriv";
    }
    QProcess updater;
    updater.start(program, arguments);
    if (whileRunning) whileRunning();
    EXPECT_TRUE(updater.waitForFinished(30000));
    return updater.exitCode();
  }

  static void Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // What to stage in place of the honest files, and what "Update.dat" names.
  struct Staging {
    QByteArray tamperedSecond; // written in place of the second file, its signature kept
    QByteArray swappedSecond;  // another signed file in place of the second one
    QString listedSecond;      // the second destination "Update.dat" names instead
  };

  // Stages files as the downloader leaves them, then the list and the signed text as the
  // window writes them. Destinations lie in the program folder.
  void Stage(const QList<std::pair<QString, QByteArray>> &files, const Staging &how = {}) {
    QList<UpdateFile> list;
    QList<test::TextFile> textFiles;
    for (int i = 0; i < files.size(); ++i) {
      const QString staged = staging_ + '/' + StagedFileName(i + 1);
      QByteArray bytes = files[i].second;
      QByteArray signedBytes = bytes;
      if (i == 1 && !how.tamperedSecond.isEmpty()) bytes = how.tamperedSecond;
      if (i == 1 && !how.swappedSecond.isEmpty()) bytes = signedBytes = how.swappedSecond;
      Write(staged, bytes);
      Write(staged + ".sig", signer_.Sign(signedBytes));
      const QString relative = files[i].first.mid(dataFolder_.size());
      const QString folder = QFileInfo(relative).path();
      textFiles << test::TextFile{"https://h/" + QFileInfo(relative).fileName().toUtf8(),
                                  "12345678" + (folder == "." ? QByteArray() : folder.toUtf8()),
                                  files[i].second};
      list << UpdateFile{QUrl(),
                         i == 1 && !how.listedSecond.isEmpty() ? how.listedSecond : files[i].first};
    }
    const QByteArray text = test::UpdateTextFor("5.2", textFiles);
    ASSERT_TRUE(CompleteStaging(staging_, "orvanel", list, {text, signer_.Sign(text)}));
  }

  // Runs the updater while a stand-in for the program is still running for a moment.
  int Upgrade() {
    QProcess program;
    program.start("sleep", {"0.5"});
    EXPECT_TRUE(program.waitForStarted());
    return RunUpdater({"--pid", QString::number(program.processId()), "--staging", staging_}, false,
                      [&program] { EXPECT_TRUE(program.waitForFinished(5000)); });
  }

  QByteArray Read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  test::TestSigner signer_;
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
  const QString staging_ = CreateStagingFolder(dir_.path() + "/staging");
  QString updaterFolder_ = program_; // where the updater runs from
  QString dataFolder_ = program_;    // the folder the update's destinations are named from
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

// Installed under a prefix the executables are in PREFIX/bin and the data with the key in
// PREFIX/share/orvanel: the updater puts files there and starts the program from its own folder.
TEST_F(UpgradeTest, InstalledUnderAPrefixUpdatesTheDataAndRestartsFromTheExecutables) {
  updaterFolder_ = dir_.path() + "/prefix/bin/";
  dataFolder_ = dir_.path() + "/prefix/share/orvanel/";
  ASSERT_TRUE(QDir().mkpath(updaterFolder_) && QDir().mkpath(dataFolder_ + "Data"));
  ASSERT_TRUE(QFile::copy(program_ + "orvanel-upgrade", updaterFolder_ + "orvanel-upgrade"));
  Write(updaterFolder_ + "orvanel", ProgramScript("installed"));
  QFile::setPermissions(updaterFolder_ + "orvanel",
                        QFile::permissions(updaterFolder_ + "orvanel") | QFile::ExeOwner);
  Write(dataFolder_ + "update-key.pub", signer_.PublicPem());
  Write(dataFolder_ + "Data/a.bin", "old a");
  Stage({{dataFolder_ + "Data/a.bin", "new a"}});
  ASSERT_EQ(Upgrade(), int(UpgradeResult::Done));
  EXPECT_EQ(Read(dataFolder_ + "Data/a.bin"), "new a");
  for (int i = 0; i < 200 && Read(updaterFolder_ + "restarted.txt").isEmpty(); ++i)
    QTest::qWait(25);
  EXPECT_EQ(Read(updaterFolder_ + "restarted.txt"), "installed\n");
}

TEST_F(UpgradeTest, NothingMovesUnlessEverythingHolds) {
  const QByteArray digest = test::FolderDigest(program_);
  const struct {
    const char *name;
    Staging how;
    UpgradeResult result;
  } cases[] = {
      {"second file tampered", {"evil", {}, {}}, UpgradeResult::BadFile},
      // Signed by the maker, but not the file the text names.
      {"another signed file", {{}, "old vulnerable a", {}}, UpgradeResult::BadFile},
      {"list leads out", {{}, {}, program_ + "Data/../../outside.bin"}, UpgradeResult::BadList},
      {"list names another folder",
       {{}, {}, dir_.path() + "/elsewhere/a.bin"},
       UpgradeResult::BadList},
      {"list names another file of the folder",
       {{}, {}, program_ + "orvanel"},
       UpgradeResult::BadList},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(staging_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(staging_));
    Stage({{program_ + "orvanel", ProgramScript("new")}, {program_ + "Data/a.bin", "new a"}},
          c.how);
    EXPECT_EQ(Upgrade(), int(c.result));
    EXPECT_EQ(test::FolderDigest(program_), digest);
    EXPECT_FALSE(QFileInfo::exists(program_ + "restarted.txt"));
    EXPECT_FALSE(QFileInfo::exists(staging_)) << "the staging folder goes on every exit";
  }
}

TEST_F(UpgradeTest, FailureWhilePuttingInPlaceRestoresEveryOldFile) {
  // The third file's place is taken by a folder, so only renaming it fails.
  ASSERT_TRUE(QDir().mkpath(program_ + "Data/c.bin"));
  Write(program_ + "Data/c.bin/keep", "kept");
  const QByteArray digest = test::FolderDigest(program_);
  Stage({{program_ + "orvanel", ProgramScript("new")},
         {program_ + "Data/a.bin", "new a"},
         {program_ + "Data/c.bin", "new c"},
         {program_ + "Data/d.bin", "new d"}});
  EXPECT_EQ(Upgrade(), int(UpgradeResult::WriteFailed));
  EXPECT_EQ(test::FolderDigest(program_), digest) << "old files back, no new ones, no leftovers";
  EXPECT_FALSE(QFileInfo::exists(staging_));
  EXPECT_FALSE(QFileInfo::exists(program_ + "restarted.txt"));
}

// The updater trusts the key beside it, never one it is handed.
TEST_F(UpgradeTest, TrustsOnlyTheKeyBesideIt) {
  test::TestSigner shipped;
  Write(program_ + "update-key.pub", shipped.PublicPem());
  Stage({{program_ + "Data/a.bin", "evil a"}}); // signed by signer_, not by the shipped key
  const QByteArray digest = test::FolderDigest(program_);
  EXPECT_NE(RunUpdater({"--staging", staging_, "--key",
                        QString::fromLatin1(signer_.PublicRaw().toBase64())}),
            int(UpgradeResult::Done));
  EXPECT_EQ(test::FolderDigest(program_), digest);
  EXPECT_EQ(RunUpdater({"--staging", staging_}), int(UpgradeResult::BadList))
      << "the staged text is not signed by the shipped key";
  EXPECT_EQ(test::FolderDigest(program_), digest);
}

TEST_F(UpgradeTest, RefusesToRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: shows that the superuser never installs";
  Stage({{program_ + "Data/a.bin", "new a"}});
  const QByteArray digest = test::FolderDigest(program_);
  EXPECT_EQ(RunUpdater({"--staging", staging_}, true), int(UpgradeResult::Refused));
  EXPECT_EQ(test::FolderDigest(program_), digest);
}

} // namespace
} // namespace orv
