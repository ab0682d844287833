/*
 * Tests for the gallery window of picture categories. Each fixture points the program and data
 * folders at two temporary directories through environment variables, writes pictures into
 * category folders under Example, then builds the window and checks its tabs, the thumbnail strip
 * bitmap, selection by mouse and keys, GIF animation, choosing, deleting and loading watermarks.
 * Open() shows the window and then makes every pending thumbnail, so strip pixels can be read at
 * once; a test that calls show() alone sees the strip before thumbnails exist. The last test needs
 * no fixture and checks the ready-made pictures under the folder named by ORVANEL_BIN_DIR.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "core/app_state.h"
#include "editors/gallery_strip.h"
#include "editors/gallery_window.h"
#include "support/gif_maker.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

// Opaque white in ARGB, the colour the strip is expected to hold wherever no thumbnail is drawn.
constexpr QRgb kWhite = 0xFFFFFFFF;

// The gallery over a program folder and a data folder of its own.
class GalleryWindowTest : public ::testing::Test {
protected:
  // The folder variables are set before GalleryWindow is made, so the window is built with the
  // temporary folders already in place.
  void SetUp() override {
    ASSERT_TRUE(program.isValid());
    ASSERT_TRUE(data.isValid());
    qputenv("ORVANEL_PROGRAM_DIR", program.path().toUtf8());
    qputenv("ORVANEL_DATA_DIR", data.path().toUtf8());
    // Anything the recording dialogs report as a failure becomes a non-fatal test failure carrying
    // its message.
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    gallery = std::make_unique<GalleryWindow>(app, dialogs);
  }
  void TearDown() override {
    // The window is destroyed first, while the environment still names the temporary folders.
    gallery.reset();
    qunsetenv("ORVANEL_PROGRAM_DIR");
    qunsetenv("ORVANEL_DATA_DIR");
  }

  // Creates the category folder on demand and returns it with a trailing slash, for example
  // "<program>/Example/Love/", which is the form the gallery's own paths are compared against.
  QString Folder(const char *category) const {
    const QString folder = program.path() + "/Example/" + category + "/";
    QDir().mkpath(folder);
    return folder;
  }
  // QImage::save picks the format from the extension, so the same helper writes PNG and JPEG; a
  // failed save is only an expectation, and the path is returned either way.
  static QString Picture(const QString &path, QSize size, QRgb colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
  }
  // Writes raw bytes for files that are not pictures and for made GIFs; the file is closed when
  // QFile leaves scope.
  static QString Bytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
  }
  // Opens the gallery as the image editor would, with every thumbnail made.
  void Open() {
    gallery->show();
    gallery->MakePendingThumbnails();
  }
  // y = 40 lies inside the 87-pixel strip, so only x decides which item is hit.
  void Click(int x, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(gallery->stripView, button, Qt::NoModifier, QPoint(x, 40));
  }
  QRgb StripPixel(int x, int y) const { return gallery->StripBitmap().pixel(x, y); }
  // Boxes are 66 pixels square with their origin at y = 4, so +33 across and y = 37 hit the
  // middle; item 1's box starts at x = 82, giving its centre at (115, 37).
  QRgb BoxCentre(int index) const {
    return StripPixel(GalleryStrip::BoxOrigin(index).x() + 33, 37);
  }

  QTemporaryDir program;
  QTemporaryDir data;
  AppState app;
  RecordingDialogs dialogs;
  std::unique_ptr<GalleryWindow> gallery;
};

// The tab of the shown category is disabled and every other one enabled; tabs must fit inside the
// 656-pixel width.
TEST_F(GalleryWindowTest, OpensOnProtectionWithElevenTabsInOrder) {
  Picture(Folder("Protection") + "a.png", {20, 20}, qRgb(255, 0, 0));
  Picture(Folder("Business") + "b.png", {20, 20}, qRgb(0, 0, 255));
  Open();
  EXPECT_EQ(gallery->windowTitle(), "Browse");
  EXPECT_EQ(gallery->size(), QSize(656, 188));
  const QStringList captions{"Protection", "Business",     "Love",        "Festival",
                             "Icon",       "Feature",      "Digital",     "Cute",
                             "Life",       "Animated GIF", "User-defined"};
  int right = 0;
  for (int i = 0; i < kGalleryCategoryCount; ++i) {
    PictureButton *tab = gallery->categoryButtons[i];
    EXPECT_EQ(tab->toolTip(), captions[i]);
    EXPECT_EQ(tab->isEnabled(), i != 0) << i;
    EXPECT_GT(tab->x(), right - 1); // left to right, side by side
    right = tab->geometry().right();
  }
  EXPECT_LE(right, 656);
  EXPECT_EQ(gallery->stripScrollArea->width(), 656);
  EXPECT_EQ(gallery->stripScrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(gallery->GalleryFolder(), program.path() + "/Example/Protection/");
  EXPECT_EQ(gallery->GallerySelection(), 0);

  // Switching category moves the disabled state to the new tab and lists only that folder's
  // pictures.
  gallery->onCategoryClicked(int(GalleryCategory::Business));
  EXPECT_EQ(gallery->GalleryItems(), QStringList{Folder("Business") + "b.png"});
  EXPECT_FALSE(gallery->categoryButtons[1]->isEnabled());
  EXPECT_TRUE(gallery->categoryButtons[0]->isEnabled());
}

// Love has a picture so the Example tree exists, but Protection has no folder, so the first
// category opens empty.
TEST_F(GalleryWindowTest, EmptyCategoryIsWhiteSelectsNothingAndChoosesNothing) {
  Picture(Folder("Love") + "keep.png", {10, 10}, qRgb(1, 2, 3));
  app.ChosenImageFile = "/earlier/choice.png";
  Open(); // Protection has no folder at all
  EXPECT_TRUE(gallery->GalleryItems().isEmpty());
  EXPECT_EQ(gallery->GallerySelection(), -1);
  EXPECT_FALSE(gallery->thumbnailTimer->isActive());
  const QImage painted = gallery->PaintedStrip();
  // An empty strip is still painted at the full 656 x 87, entirely white.
  EXPECT_EQ(painted.size(), QSize(656, 87));
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x)
      ASSERT_EQ(painted.pixel(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(gallery->stripView->width(), 656);

  // The question is still asked once with nothing selected, and the answer Yes removes nothing,
  // not even a file in another category.
  dialogs.Answer(DialogButton::Yes);
  gallery->onDeleteClicked();
  EXPECT_EQ(dialogs.Calls().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(Folder("Love") + "keep.png"));

  gallery->onStripDoubleClicked(QPoint(20, 20));
  EXPECT_TRUE(gallery->isVisible()); // nothing to choose
  // OK closes with Accepted but, with no selection, leaves the earlier choice untouched.
  gallery->onOkClicked();
  EXPECT_FALSE(gallery->isVisible());
  EXPECT_EQ(gallery->result(), QDialog::Accepted);
  EXPECT_EQ(app.ChosenImageFile, "/earlier/choice.png");
}

TEST_F(GalleryWindowTest, FilesThatAreNoPicturesDropOutAndShrinkTheStrip) {
  const QString folder = Folder("Protection");
  Picture(folder + "a.png", {30, 30}, qRgb(255, 0, 0));
  Bytes(folder + "b.txt", "not a picture");
  Picture(folder + "c.jpg", {30, 30}, qRgb(0, 0, 255));
  // show() alone lists every file in the folder and starts the 30 ms thumbnail timer; whether a
  // file is a picture is only found out when its thumbnail is made.
  gallery->show();
  EXPECT_EQ(gallery->GalleryItems().size(), 3);
  // Each item takes 73 pixels plus 18 for the strip, so three entries give 237.
  EXPECT_EQ(gallery->StripBitmap().width(), 3 * 73 + 18);
  EXPECT_TRUE(gallery->thumbnailTimer->isActive());
  EXPECT_EQ(gallery->thumbnailTimer->interval(), 30);

  gallery->MakePendingThumbnails();
  EXPECT_FALSE(gallery->thumbnailTimer->isActive());
  EXPECT_EQ(gallery->GalleryItems(), (QStringList{folder + "a.png", folder + "c.jpg"}));
  // The text file has dropped out: 2 * 73 + 18 = 164.
  EXPECT_EQ(gallery->StripBitmap().width(), 164);
  EXPECT_EQ(gallery->stripView->width(), 656); // fewer than 8: the paint area stays 656 wide
  EXPECT_EQ(BoxCentre(0), qRgb(255, 0, 0));
  const QRgb jpeg = BoxCentre(1); // the JPEG's blue, give or take its compression
  EXPECT_LT(qRed(jpeg), 20);
  EXPECT_GT(qBlue(jpeg), 230);
}

// Each picture is scaled to fit a 66-pixel box without changing its shape, centred in it and drawn
// over white.
TEST_F(GalleryWindowTest, ThumbnailsAreFittedCentredAndComposedOverWhite) {
  const QString folder = Folder("Protection");
  Picture(folder + "1.png", {20, 20}, qRgb(0, 255, 0));
  Picture(folder + "2.png", {200, 100}, qRgb(255, 0, 0));
  Picture(folder + "3.png", {100, 200}, qRgba(0, 0, 255, 128));
  Open();
  const QImage &strip = gallery->StripBitmap();
  // 3 * 73 + 18 = 237 wide and 87 high.
  ASSERT_EQ(strip.size(), QSize(3 * 73 + 18, 87));
  // Item 1: 66 x 33 at (82, 20).
  const QRect wide(82, 20, 66, 33);
  // Columns 75 to 154 run from past item 0's box (9 to 74) up to item 2's box at 155; the 200 x
  // 100 picture becomes 66 x 33 and sits (66 - 33) / 2 = 16 lower, at y = 20.
  for (int y = 0; y < 87; ++y)
    for (int x = 75; x < 155; ++x) // between the neighbours' boxes
      ASSERT_EQ(strip.pixel(x, y), wide.contains(x, y) ? qRgb(255, 0, 0) : kWhite) << x << "," << y;
  // Item 2: 33 x 66 at (155 + 16, 4), half transparent blue over white.
  EXPECT_EQ(strip.pixel(155 + 15, 37), kWhite);
  EXPECT_EQ(strip.pixel(155 + 16 + 33, 37), kWhite);
  // The 100 x 200 picture becomes 33 x 66, 16 pixels in from 155; alpha 128 blue over white gives
  // red near 127 and full blue.
  const QRgb tall = strip.pixel(155 + 16, 37);
  EXPECT_NEAR(qRed(tall), 127, 1);
  EXPECT_EQ(qBlue(tall), 255);
  // The bottom-right pixel of that area, (155 + 16 + 32, 4 + 65), matches the left edge, so the
  // whole area is one flat colour.
  EXPECT_EQ(strip.pixel(155 + 16 + 32, 69), tall);

  // The selection frame is painted over a copy, never into the strip itself.
  const QImage painted = gallery->PaintedStrip();
  // The frame shows just inside the left edge of the selected box 0 and nowhere in its middle or
  // in box 1.
  EXPECT_NE(painted.pixel(9 + 1, 4 + 33), strip.pixel(9 + 1, 4 + 33));
  EXPECT_EQ(painted.pixel(9 + 33, 4 + 33), strip.pixel(9 + 33, 4 + 33));
  EXPECT_EQ(painted.pixel(82 + 1, 4 + 33), strip.pixel(82 + 1, 4 + 33));
}

TEST_F(GalleryWindowTest, ClicksSelectButNotWithTheRightButton) {
  const QString folder = Folder("Protection");
  for (const char *name : {"1.png", "2.png", "3.png"})
    Picture(folder + name, {20, 20}, qRgb(200, 200, 0));
  Open();
  // The cases fit an item index of x / 73: 93 gives 1, 5 gives 0, 146 gives 2 and 221 gives 3,
  // which is past the last item and changes nothing. The right button never selects, the middle
  // button does.
  const struct {
    int x;
    Qt::MouseButton button;
    int selection;
  } steps[] = {
      {73 + 20, Qt::LeftButton, 1}, {5, Qt::RightButton, 1},         {5, Qt::MiddleButton, 0},
      {2 * 73, Qt::LeftButton, 2},  {3 * 73 + 2, Qt::LeftButton, 2}, // past the last item
  };
  for (const auto &s : steps) {
    Click(s.x, s.button);
    EXPECT_EQ(gallery->GallerySelection(), s.selection) << s.x;
  }
  const QImage painted = gallery->PaintedStrip();
  // The frame has moved to box 2 and left box 0.
  EXPECT_NE(painted.pixel(2 * 73 + 9 + 1, 37), gallery->StripBitmap().pixel(2 * 73 + 9 + 1, 37));
  EXPECT_EQ(painted.pixel(9 + 1, 37), gallery->StripBitmap().pixel(9 + 1, 37));

  // The keys walk the strip and stop at its ends.
  const struct {
    Qt::Key key;
    int selection;
  } keys[] = {{Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}};
  // The walk starts on item 2, the last, so Right stays there; Left goes down to 0 and stops.
  for (const auto &k : keys) {
    QTest::keyClick(gallery.get(), k.key);
    EXPECT_EQ(gallery->GallerySelection(), k.selection);
  }
}

TEST_F(GalleryWindowTest, OnlyTheSelectedAnimationPlaysAndAStillPictureStopsIt) {
  const QString folder = Folder("Animated");
  const QList<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  // Three 8 x 8 frames for a.gif and two for b.gif; the last argument, 5 or 20, shows up as a
  // timer interval of 50 or 200 ms.
  Bytes(folder + "a.gif", test::MakeGif(QSize(8, 8), colours, 5));
  Bytes(folder + "b.gif", test::MakeGif(QSize(8, 8), {qRgb(255, 255, 0), qRgb(0, 0, 0)}, 20));
  Picture(folder + "c.png", {20, 20}, qRgb(90, 90, 90));
  Open();
  gallery->onCategoryClicked(int(GalleryCategory::Animated));
  gallery->MakePendingThumbnails();
  ASSERT_EQ(gallery->GalleryItems().size(), 3);
  // After the switch to the Animated category the first item, a.gif, is selected, so its animation
  // runs from frame 0.
  EXPECT_TRUE(gallery->animationTimer->isActive());
  EXPECT_EQ(gallery->animationTimer->interval(), 50); // the GIF's own speed
  EXPECT_EQ(gallery->GifFrameIndex(), 0);
  const QRgb secondThumbnail = BoxCentre(1);

  // Each tick draws the current frame into box 0 and then moves the index on, so tick 0 shows
  // frame 0 and leaves index 1, and tick 3 wraps back to red.
  for (int tick = 0; tick < 4; ++tick) {
    gallery->onAnimationTimerTimeout();
    EXPECT_EQ(BoxCentre(0), colours[tick % 3]) << tick;
    EXPECT_EQ(gallery->GifFrameIndex(), (tick + 1) % 3);
    EXPECT_EQ(BoxCentre(1), secondThumbnail);
  }

  // x = 93 selects b.gif, which restarts at frame 0 with its own interval.
  Click(73 + 20); // the other animation takes over at its own speed
  EXPECT_EQ(gallery->animationTimer->interval(), 200);
  EXPECT_EQ(gallery->GifFrameIndex(), 0);
  gallery->onAnimationTimerTimeout();
  EXPECT_EQ(BoxCentre(1), qRgb(255, 255, 0));
  EXPECT_EQ(BoxCentre(0), colours[0]); // left as it was last shown

  // Selecting the still picture stops the timer; a late timeout afterwards draws nothing.
  Click(2 * 73 + 20);
  EXPECT_EQ(gallery->GallerySelection(), 2);
  EXPECT_FALSE(gallery->animationTimer->isActive());
  gallery->onAnimationTimerTimeout();
  EXPECT_EQ(BoxCentre(1), qRgb(255, 255, 0)); // the last frame shown stays
  EXPECT_EQ(BoxCentre(2), qRgb(90, 90, 90));
}

TEST_F(GalleryWindowTest, DoubleClickOkAndEnterChooseCancelAndEscapeDoNot) {
  const QString folder = Folder("Protection");
  Picture(folder + "1.png", {20, 20}, qRgb(1, 1, 1));
  Picture(folder + "2.png", {20, 20}, qRgb(2, 2, 2));
  const struct {
    const char *how;
    std::function<void()> act;
    bool chosen;
  } cases[] = {
      {"double click",
       [this] {
         QTest::mouseDClick(gallery->stripView, Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
       },
       true},
      {"ok", [this] { gallery->onOkClicked(); }, true},
      {"enter", [this] { QTest::keyClick(gallery.get(), Qt::Key_Return); }, true},
      {"cancel", [this] { gallery->onCancelClicked(); }, false},
      {"escape", [this] { QTest::keyClick(gallery.get(), Qt::Key_Escape); }, false},
  };
  // Each case reopens the window and selects item 1 at x = 90 (90 / 73 = 1) before closing it
  // another way.
  for (const auto &c : cases) {
    // Reset before each case, so a case that must not choose proves that nothing was written.
    app.ChosenImageFile = "before.png";
    Open();
    Click(90);
    ASSERT_EQ(gallery->GallerySelection(), 1) << c.how;
    gallery->animationTimer->start(); // closing stops both timers
    c.act();
    EXPECT_FALSE(gallery->isVisible()) << c.how;
    EXPECT_EQ(gallery->result(), c.chosen ? QDialog::Accepted : QDialog::Rejected) << c.how;
    EXPECT_EQ(app.ChosenImageFile, c.chosen ? folder + "2.png" : "before.png") << c.how;
    EXPECT_FALSE(gallery->animationTimer->isActive()) << c.how;
    EXPECT_FALSE(gallery->thumbnailTimer->isActive()) << c.how;
  }
}

// Category and selection from the last opening are not kept: Open() goes back to Protection and
// item 0.
TEST_F(GalleryWindowTest, EveryOpeningStartsOnProtectionAtItemZero) {
  Picture(Folder("Protection") + "p.png", {20, 20}, qRgb(1, 1, 1));
  Picture(Folder("Life") + "1.png", {20, 20}, qRgb(2, 2, 2));
  Picture(Folder("Life") + "2.png", {20, 20}, qRgb(3, 3, 3));
  Open();
  gallery->onCategoryClicked(int(GalleryCategory::Life));
  Click(90);
  ASSERT_EQ(gallery->GallerySelection(), 1);
  gallery->onCancelClicked();
  Open();
  EXPECT_EQ(gallery->Category(), GalleryCategory::Protection);
  EXPECT_EQ(gallery->GallerySelection(), 0);
  EXPECT_FALSE(gallery->categoryButtons[0]->isEnabled());
  EXPECT_TRUE(gallery->categoryButtons[int(GalleryCategory::Life)]->isEnabled());
}

// The new name is one past the highest two-digit number present, not the first gap: 01, 02 and 04
// give 05, not 03.
TEST_F(GalleryWindowTest, LoadWatermarkCopiesUnderTheNextFreeNumber) {
  const QString source = Picture(program.path() + "/logo.png", {40, 20}, qRgb(9, 9, 9));
  const struct {
    QStringList existing;
    const char *expected;
  } cases[] = {
      {{"01.png", "02.png"}, "03.png"},
      {{"01.png", "02.png", "04.png"}, "05.png"},
  };
  for (const auto &c : cases) {
    const QString user = Folder("User");
    // Empties the User folder so each case starts from exactly its own files.
    for (const QString &name : QDir(user).entryList(QDir::Files)) QFile::remove(user + name);
    for (const QString &name : c.existing) Picture(user + name, {10, 10}, qRgb(7, 7, 7));
    Open();
    // Clears recorded calls so only this load's file dialog is counted.
    dialogs.Clear();
    dialogs.Answer(DialogAnswer::Files({source}));
    gallery->onLoadWatermarkClicked();
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(dialogs.Calls()[0].title, "Load Watermark.");
    // The file filter offers PNG pictures and not the .iev type.
    EXPECT_TRUE(dialogs.Calls()[0].filter.contains("*.png"));
    EXPECT_FALSE(dialogs.Calls()[0].filter.contains("*.iev"));
    EXPECT_EQ(gallery->Category(), GalleryCategory::User);
    EXPECT_TRUE(gallery->GalleryItems().contains(user + c.expected)) << c.expected;
    EXPECT_EQ(gallery->GalleryItems().size(), c.existing.size() + 1);
    // The copy holds the source's pixels, and the numbered pictures already there are left as they
    // were.
    EXPECT_EQ(QImage(user + c.expected).pixel(0, 0), qRgb(9, 9, 9));
    for (const QString &name : c.existing)
      EXPECT_EQ(QImage(user + name).pixel(0, 0), qRgb(7, 7, 7)) << name.toStdString();
  }
}

// A cancelled dialog keeps the category; an unreadable file still switches to User but copies
// nothing into it.
TEST_F(GalleryWindowTest, LoadWatermarkCopiesNothingCancelledOrUnreadable) {
  Open();
  dialogs.Answer(DialogAnswer::Cancelled(DialogKind::OpenFiles));
  gallery->onLoadWatermarkClicked();
  EXPECT_EQ(gallery->Category(), GalleryCategory::Protection);

  const QString broken = Bytes(program.path() + "/broken.png", "this is no picture");
  dialogs.Answer(DialogAnswer::Files({broken}));
  gallery->onLoadWatermarkClicked();
  EXPECT_EQ(gallery->Category(), GalleryCategory::User);
  EXPECT_TRUE(QDir(Folder("User")).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(gallery->GalleryItems().isEmpty());
}

// Twelve pictures 01 to 12 make the next one 13.png, and 13 * 73 + 18 = 967 is wider than the
// 656-pixel view, so the strip can scroll.
TEST_F(GalleryWindowTest, LoadWatermarkScrollsToTheNewPicture) {
  const QString user = Folder("User");
  for (int i = 1; i <= 12; ++i)
    Picture(user + QString("%1.png").arg(i, 2, 10, QChar('0')), {10, 10}, qRgb(i, i, i));
  Open();
  dialogs.Answer(DialogAnswer::Files({Picture(program.path() + "/new.png", {10, 10}, 0)}));
  gallery->onLoadWatermarkClicked();
  EXPECT_EQ(gallery->GalleryItems().last(), user + "13.png");
  EXPECT_EQ(gallery->stripView->width(), 13 * 73 + 18);
  QScrollBar *bar = gallery->stripScrollArea->horizontalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  // After loading, the view is scrolled fully right to show the new picture.
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Item 5 is the sixth file in name order, 06.png; deleting it leaves 11 * 73 + 18 = 821 pixels of
// strip.
TEST_F(GalleryWindowTest, DeleteAsksFirstAndKeepsTheScrollPosition) {
  const QString folder = Folder("Protection");
  for (int i = 1; i <= 12; ++i)
    Picture(folder + QString("%1.png").arg(i, 2, 10, QChar('0')), {10, 10}, qRgb(i, i, i));
  Open();
  QScrollBar *bar = gallery->stripScrollArea->horizontalScrollBar();
  bar->setValue(100);
  Click(5 * 73 + 20);
  ASSERT_EQ(gallery->GallerySelection(), 5);

  // The answer No keeps the file and the list.
  dialogs.Answer(DialogButton::No);
  gallery->onDeleteClicked();
  ASSERT_EQ(dialogs.Calls().size(), 1);
  EXPECT_EQ(dialogs.Calls()[0].title, "Tips");
  EXPECT_EQ(dialogs.Calls()[0].text, "Are you sure delete the image watermark?");
  EXPECT_EQ(dialogs.Calls()[0].buttons, DialogButtons::YesNo);
  EXPECT_TRUE(QFileInfo::exists(folder + "06.png"));
  EXPECT_EQ(gallery->GalleryItems().size(), 12);

  dialogs.Answer(DialogButton::Yes);
  gallery->onDeleteClicked();
  EXPECT_FALSE(QFileInfo::exists(folder + "06.png"));
  EXPECT_EQ(gallery->GalleryItems().size(), 11);
  EXPECT_FALSE(gallery->GalleryItems().contains(folder + "06.png"));
  EXPECT_EQ(gallery->StripBitmap().width(), 11 * 73 + 18);
  // The scroll bar keeps 100 rather than jumping to either end.
  EXPECT_EQ(bar->value(), 100);
}

// A plain file named User blocks the program's User folder, and every removal is made to fail.
TEST_F(GalleryWindowTest, ReadOnlyProgramFolderUsesTheDataFolderAndHidesReadyMadePictures) {
  QDir().mkpath(program.path() + "/Example");
  Bytes(program.path() + "/Example/User", "a file where the folder should be");
  const QString ready = Picture(Folder("Protection") + "stamp.png", {10, 10}, qRgb(5, 5, 5));
  Picture(Folder("Protection") + "z.png", {10, 10}, qRgb(6, 6, 6));
  // The stubbed remover reports failure, so ready-made pictures cannot be removed from disk.
  gallery->PictureFolders().SetFileRemover([](const QString &) { return false; });
  Open();

  dialogs.Answer(DialogButton::Yes);
  // stamp.png sorts first and is selected; the delete fails on disk, yet it leaves the list.
  gallery->onDeleteClicked();
  EXPECT_TRUE(QFileInfo::exists(ready));
  EXPECT_EQ(gallery->GalleryItems(), QStringList{Folder("Protection") + "z.png"});
  gallery->onCancelClicked();
  // A second window over the same folders also leaves stamp.png out, so the hiding outlives the
  // window that made it.
  GalleryWindow again(app, dialogs);
  again.show();
  EXPECT_EQ(again.GalleryItems(), QStringList{Folder("Protection") + "z.png"});
  again.reject();

  const QString source = Picture(program.path() + "/mine.png", {12, 12}, qRgb(8, 8, 8));
  dialogs.Answer(DialogAnswer::Files({source}));
  // The cancelled window is opened again to load a watermark, which goes to the data folder's User
  // folder as 01.png while the blocking file stays.
  Open();
  gallery->onLoadWatermarkClicked();
  const QString userFolder = data.path() + "/Example/User/";
  EXPECT_EQ(gallery->GalleryFolder(), userFolder);
  EXPECT_EQ(gallery->GalleryItems(), QStringList{userFolder + "01.png"});
  EXPECT_TRUE(QFileInfo(program.path() + "/Example/User").isFile());
}

// The ready-made pictures the build draws beside the executables.
TEST(ExamplePicturesTest, EveryCategoryHasLoadablePicturesWithAlpha) {
  // Every category except User needs at least five files; each must be a gallery picture with the
  // expected extension, sides between 100 and 600, some fully clear pixels and more than a
  // twentieth fully solid.
  const QString root = qEnvironmentVariable("ORVANEL_BIN_DIR") + "/Example/";
  for (int c = 0; c < kGalleryCategoryCount; ++c) {
    if (GalleryCategory(c) == GalleryCategory::User) continue;
    const QString folder = root + GalleryCategories()[c].folder + "/";
    const bool animated = GalleryCategory(c) == GalleryCategory::Animated;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    EXPECT_GE(names.size(), 5) << folder.toStdString();
    for (const QString &name : names) {
      const QString path = folder + name;
      SCOPED_TRACE(path.toStdString());
      EXPECT_TRUE(IsGalleryPicture(path));
      EXPECT_TRUE(name.endsWith(animated ? ".gif" : ".png"));
      QImageReader reader(path);
      QImage picture;
      ASSERT_TRUE(reader.read(&picture)) << reader.errorString().toStdString();
      EXPECT_GE(std::min(picture.width(), picture.height()), 100);
      EXPECT_LE(std::max(picture.width(), picture.height()), 600);
      EXPECT_TRUE(picture.hasAlphaChannel());
      const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
      int clear = 0, solid = 0;
      for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
          const int alpha = qAlpha(argb.pixel(x, y));
          clear += alpha == 0;
          solid += alpha == 255;
        }
      EXPECT_GT(clear, 0);
      // For example a 200 x 100 picture needs more than 1000 solid pixels.
      EXPECT_GT(solid, argb.width() * argb.height() / 20); // a picture, not a speck
      if (animated) {
        // Starts at 1 because the read above has already taken the first frame.
        int frames = 1;
        QImage frame;
        while (reader.read(&frame)) ++frames;
        EXPECT_GE(frames, 3);
      }
    }
  }
}

} // namespace
} // namespace orv
