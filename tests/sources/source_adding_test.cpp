#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "app/add_wait.h"
#include "app/main_window.h"
#include "media/media_fixture.h"
#include "platform/desktop.h"
#include "sources/probe_gate.h"
#include "sources/source_list_view.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv::test {
namespace {

// The main window adding real files, its probe held before one file by a gate, so the add can
// be looked at while it is surely in progress.
class SourceAddingTest : public MediaFixture {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    ClipOptions opts;
    opts.frames = 3;
    opts.width = 96;
    opts.height = 64;
    opts.audio = false;
    clip_ = Clip(QStringLiteral("original.avi"), opts);
  }
  void TearDown() override {
    gate->Open(); // a failed test must not leave the probing thread held at the join
    form.reset();
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }

  void MakeWindow(const QString &heldFile) {
    form = std::make_unique<MainWindow>(state, MainWindowServices{dialogs, desktop, power,
                                                                  [] { return QString(); },
                                                                  GatedProbe(gate, heldFile)});
    ASSERT_TRUE(form->LibrariesLoaded());
    form->SetBatchCommands([this] { ++runs; }, {});
  }

  QString Copy(const QString &name) {
    const QString path = PathOf(name);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(clip_, path)) << name.toStdString();
    return path;
  }
  QStringList Names() const {
    QStringList names;
    for (const SourceRecord *item : state.SourceList) names << item->FileName;
    return names;
  }
  static bool WaitCursorShown() {
    return QApplication::overrideCursor() != nullptr &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }
  // A box's text as the list's messages put it: the first nine names, then "......".
  static QString Listed(const QString &head, const QStringList &paths) {
    QString text = head + QStringLiteral("\n\n");
    for (int i = 0; i < std::min<qsizetype>(paths.size(), 9); ++i) text += paths[i] + '\n';
    if (paths.size() > 9) text += QStringLiteral("......");
    return text;
  }

  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  std::shared_ptr<ProbeGate> gate = std::make_shared<ProbeGate>();
  std::unique_ptr<MainWindow> form;
  int runs = 0;
  QString clip_;
};

TEST_F(SourceAddingTest, AFolderOfTwoHundredFilesIsListedAsItComesAndEndsAsBefore) {
  // By name order: videos, a text the folder scan passes over, a damaged video the probe
  // rejects, and videos the list holds already.
  QStringList videos, unrecognised, listed;
  for (int i = 0; i < 200; ++i) {
    const QString stem = QStringLiteral("many/f%1").arg(i, 3, 10, QLatin1Char('0'));
    if (i % 10 == 5)
      unrecognised << Bytes(stem + ".txt", "not a video");
    else if (i % 10 == 6)
      unrecognised << Bytes(stem + ".mkv", RandomBytes(3000, i));
    else if (i % 10 == 7)
      listed << Copy(stem + ".avi");
    else
      videos << Copy(stem + ".avi");
  }
  const QString held = PathOf("many/f102.avi");
  const int before = static_cast<int>(videos.indexOf(held));
  ASSERT_EQ(before, 72);
  MakeWindow(held);
  form->AddSourceFiles(listed, AddMode::Files);
  ASSERT_TRUE(AddEnded(*form));
  ASSERT_EQ(Names(), listed);

  dialogs.Answer(DialogAnswer::Folder(PathOf("many")));
  form->addFolderAction->trigger();
  EXPECT_TRUE(form->Adding());
  EXPECT_TRUE(WaitCursorShown());

  // The records before the held file arrive and show while the window thread goes on: a
  // queued timer runs, and the add is still in progress.
  const bool arrived =
      QTest::qWaitFor([&] { return state.SourceList.size() == listed.size() + before; }, 60000);
  bool timerRan = false;
  QTimer::singleShot(0, form.get(), [&] { timerRan = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 60000));
  EXPECT_TRUE(form->Adding());
  EXPECT_TRUE(WaitCursorShown());
  EXPECT_EQ(Names(), listed + videos.mid(0, before));
  EXPECT_EQ(form->sourceListView->ScrollRangePx(),
            static_cast<int>(state.SourceList.size()) * SourceListView::kRowHeightPx)
      << "the list shows what has come";

  // Meanwhile the list is the add's: Remove, Clear, Run and another add are refused, and no
  // picker opens whose answer would be thrown away.
  const int pickers = static_cast<int>(dialogs.Calls().size());
  emit form->removeButton->Clicked();
  emit form->clearButton->Clicked();
  emit form->runButton->Clicked();
  form->addFilesAction->trigger();
  form->addFolderAction->trigger();
  form->AddSourceFiles({clip_}, AddMode::Files);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(dialogs.Calls().size(), pickers);
  EXPECT_EQ(state.SourceList.size(), listed.size() + before);
  gate->Open();
  ASSERT_TRUE(arrived);

  // The end is what it always was: every video in order, the two boxes, the last selected.
  ASSERT_TRUE(AddEnded(*form));
  EXPECT_EQ(Names(), listed + videos);
  ASSERT_EQ(dialogs.Calls().size(), pickers + 2);
  EXPECT_EQ(dialogs.Calls()[pickers].title, "Tips");
  EXPECT_EQ(dialogs.Calls()[pickers].text,
            Listed("Orvanel Pro does not recognizing files (40):", unrecognised));
  EXPECT_EQ(
      dialogs.Calls()[pickers + 1].text,
      Listed("Below files have been added to list, please don't repeat the adding. (20):", listed));
  EXPECT_EQ(state.CurrentSource, state.SourceList.size() - 1);
  EXPECT_EQ(state.SourceList.last()->Selected, 1);
  EXPECT_EQ(std::count_if(state.SourceList.cbegin(), state.SourceList.cend(),
                          [](const SourceRecord *item) { return item->Selected == 1; }),
            1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form->runButton->isEnabled());

  // Once it has ended the commands work again.
  emit form->runButton->Clicked();
  EXPECT_EQ(runs, 1);
}

TEST_F(SourceAddingTest, ClosingWhileAddingEndsTheAddWithoutItsEnd) {
  QStringList files;
  for (int i = 0; i < 40; ++i) files << Copy(QStringLiteral("c%1.avi").arg(i, 2, 10, QChar('0')));
  MakeWindow(files[10]);
  form->show();
  form->AddSourceFiles(files, AddMode::Files);
  const bool arrived = QTest::qWaitFor([&] { return state.SourceList.size() == 10; }, 60000);
  form->close();
  EXPECT_TRUE(state.AppClosing);
  EXPECT_FALSE(form->Adding());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  gate->Open();
  ASSERT_TRUE(arrived);
  // The held file's record may already be queued: it is dropped, not listed.
  QCoreApplication::processEvents();
  EXPECT_EQ(state.SourceList.size(), 10);
  EXPECT_EQ(state.CurrentSource, -1) << "nothing selected: the add had no end";
  // Destruction joins the probing thread; whatever it queued goes with the window.
  form.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Calls().isEmpty());
  EXPECT_TRUE(state.SourceList.isEmpty());
}

} // namespace
} // namespace orv::test
