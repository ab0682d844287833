/*
 * Tests the gallery's file handling. IsGalleryPicture and the open filter work from one extension
 * list, and GalleryDataFolder honours ORVANEL_DATA_DIR. GalleryFolders takes a program folder, a
 * data folder and an optional remover function, and maps categories to Example subfolders. It
 * lists files and removes a picture either by deleting it or by recording it in a hidden list in
 * the data folder. AddNumberedPicture copies a file to the first free numbered name. A remover
 * that returns false forces the hiding path in several tests.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editors/gallery_folders.h"
#include "ui/dialogs.h"

namespace orv {
namespace {

// Parent folders are created first so a file can be named deep in a fresh tree. The ASSERT only
// leaves this helper, not the calling test.
void WriteBytes(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  // A missing or unreadable file reads as empty, so comparisons fail rather than stopping the
  // test.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Unlike WriteBytes, this writes a real decodable PNG for code that loads the picture.
void WritePng(const QString &path, QSize size = {8, 8}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(size, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 200));
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

TEST(GalleryPicturesTest, ShowsExactlyTheListedExtensionsWhateverTheirCase) {
  struct Case {
    const char *name;
    bool shown;
  } cases[] = {
      {"a.png", true},       {"A.PNG", true},   {"photo.JPEG", true},    {"scan.tiff", true},
      {"old.targa", true},   {"raw.x3f", true}, {"mark.wbmp", true},     {"b.txt", false},
      {"c.iev", false},      {"d.jif", false},  {"e.rle", false},        {"f.xif", false},
      {"g.dicom", false},    {"h.pix", false},  {"i.pbm", false},        {"j.j2c", false},
      {"k.sr2", false},      {"l.webp", false}, {"no_extension", false}, {"archive.png.txt", false},
      {"dir.d/name", false},
  };
  // Matching ignores case and uses only the last extension. "archive.png.txt" is not shown, and
  // "dir.d/name" has no extension in its file name.
  for (const Case &c : cases) EXPECT_EQ(IsGalleryPicture(c.name), c.shown) << c.name;
  // The count pins the list, so adding or dropping an extension fails here.
  EXPECT_EQ(GalleryExtensions().size(), 45);
}

TEST(GalleryPicturesTest, OpenFilterListsTheShownExtensionsOnly) {
  // QtNameFilters turns the open filter into Qt's filter strings, and exactly one is expected.
  const QStringList qtFilters = QtNameFilters(GalleryOpenFilter());
  ASSERT_EQ(qtFilters.size(), 1);
  // Requiring a space or ")" after each pattern stops an extension from passing only as the prefix
  // of a longer one.
  for (const QString &e : GalleryExtensions())
    EXPECT_TRUE(qtFilters[0].contains("*" + e + " ") || qtFilters[0].contains("*" + e + ")"))
        << e.toStdString();
  EXPECT_FALSE(qtFilters[0].contains("*.iev"));
}

TEST(GalleryPicturesTest, DataFolderCanBeOverridden) {
  QTemporaryDir data;
  // The variable is set for the whole process and unset again straight after, so later tests see
  // the default folder.
  qputenv("ORVANEL_DATA_DIR", data.path().toUtf8());
  EXPECT_EQ(GalleryDataFolder(), data.path() + "/");
  qunsetenv("ORVANEL_DATA_DIR");
  EXPECT_FALSE(GalleryDataFolder().isEmpty());
}

class GalleryFoldersTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  // Both folders end in a slash and neither exists at first.
  QString Program() const { return tmp.path() + "/program/"; }
  QString Data() const { return tmp.path() + "/data/"; }

  QTemporaryDir tmp;
};

TEST_F(GalleryFoldersTest, CategoriesMapToTheirFoldersAndOnlyTheUsersIsCreated) {
  GalleryFolders folders(Program(), Data());
  const struct {
    GalleryCategory category;
    const char *caption;
    const char *folder;
  } cases[] = {
      {GalleryCategory::Protection, "Protection", "Protection"},
      {GalleryCategory::Life, "Life", "Life"},
      {GalleryCategory::Animated, "Animated GIF", "Animated"},
      {GalleryCategory::User, "User-defined", "User"},
  };
  for (const auto &c : cases) {
    // GalleryCategories is indexed by the enum's integer value. The Animated caption differs from
    // its folder name.
    EXPECT_STREQ(GalleryCategories()[int(c.category)].caption, c.caption);
    EXPECT_EQ(folders.CategoryFolder(c.category), Program() + "Example/" + c.folder + "/");
  }
  // Construction creates only the User folder; the ready-made categories and the data folder are
  // not touched.
  EXPECT_FALSE(QFileInfo::exists(Program() + "Example/Protection"));
  EXPECT_TRUE(QFileInfo(Program() + "Example/User").isDir());
  EXPECT_FALSE(QFileInfo::exists(Data() + "Example"));
}

TEST_F(GalleryFoldersTest, UserCategoryMovesToTheDataFolderWhenTheProgramFolderRefusesIt) {
  // A plain file where the folder must go: nothing can make it, not even root.
  WriteBytes(Program() + "Example/User", "not a folder");
  GalleryFolders folders(Program(), Data());
  // The fallback folder is created under the data folder at once.
  EXPECT_EQ(folders.CategoryFolder(GalleryCategory::User), Data() + "Example/User/");
  EXPECT_TRUE(QFileInfo(Data() + "Example/User").isDir());
  // The ready-made ones stay in the program folder.
  EXPECT_EQ(folders.CategoryFolder(GalleryCategory::Cute), Program() + "Example/Cute/");
}

TEST_F(GalleryFoldersTest, ListsFilesByNameWithoutFoldersOrHiddenPictures) {
  const QString folder = Program() + "Example/Love/";
  for (const char *name : {"b.png", "A.png", "c.txt", ".dot.png", "C2.jpg"})
    WriteBytes(folder + name, "x");
  ASSERT_TRUE(QDir().mkpath(folder + "sub.png"));
  // This remover never deletes, so Remove must fall back to hiding.
  GalleryFolders folders(Program(), Data(), [](const QString &) { return false; });
  // The list is sorted ignoring case, so "c.txt" comes before "C2.jpg". It includes dot files and
  // non-pictures, but leaves out the folder named sub.png.
  EXPECT_EQ(folders.List(folder),
            (QStringList{folder + ".dot.png", folder + "A.png", folder + "b.png", folder + "c.txt",
                         folder + "C2.jpg"}));
  EXPECT_TRUE(folders.List(Program() + "Example/Missing/").isEmpty());

  ASSERT_EQ(folders.Remove(folder + "b.png"), GalleryFolders::Removal::Hidden);
  EXPECT_FALSE(folders.List(folder).contains(folder + "b.png"));
  // A second gallery reads the same list.
  GalleryFolders again(Program(), Data());
  EXPECT_FALSE(again.List(folder).contains(folder + "b.png"));
  EXPECT_EQ(again.List(folder).size(), 4);
}

TEST_F(GalleryFoldersTest, RemovingDeletesOrHidesOrFails) {
  const QString folder = Program() + "Example/Icon/";
  WriteBytes(folder + "one.png", "1");
  WriteBytes(folder + "two.png", "2");

  GalleryFolders folders(Program(), Data());
  // The default remover really deletes; a file that does not exist gives Failed.
  EXPECT_EQ(folders.Remove(folder + "one.png"), GalleryFolders::Removal::Deleted);
  EXPECT_FALSE(QFileInfo::exists(folder + "one.png"));
  EXPECT_EQ(folders.Remove(folder + "gone.png"), GalleryFolders::Removal::Failed);

  // The remover can be swapped after construction.
  folders.SetFileRemover([](const QString &) { return false; });
  EXPECT_EQ(folders.Remove(folder + "two.png"), GalleryFolders::Removal::Hidden);
  // Hiding the same file twice still returns Hidden, yet the list below holds it only once.
  EXPECT_EQ(folders.Remove(folder + "two.png"), GalleryFolders::Removal::Hidden);
  EXPECT_TRUE(QFileInfo::exists(folder + "two.png"));
  EXPECT_EQ(folders.HiddenListPath(), Data() + "hidden-pictures.txt");
  // Entries are cleaned paths in UTF-8, one per line, each ending in a newline.
  EXPECT_EQ(ReadBytes(Data() + "hidden-pictures.txt"),
            QDir::cleanPath(folder + "two.png").toUtf8() + "\n");

  // Without a data folder there is nowhere to keep the list.
  GalleryFolders nowhere(Program(), QString(), [](const QString &) { return false; });
  WriteBytes(folder + "three.png", "3");
  EXPECT_EQ(nowhere.Remove(folder + "three.png"), GalleryFolders::Removal::Failed);
  EXPECT_TRUE(nowhere.HiddenPictures().isEmpty());
}

// The hidden list is replaced whole; a link planted at its name is replaced itself and the file
// it points to keeps its bytes.
TEST_F(GalleryFoldersTest, TheHiddenListReplacesALinkAtItsNameNeverItsTarget) {
  const QString victim = Program() + "victim.txt";
  WriteBytes(victim, "keep me\n");
  QDir().mkpath(Data());
  const QString picture = Program() + "pictures/two.png";
  WriteBytes(picture, "2");
  GalleryFolders folders(Program(), Data(), [](const QString &) { return false; });
  // The list's path is planted as a symbolic link to the target file before the first hide.
  ASSERT_TRUE(QFile::link(victim, folders.HiddenListPath()));
  ASSERT_EQ(folders.Remove(picture), GalleryFolders::Removal::Hidden);
  EXPECT_EQ(ReadBytes(victim), "keep me\n");
  EXPECT_FALSE(QFileInfo(folders.HiddenListPath()).isSymLink());
  EXPECT_TRUE(folders.HiddenPictures().contains(QDir::cleanPath(picture)));
}

TEST_F(GalleryFoldersTest, NumberedCopiesTakeTheFirstFreeNumberAndOverwriteNothing) {
  struct Case {
    QStringList existing;
    int first;
    const char *source;
    const char *expected;
  } cases[] = {
      {{}, 1, "logo.png", "01.png"},
      {{"01.png", "02.png"}, 3, "logo.png", "03.png"},
      {{"01.png", "02.png", "04.png"}, 4, "logo.png", "05.png"},
      {{"03.PNG"}, 3, "logo.PNG", "04.PNG"}, // the extension as it is
      {{}, 100, "logo.png", "100.png"},
      {{"01.png"}, 1, "notes.txt", "01.txt"}, // not a picture: copied unchecked
      {{}, 7, "no_extension", "07"},
  };
  // Each case gets its own folder through this counter, so files from one case do not affect the
  // next.
  int round = 0;
  for (const Case &c : cases) {
    const QString folder = tmp.path() + QString("/user%1/").arg(round++);
    // With 01, 02 and 04 present and counting from 4, 04 is taken and 05 is chosen. Numbers under
    // 10 get two digits, and 100 is written as is.
    for (const QString &name : c.existing) WriteBytes(folder + name, "old " + name.toUtf8());
    const QString source = tmp.path() + "/sources/" + c.source;
    // Pictures must be real PNGs because AddNumberedPicture reads them; other files are copied
    // unchecked.
    if (IsGalleryPicture(source))
      WritePng(source);
    else
      WriteBytes(source, "plain text");
    QString error;
    const QString added = AddNumberedPicture(source, folder, c.first, &error);
    EXPECT_EQ(added, folder + c.expected) << c.source << " " << error.toStdString();
    EXPECT_EQ(ReadBytes(added), ReadBytes(source));
    // Earlier files keep their "old" bytes, so no existing name was overwritten.
    for (const QString &name : c.existing)
      EXPECT_EQ(ReadBytes(folder + name), "old " + name.toUtf8()) << name.toStdString();
  }
}

TEST_F(GalleryFoldersTest, NumberedCopyRefusesWhatCannotBeRead) {
  const QString folder = tmp.path() + "/user/";
  ASSERT_TRUE(QDir().mkpath(folder));
  WriteBytes(tmp.path() + "/broken.png", "no picture in here");
  QString error;
  // The name says PNG but the bytes do not decode, so the result is empty and an error is set.
  EXPECT_TRUE(AddNumberedPicture(tmp.path() + "/broken.png", folder, 1, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(AddNumberedPicture(tmp.path() + "/missing.txt", folder, 1, &error).isEmpty());
  // Neither refused source left a file in the folder.
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
  // A folder that cannot take files: the copy fails rather than looping.
  WriteBytes(tmp.path() + "/blocked", "file");
  WritePng(tmp.path() + "/good.png");
  EXPECT_TRUE(
      AddNumberedPicture(tmp.path() + "/good.png", tmp.path() + "/blocked/", 1, &error).isEmpty());
}

} // namespace
} // namespace orv
