/*
 * Checks how the program picks its folders and prints times. ResolveUserFolder creates or reuses a
 * Quillmere/Orvanel folder under a documents path, and falls back to the program folder when that
 * folder cannot be made. ProgramFolderBeside chooses share/orvanel next to a bin folder,
 * Folders::Executables defaults to the program folder, and TimeText formats microseconds. Each
 * folder test works inside its own QTemporaryDir.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/time_text.h"

namespace orv {
namespace {

TEST(FoldersTest, FirstRunCreatesUserFolderWithOutputFolders) {
  QTemporaryDir tmp;
  const QString documents = tmp.path() + "/home/Documents"; // missing parents too
  const QString user = ResolveUserFolder(documents, tmp.path() + "/prog/");
  // The returned folder ends in a separator, so names such as "OutputVideo" are appended directly.
  EXPECT_EQ(user, documents + "/Quillmere/Orvanel/");
  EXPECT_TRUE(QFileInfo(user + "OutputVideo").isDir());
  EXPECT_TRUE(QFileInfo(user + "OutputPicture").isDir());
}

TEST(FoldersTest, ExistingUserFolderIsLeftAsItIs) {
  QTemporaryDir tmp;
  const QString user = tmp.path() + "/Quillmere/Orvanel/";
  ASSERT_TRUE(QDir().mkpath(user));
  EXPECT_EQ(ResolveUserFolder(tmp.path(), tmp.path() + "/prog/"), user);
  // The folder already existed, so it is returned as found and no output folders are added to it.
  EXPECT_FALSE(QFileInfo(user + "OutputVideo").exists());
  EXPECT_FALSE(QFileInfo(user + "OutputPicture").exists());
}

TEST(FoldersTest, UncreatableUserFolderFallsBackToProgramFolder) {
  QTemporaryDir tmp;
  // A plain file where a parent folder must go: no mkpath can succeed, even as root.
  QFile blocker(tmp.path() + "/Documents");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The program folder is passed without a trailing slash and comes back with one.
  EXPECT_EQ(ResolveUserFolder(tmp.path() + "/Documents", tmp.path() + "/prog"),
            tmp.path() + "/prog/");

  // The folder itself taken by a file.
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/D2/Quillmere"));
  // Quillmere is a real folder but Orvanel is a plain file, so only the last step of the path is
  // blocked.
  QFile taken(tmp.path() + "/D2/Quillmere/Orvanel");
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  EXPECT_EQ(ResolveUserFolder(tmp.path() + "/D2", tmp.path() + "/prog/"), tmp.path() + "/prog/");
}

// Executables and data are two folders when installed under a prefix, one otherwise.
TEST(FoldersTest, TheProgramFolderLiesBesideTheExecutables) {
  QTemporaryDir tmp;
  const QString prefix = tmp.path() + "/prefix", portable = tmp.path() + "/portable";
  ASSERT_TRUE(QDir().mkpath(prefix + "/bin") && QDir().mkpath(prefix + "/share/orvanel"));
  ASSERT_TRUE(QDir().mkpath(portable));
  EXPECT_EQ(ProgramFolderBeside(prefix + "/bin"), prefix + "/share/orvanel/");
  // A trailing slash on the executables folder gives the same result.
  EXPECT_EQ(ProgramFolderBeside(prefix + "/bin/"), prefix + "/share/orvanel/");
  // A folder with no bin and share/orvanel layout is itself the program folder.
  EXPECT_EQ(ProgramFolderBeside(portable), portable + "/");

  // The program folder comes first and the user folder second; executablesFolder is left empty.
  Folders folders{portable + "/", tmp.path() + "/user/"};
  EXPECT_EQ(folders.Executables(), portable + "/") << "one folder for both when none is given";
  folders.executablesFolder = prefix + "/bin/";
  EXPECT_EQ(folders.Executables(), prefix + "/bin/");
}

TEST(TimeTextTest, FormatsHoursMinutesSecondsWithoutWrapping) {
  struct Case {
    int64_t us;
    const char *text;
  } cases[] = {
      {0, "00:00:00"},
      {999999, "00:00:00"},
      {1000000, "00:00:01"},
      {61500000, "00:01:01"},
      {3599999999LL, "00:59:59"},
      {3600000000LL, "01:00:00"},
      {100LL * 3600 * 1000000 + 5000000, "100:00:05"},
  };
  // Sub-second parts are dropped, not rounded: 61500000 us is 61.5 s, shown as "00:01:01", and
  // 3599999999 stays at "00:59:59". Hours keep counting past 99.
  for (const Case &c : cases) EXPECT_EQ(TimeText(c.us).toStdString(), c.text) << c.us;
}

} // namespace
} // namespace orv
