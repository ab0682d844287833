/*
 * Tests SetupIni, which reads and writes the [Setup] section of Setup.ini in the user folder. The
 * fixture makes fresh program and user folders in a temporary directory. WriteRaw and ReadRaw
 * bypass SetupIni to plant or inspect the file's bytes. The tests show that getters read the file
 * on each call, that writes replace the file whole and keep other keys, and that a failed write
 * reports its reason.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include "core/setup_ini.h"

namespace orv {
namespace {

class SetupIniTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // Both folders end in a slash because SetupIni joins them straight onto file names such as
    // "Setup.ini".
    folders.programFolder = tmp.path() + "/program/";
    folders.userFolder = tmp.path() + "/user/";
    QDir().mkpath(folders.programFolder);
    QDir().mkpath(folders.userFolder);
  }
  // Writes the file as another program (or a hand edit) would.
  void WriteRaw(const QString &text) {
    QFile f(folders.userFolder + "Setup.ini");
    // Truncate drops any longer earlier content, so only the given text remains.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  QString ReadRaw() {
    QFile f(folders.userFolder + "Setup.ini");
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value. On
    // failure the result is an empty string.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
  }

  QTemporaryDir tmp;
  Folders folders;
};

TEST_F(SetupIniTest, AbsentFileGivesEveryDefault) {
  // The output subfolders are made first so the defaults point into them; the next test leaves
  // them out.
  QDir(folders.userFolder).mkdir("OutputVideo");
  QDir(folders.userFolder).mkdir("OutputPicture");
  const SetupIni ini(folders);
  EXPECT_EQ(ini.OutputDir(), folders.userFolder + "OutputVideo/");
  EXPECT_EQ(ini.SnapDir(), folders.userFolder + "OutputPicture/");
  EXPECT_EQ(ini.Snap(), "JPEG");
  EXPECT_TRUE(ini.SnapIsJpeg());
  EXPECT_TRUE(ini.SnapTips());
  EXPECT_EQ(ini.SoundFile(), folders.programFolder + "Complete.wav");
  EXPECT_TRUE(ini.Sound());
  EXPECT_EQ(ini.ThreadMode(), 3);
  EXPECT_TRUE(ini.Updata());
  EXPECT_EQ(ini.Autoupdata(), 1);
  EXPECT_EQ(ini.Date(), "2010-02-02");
  EXPECT_EQ(ini.DateCount(), 0);
  EXPECT_EQ(ini.Logo(), "");
  EXPECT_EQ(ini.ScrollTip(), "0");
  // Getters give defaults without writing anything.
  EXPECT_FALSE(QFile::exists(ini.Path())) << "reading must not create the file";
}

TEST_F(SetupIniTest, MissingOutputFoldersFallBackToProgramFolder) {
  const SetupIni ini(folders); // user folder exists, its subfolders do not
  // Without the subfolders both directories fall back to the program folder exactly as given,
  // trailing slash included.
  EXPECT_EQ(ini.OutputDir(), folders.programFolder);
  EXPECT_EQ(ini.SnapDir(), folders.programFolder);
}

TEST_F(SetupIniTest, BooleansAreWrittenAsOneAndZeroAndReadAsNonZero) {
  const SetupIni ini(folders);
  // A const SetupIni can write, because it holds no values and every write goes straight to the
  // file.
  ini.WriteBool("Sound", false);
  ini.WriteBool("SnapTips", true);
  EXPECT_FALSE(ini.Sound());
  EXPECT_TRUE(ini.SnapTips());
  const QString raw = ReadRaw();
  EXPECT_TRUE(raw.contains("[Setup]")) << raw.toStdString();
  EXPECT_TRUE(raw.contains("Sound=0")) << raw.toStdString();
  EXPECT_TRUE(raw.contains("SnapTips=1")) << raw.toStdString();

  struct Case {
    const char *stored;
    bool expected;
  } cases[] = {{"0", false}, {"1", true}, {"7", true}, {"-1", true}, {"abc", true}};
  for (const Case &c : cases) {
    WriteRaw(QString("[Setup]\nUpdata=%1\n").arg(c.stored));
    EXPECT_EQ(ini.Updata(), c.expected) << c.stored; // "abc" is unreadable: default true
  }
}

TEST_F(SetupIniTest, SnapComparisonIsExact) {
  const SetupIni ini(folders);
  struct Case {
    const char *stored;
    bool jpeg;
  } cases[] = {{"JPEG", true}, {"jpeg", false}, {"BMP", false}, {"JPG", false}, {"", false}};
  for (const Case &c : cases) {
    ini.WriteString("Snap", c.stored);
    EXPECT_EQ(ini.SnapIsJpeg(), c.jpeg) << c.stored;
  }
}

TEST_F(SetupIniTest, NothingIsCachedBetweenAccesses) {
  const SetupIni ini(folders);
  ini.WriteInt("ThreadMode", 5);
  EXPECT_EQ(ini.ThreadMode(), 5);
  // The file is rewritten outside SetupIni and the getter sees the new value. Once the key is
  // removed, the default 3 returns.
  WriteRaw("[Setup]\nThreadMode=1\n"); // changed behind its back
  EXPECT_EQ(ini.ThreadMode(), 1);
  WriteRaw("[Setup]\n");
  EXPECT_EQ(ini.ThreadMode(), 3);
}

TEST_F(SetupIniTest, KeysKeepTheirOwnValuesAndOtherKeysSurviveAWrite) {
  const SetupIni ini(folders);
  // The stored key names are Date_count and lower-case logo. The '#' and space in the logo value
  // must come back unchanged.
  WriteRaw("[Setup]\nDate=2024-05-02\nDate_count=4\nlogo=/pics/a b#c.png\n");
  // Writing one key must leave the three planted keys as they were.
  ini.WriteString("OutputDIR", "/videos/out put/");
  EXPECT_EQ(ini.Date(), "2024-05-02");
  EXPECT_EQ(ini.DateCount(), 4);
  EXPECT_EQ(ini.Logo(), "/pics/a b#c.png");
  EXPECT_EQ(ini.OutputDir(), "/videos/out put/");
}

// The file is replaced whole in one step; a link planted at its name is replaced itself and the
// file it points to keeps its bytes.
TEST_F(SetupIniTest, AFailedWriteSaysWhyAndChangesNothing) {
  SetupIni ini(folders);
  // This write creates a file with Sound=1, whose value the failed writes below must leave alone.
  ASSERT_TRUE(ini.WriteBool("Sound", true));
  Folders gone = folders;
  gone.userFolder = tmp.path() + "/missing/";
  QString error;
  // The user folder does not exist, so the write fails. The error names the full path and the
  // system's reason.
  EXPECT_FALSE(SetupIni(gone).WriteInt("ThreadMode", 3, &error));
  EXPECT_EQ(error, "Cannot save the settings to '" + gone.userFolder +
                       "Setup.ini': No such file or directory");
  // Without an error pointer the failure is reported only by the return value.
  EXPECT_FALSE(SetupIni(gone).WriteStrings({{"a", "1"}, {"b", "2"}}));
  EXPECT_TRUE(ini.Sound());
}

TEST_F(SetupIniTest, AWriteReplacesALinkAtTheNameNeverItsTarget) {
  const QString victim = tmp.path() + "/victim.txt";
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  // Setup.ini is made a symbolic link to the target file before any write.
  ASSERT_TRUE(QFile::link(victim, folders.userFolder + "Setup.ini"));
  const SetupIni ini(folders);
  ASSERT_TRUE(ini.WriteString("OutputDIR", "/videos/"));
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep me");
  EXPECT_FALSE(QFileInfo(folders.userFolder + "Setup.ini").isSymLink());
  EXPECT_EQ(ini.OutputDir(), "/videos/");
  // Only Setup.ini is left in the user folder, so the write leaves no temporary file behind.
  EXPECT_EQ(QDir(folders.userFolder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"Setup.ini"});
}

} // namespace
} // namespace orv
