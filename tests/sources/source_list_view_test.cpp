#include <QApplication>
#include <QMap>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "app/add_wait.h"
#include "app/app_windows.h"
#include "app/main_window.h"
#include "media/media_fixture.h"
#include "platform/desktop.h"
#include "sources/source_list_view.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv::test {
namespace {

// The main window with its own Documents folder and clips made for the test.
class SourceListTest : public MediaFixture {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    form = std::make_unique<MainWindow>(
        state, MainWindowServices{dialogs, desktop, power, [] { return QString(); }});
    ASSERT_TRUE(form->LibrariesLoaded());
    list = form->sourceListView;
  }
  void TearDown() override {
    form.reset();
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }

  // A short clip the list accepts.
  QString SmallClip(const QString &name) {
    ClipOptions opts;
    opts.width = 160;
    opts.height = 120;
    opts.durationSec = 0.5;
    opts.audio = false;
    return Clip(name, opts);
  }

  // Records that need no file, for what only draws and scrolls: thumbnail i in its own colour.
  void FakeRecords(int count) {
    for (int i = 0; i < count; ++i) {
      auto *item = new SourceRecord;
      item->FileName = item->DisplayName = QStringLiteral("/v/clip%1.avi").arg(i);
      item->Thumbnail = QImage(100, 80, QImage::Format_RGB32);
      item->Thumbnail.fill(RowColour(i));
      state.SourceList.append(item);
    }
    list->Repaint();
  }
  static QColor RowColour(int i) { return QColor(40 + 20 * i, 200 - 15 * i, 60 + 10 * i); }

  QStringList Selection() const {
    QStringList flags;
    for (const SourceRecord *item : state.SourceList) flags << QString::number(item->Selected);
    return flags;
  }
  QStringList Names() const {
    QStringList names;
    for (const SourceRecord *item : state.SourceList) names << QFileInfo(item->FileName).fileName();
    return names;
  }

  void Wheel(QWidget *target, int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  }

  void Drop(const QStringList &paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter); // a drop comes only after the drag entered
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
  }

  // Which controls are enabled, in a fixed order, for comparing whole states at once.
  std::string Enabled() const {
    std::string s;
    const auto bit = [&](bool on) { s += on ? '1' : '0'; };
    // "Add Shape" is hidden in this build, and a hidden action always reads disabled.
    for (const QAction *a :
         {form->removeAction, form->fileInformationAction, form->clearAction,
          form->startWatermarkingAction, form->addTextAction, form->addImageAction})
      bit(a->isEnabled());
    s += ' ';
    for (const QWidget *b : {form->removeButton, form->clearButton, form->runButton,
                             form->playButton, form->stopButton, form->effectButton,
                             form->textButton, form->imageButton, form->shapeButton})
      bit(static_cast<const PictureButton *>(b)->isEnabled());
    return s;
  }
  static constexpr const char *kAllOff = "000000 000000000";
  static constexpr const char *kAfterAdding = "111111 111100111"; // no effect window yet

  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  std::unique_ptr<MainWindow> form;
  SourceListView *list = nullptr;
};

TEST_F(SourceListTest, TheScrollBarShowsOnceTheRowsOverflowTheBox) {
  EXPECT_EQ(list->size(), QSize(434, 408));
  struct Case {
    int rows;
    bool shown;
    int rangePx;
  } cases[] = {{0, false, 408}, {1, false, 408}, {5, false, 408}, {6, true, 486}, {9, true, 729}};
  for (const Case &c : cases) {
    state.ReleaseSources();
    FakeRecords(c.rows);
    EXPECT_EQ(!list->scrollBar->isHidden(), c.shown) << c.rows << " rows";
    EXPECT_EQ(list->ScrollRangePx(), c.rangePx) << c.rows << " rows";
  }
  // Back to five rows: the bar goes again and the list returns to the top.
  list->SetScrollPositionPx(200);
  for (int i = 0; i < 4; ++i) delete state.SourceList.takeLast();
  list->Repaint();
  EXPECT_TRUE(list->scrollBar->isHidden());
  EXPECT_EQ(list->ScrollPositionPx(), 0);
}

TEST_F(SourceListTest, EachWheelMessageMovesThirtyPixelsWithinTheRange) {
  FakeRecords(6); // 486 - 408: at most 78 pixels down
  form->show();
  struct Step {
    QWidget *target;
    int delta;
    int expectedPx;
  } steps[] = {
      {list, 120, 0},              // a notch up at the top stays at the top
      {list, -120, 30},            // one step a message, whatever the delta
      {list, -480, 60},            //
      {list->scrollBar, -120, 78}, // the scroll bar follows the same rule, clamped
      {list, -120, 78},            //
      {form.get(), 120, 48},       // a wheel that reaches the window scrolls the list
      {list, 0, 48},               // a sideways wheel does nothing
  };
  for (const Step &s : steps) {
    Wheel(s.target, s.delta);
    EXPECT_EQ(list->ScrollPositionPx(), s.expectedPx) << "delta " << s.delta;
  }
}

TEST_F(SourceListTest, RowsAreDrawnFromTheScrollPositionAndShaded) {
  FakeRecords(9);
  struct Case {
    int scrollPx;
    int row; // whose thumbnail shows at y
    int y;
  } cases[] = {{0, 0, 40},
               {0, 4, 4 * 81 + 40},
               {100, 1, 81 - 100 + 50},
               {100, 5, 5 * 81 - 100 + 40},
               {321, 8, 8 * 81 - 321 + 40}};
  for (const Case &c : cases) {
    list->SetScrollPositionPx(c.scrollPx);
    const QImage shown = list->RenderList();
    ASSERT_EQ(shown.size(), QSize(435, 408));
    const QColor expected = RowColour(c.row);
    // Away from the shaded edges the shadow is 255: each byte becomes byte x 255 div 256.
    const QColor pixel = shown.pixelColor(50, c.y);
    EXPECT_EQ(pixel.red(), expected.red() * 255 / 256) << c.scrollPx << " row " << c.row;
    EXPECT_EQ(pixel.green(), expected.green() * 255 / 256);
    EXPECT_EQ(pixel.blue(), expected.blue() * 255 / 256);
  }
  // The edges are darker than the middle of the same picture.
  list->SetScrollPositionPx(0);
  const QImage shown = list->RenderList();
  EXPECT_LT(shown.pixelColor(50, 0).green(), shown.pixelColor(50, 40).green());
}

TEST_F(SourceListTest, EachRowShowsHowItsSourceCameOutOfTheBatch) {
  FakeRecords(5);
  const QImage plain = list->RenderList();
  list->SetResults({{"/v/clip0.avi", {SourceMark::Done, "/out/clip0_(new).avi"}},
                    {"/v/clip1.avi", {SourceMark::Damaged, "/out/clip1_(new).avi\nlost 1 s"}},
                    {"/v/clip2.avi", {SourceMark::Failed, "File open error: gone"}},
                    {"/v/clip3.avi", {SourceMark::Skipped, "Stopped"}},
                    {"/v/other.avi", {SourceMark::Failed, "not in the list"}}});
  const QImage shown = list->RenderList();
  // Below the sign, inside the disc.
  const QPoint inMark = SourceListView::MarkRect().center() + QPoint(0, 6);
  struct Case {
    int row;
    std::function<bool(QColor)> looks;
    const char *what;
  } cases[] = {
      {0, [](QColor c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 60; }, "green"},
      {1,
       [](QColor c) {
         return c.red() > 180 && c.green() > 90 && c.green() < c.red() - 40 && c.blue() < 80;
       },
       "orange"},
      {2, [](QColor c) { return c.red() > c.green() + 100 && c.red() > c.blue() + 100; }, "red"},
      {3, [](QColor c) { return qAbs(c.red() - c.green()) < 10 && c.red() < 150; }, "grey"},
  };
  for (const Case &c : cases) {
    const QColor pixel = shown.pixelColor(inMark + QPoint(0, c.row * 81));
    EXPECT_TRUE(c.looks(pixel)) << "row " << c.row << " should be " << c.what << ", is "
                                << pixel.name().toStdString();
  }
  EXPECT_EQ(shown.pixelColor(inMark + QPoint(0, 4 * 81)),
            plain.pixelColor(inMark + QPoint(0, 4 * 81)))
      << "a source without a result shows no mark";
  EXPECT_EQ(shown.copy(0, 0, 390, 408), plain.copy(0, 0, 390, 408)) << "the texts are untouched";

  EXPECT_EQ(list->ResultOf(0).Tip, "/out/clip0_(new).avi");
  EXPECT_EQ(list->ResultOf(2).Tip, "File open error: gone");
  EXPECT_EQ(list->ResultOf(4).Mark, SourceMark::None);
  EXPECT_EQ(list->ResultOf(9).Mark, SourceMark::None) << "past the last row";
  form->show();
  const QPoint over(200, 2 * 81 + 20);
  QHelpEvent help(QEvent::ToolTip, over, list->mapToGlobal(over));
  QApplication::sendEvent(list, &help);
  EXPECT_EQ(QToolTip::text(), "File open error: gone");

  // A removed row takes its result along: the results follow the files, not the rows.
  delete state.SourceList.takeAt(0);
  list->Repaint();
  EXPECT_EQ(list->ResultOf(0).Tip, "/out/clip1_(new).avi\nlost 1 s");
}

TEST_F(SourceListTest, WhileABatchRunsRemoveAndClearAreOff) {
  dialogs.Answer(DialogAnswer::Files({SmallClip("a.avi"), SmallClip("b.avi")}));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(state.SourceList.size(), 2);
  form->show();
  const std::string offered = Enabled();
  form->SetBatchRunning(true);
  EXPECT_TRUE(form->BatchRunning());
  for (QAction *a : {form->removeAction, form->clearAction}) EXPECT_FALSE(a->isEnabled());
  for (PictureButton *b : {form->removeButton, form->clearButton}) EXPECT_FALSE(b->isEnabled());
  // Every road to them: buttons, menu items, the key, the handlers; and a click on another
  // row, which offers Remove again when no batch runs.
  emit form->removeButton->Clicked();
  emit form->clearButton->Clicked();
  form->onRemoveClicked();
  form->onClearClicked();
  QTest::keyClick(form.get(), Qt::Key_Delete);
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_FALSE(form->removeAction->isEnabled());
  EXPECT_EQ(Names(), (QStringList{"a.avi", "b.avi"}));

  form->SetBatchRunning(false);
  EXPECT_EQ(Enabled(), offered);
  form->onClearClicked();
  EXPECT_TRUE(state.SourceList.isEmpty());
  form->SetBatchRunning(true);
  form->SetBatchRunning(false);
  EXPECT_EQ(Enabled(), kAllOff) << "nothing to remove";
}

// Relative luminance and contrast ratio as the usual legibility guidelines define them.
double Luminance(QColor c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Row texts must read as live content on the dark window: the darkest text pixel against the
// card's commonest colour, over each row's text lines, selected or not.
TEST_F(SourceListTest, RowTextsStandOutFromTheirCards) {
  FakeRecords(3);
  state.SourceList[1]->Selected = 1;
  const QImage shown = list->RenderList();
  for (int row = 0; row < 3; ++row) {
    const QRect lines(110, row * 81 + 24, 230, 46); // size, resolution and duration lines
    QMap<QRgb, int> counts;
    QColor darkest = Qt::white;
    for (int y = lines.top(); y <= lines.bottom(); ++y)
      for (int x = lines.left(); x <= lines.right(); ++x) {
        const QColor pixel = shown.pixelColor(x, y);
        ++counts[pixel.rgb()];
        if (Luminance(pixel) < Luminance(darkest)) darkest = pixel;
      }
    QRgb card = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > most) most = it.value(), card = it.key();
    EXPECT_GE(Contrast(darkest, QColor::fromRgb(card)), 7.0)
        << "row " << row << " text " << darkest.name().toStdString() << " on "
        << QColor::fromRgb(card).name().toStdString();
  }
}

TEST_F(SourceListTest, AddingThroughTheDialogSelectsTheLastFileAndEnablesTheCommands) {
  const QStringList clips = {SmallClip("a.avi"), SmallClip("b.avi"), SmallClip("c.avi")};
  EXPECT_EQ(Enabled(), kAllOff);
  EXPECT_TRUE(form->addFilesAction->isEnabled());
  EXPECT_TRUE(form->addFolderAction->isEnabled());
  EXPECT_TRUE(form->addButton->isEnabled());

  dialogs.Answer(DialogAnswer::Files(clips));
  emit form->addButton->Clicked();
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(dialogs.Calls().size(), 1); // the picker, and no message
  const DialogCall &pick = dialogs.Calls()[0];
  EXPECT_EQ(pick.kind, DialogKind::OpenFiles);
  EXPECT_EQ(pick.selection, FileSelection::Multiple);
  EXPECT_EQ(QtNameFilters(pick.filter), SourceOpenFilter().filters);
  EXPECT_EQ(pick.filterIndex, 11);
  EXPECT_EQ(QtNameFilters(pick.filter).value(pick.filterIndex - 1), "All Files *.* (*)");

  EXPECT_EQ(Names(), (QStringList{"a.avi", "b.avi", "c.avi"}));
  EXPECT_EQ(Selection(), (QStringList{"0", "0", "1"}));
  EXPECT_EQ(state.CurrentSource, 2);
  EXPECT_EQ(Enabled(), kAfterAdding);
  EXPECT_FALSE(form->shapeButton->isVisible()); // enabled, never shown
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A cancelled picker adds nothing.
  dialogs.Answer(DialogAnswer::Cancelled(DialogKind::OpenFiles));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  EXPECT_EQ(state.SourceList.size(), 3);
}

TEST_F(SourceListTest, RemovingSelectsTheNextRowAndTheLastRemovalEmptiesTheList) {
  dialogs.Answer(DialogAnswer::Files(
      {SmallClip("a.avi"), SmallClip("b.avi"), SmallClip("c.avi"), SmallClip("d.avi")}));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(state.SourceList.size(), 4);

  // The last row goes: the new last row is selected.
  emit form->removeButton->Clicked();
  EXPECT_EQ(Names(), (QStringList{"a.avi", "b.avi", "c.avi"}));
  EXPECT_EQ(state.CurrentSource, 2);
  EXPECT_EQ(Selection(), (QStringList{"0", "0", "1"}));

  // A middle row goes: the row after it takes its place and is selected.
  form->show();
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, 81 + 20));
  EXPECT_EQ(state.CurrentSource, 1);
  form->removeAction->trigger();
  EXPECT_EQ(Names(), (QStringList{"a.avi", "c.avi"}));
  EXPECT_EQ(state.CurrentSource, 1);
  EXPECT_EQ(Selection(), (QStringList{"0", "1"}));
  EXPECT_EQ(Enabled(), kAfterAdding);

  form->removeAction->trigger();
  form->removeAction->trigger();
  EXPECT_TRUE(state.SourceList.isEmpty());
  EXPECT_EQ(state.CurrentSource, -1);
  EXPECT_EQ(Enabled(), kAllOff);
  EXPECT_FALSE(form->playButton->isHidden());
  form->onRemoveClicked(); // nothing left: nothing happens
  EXPECT_EQ(state.CurrentSource, -1);

  // Clear takes every record at once, without asking.
  dialogs.Answer(DialogAnswer::Files({SmallClip("e.avi"), SmallClip("f.avi")}));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(state.SourceList.size(), 2);
  emit form->clearButton->Clicked();
  EXPECT_TRUE(state.SourceList.isEmpty());
  EXPECT_EQ(state.CurrentSource, -1);
  EXPECT_EQ(Enabled(), kAllOff);
  EXPECT_EQ(dialogs.Calls().size(), 2); // the two pickers only
}

TEST_F(SourceListTest, AClickSelectsItsRowAndLeavesTheAddOnlyCommandsAlone) {
  FakeRecords(8);
  form->show();
  list->SetScrollPositionPx(78);
  form->videoPanel->show();
  // Content y = 300 + 78 = 378: row 4.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, 300));
  EXPECT_EQ(state.CurrentSource, 4);
  EXPECT_EQ(Selection(), (QStringList{"0", "0", "0", "0", "1", "0", "0", "0"}));
  // Remove, play, effect and the editors follow a click; information, clear, run and the
  // shape menu item only follow adding.
  EXPECT_EQ(Enabled(), "100011 100100111");
  EXPECT_TRUE(form->videoPanel->isHidden());

  // Below the last row the selection stays.
  state.ReleaseSources();
  FakeRecords(2);
  state.CurrentSource = 1;
  state.SourceList[1]->Selected = 1;
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, 300));
  EXPECT_EQ(state.CurrentSource, 1);
  EXPECT_EQ(Selection(), (QStringList{"0", "1"}));
}

TEST_F(SourceListTest, MoreLinkOpensTheInformationWindowAndTheRightButtonTheMenu) {
  FakeRecords(3);
  state.CurrentSource = 2;
  state.SourceList[2]->Selected = 1;
  form->show();
  QDialog info;
  form->SetInfoWindow(&info);
  // Counts the times the window was shown and closes it each time.
  int opened = 0;
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!info.isVisible()) return;
    ++opened;
    info.reject();
  });
  closer.start();

  // Off the link: the arrow, and a release opens nothing.
  QTest::mouseMove(list, QPoint(300, 81 + 62));
  EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(300, 81 + 62));
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(state.CurrentSource, 1);

  // "More..." of the unselected row 0 selects it and opens its information window.
  QTest::mouseMove(list, QPoint(360, 62));
  EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(360, 62));
  EXPECT_EQ(state.CurrentSource, 0);
  EXPECT_EQ(opened, 1);
  // The edges of the link are outside it.
  for (QPoint p : {QPoint(350, 62), QPoint(390, 62), QPoint(360, 56), QPoint(360, 71)}) {
    QTest::mouseMove(list, p);
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor) << p.x() << "," << p.y();
  }

  // "File Information" opens the same window for the selected record.
  form->onFileInformationClicked();
  EXPECT_EQ(opened, 2);

  // The right button pops the list menu, its items enabled as their buttons are.
  form->textButton->setEnabled(true);
  form->imageButton->setEnabled(false);
  form->runButton->setEnabled(true);
  QTest::mouseClick(list, Qt::RightButton, {}, QPoint(200, 30)); // the selected row
  EXPECT_EQ(state.CurrentSource, 0);
  EXPECT_TRUE(form->listMenu->isVisible());
  EXPECT_TRUE(form->listPreviewAction->isEnabled()); // the play button is showing
  EXPECT_TRUE(form->listAddTextAction->isEnabled());
  EXPECT_FALSE(form->listAddImageAction->isEnabled());
  EXPECT_TRUE(form->listConvertAction->isEnabled());
  form->listMenu->close();
  // While the preview plays its pause button stands in the play button's place.
  form->playButton->hide();
  QTest::mouseClick(list, Qt::RightButton, {}, QPoint(200, 30));
  EXPECT_FALSE(form->listPreviewAction->isEnabled());
  form->listMenu->close();
  form->playButton->show();
  // Below the rows there is no menu.
  QTest::mouseClick(list, Qt::RightButton, {}, QPoint(200, 81 * 3 + 30));
  EXPECT_FALSE(form->listMenu->isVisible());
}

TEST_F(SourceListTest, AddingTheSameFileTwiceNamesItOnce) {
  const QString clip = SmallClip("twice.avi");
  dialogs.Answer(DialogAnswer::Files({clip}));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  dialogs.Answer(DialogAnswer::Files({clip}));
  form->addFilesAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  EXPECT_EQ(state.SourceList.size(), 1);
  ASSERT_EQ(dialogs.Calls().size(), 3);
  const DialogCall &box = dialogs.Calls()[2];
  EXPECT_EQ(box.kind, DialogKind::Message);
  EXPECT_EQ(box.title, "Tips");
  EXPECT_EQ(box.buttons, DialogButtons::Ok);
  EXPECT_EQ(box.text,
            "Below file has been added to list, please don't repeat the adding.\n\n" + clip + "\n");
}

TEST_F(SourceListTest, TwelveUnreadableDroppedFilesGiveOneMessageWithTheirCount) {
  QStringList paths;
  for (int i = 1; i <= 12; ++i)
    paths << Bytes(QStringLiteral("junk %1.avi").arg(i), RandomBytes(4000, i));
  const QString good = SmallClip("good.avi");
  Drop(paths + QStringList{good});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Adding() && !dialogs.Calls().isEmpty(); }));
  ASSERT_EQ(dialogs.Calls().size(), 1);
  QString expected = "Orvanel Pro does not recognizing files (12):\n\n";
  for (int i = 0; i < 9; ++i) expected += paths[i] + "\n";
  expected += "......";
  EXPECT_EQ(dialogs.Calls()[0].text, expected);
  EXPECT_EQ(Names(), (QStringList{"good.avi"}));
  EXPECT_EQ(state.CurrentSource, 0);
}

TEST_F(SourceListTest, AddFolderTakesTheVideosOfThatFolderOnly) {
  const QString clip = SmallClip("folder/holiday.avi");
  SmallClip("folder/sub/inner.avi");
  const QString notes = Bytes("folder/notes.txt", "not a video");

  dialogs.Answer(DialogAnswer::Cancelled(DialogKind::Folder));
  form->addFolderAction->trigger();
  EXPECT_TRUE(state.SourceList.isEmpty());

  dialogs.Answer(DialogAnswer::Folder(PathOf("folder")));
  form->addFolderAction->trigger();
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(dialogs.Calls().size(), 3);
  EXPECT_EQ(dialogs.Calls()[1].kind, DialogKind::Folder);
  EXPECT_EQ(dialogs.Calls()[1].title, "Please Select Folder...");
  EXPECT_EQ(dialogs.Calls()[2].text, "Orvanel Pro does not recognizing file: 1\n\n" + notes + "\n");
  ASSERT_EQ(state.SourceList.size(), 1);
  EXPECT_EQ(state.SourceList[0]->FileName, clip);
  EXPECT_EQ(Enabled(), kAfterAdding);
}

TEST_F(SourceListTest, FilesNamedAtStartAreAddedOnceTheWindowShows) {
  EXPECT_EQ(AppWindows::CommandLineFiles({"-style", "rel.avi", "/abs/x.mp4"}),
            (QStringList{QDir::current().absoluteFilePath("rel.avi"), "/abs/x.mp4"}));
  const QString clip = SmallClip("start.avi");
  form->SetStartupFiles({clip});
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.SourceList.size() == 1 && !form->Adding(); }));
  EXPECT_EQ(state.SourceList[0]->FileName, clip);
  EXPECT_TRUE(dialogs.Calls().isEmpty());
}

} // namespace
} // namespace orv::test
