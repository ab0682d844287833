/*
 * Tests the main window and the set of windows built around it. It covers the user folders, state
 * and menus made at creation, settings kept in the setup ini, and how commands, keys and buttons
 * reach the desktop, dialogs, editors and batch. It also covers the resizing layout, label text
 * format, the update check, batch results shown in the source list, the splash fade and the
 * single-instance hand-off. Dialogs, desktop and power are recording fakes, so tests read what was
 * asked or opened instead of showing it. Each test points the documents variable at its own
 * temporary folder.
 */
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include "app/about_window.h"
#include "app/app_windows.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/options_window.h"
#include "app/snap_tips_window.h"
#include "app/splash_window.h"
#include "batch/output_window.h"
#include "editors/image_editor.h"
#include "editors/text_editor.h"
#include "editors/text_style_dialog.h"
#include "platform/single_instance.h"
#include "sources/source_list_view.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"
#include "update/update_service.h"

namespace orv {
namespace {

// Records each URL it is asked to open and reports success, so nothing outside the test is
// started.
class RecordingDesktop : public Desktop {
public:
  QList<QUrl> opened;
  bool OpenUrl(const QUrl &url) override {
    opened << url;
    return true;
  }
};

// Every main-window test runs against its own Documents folder.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
  }
  void TearDown() override { qunsetenv("ORVANEL_DOCUMENTS_DIR"); }

  // The lambda copies libraryProblem because it is called long after MakeWindow returns; a
  // non-empty text makes the window treat the media libraries as unusable.
  std::unique_ptr<MainWindow> MakeWindow(QString libraryProblem = {}) {
    return std::make_unique<MainWindow>(
        state, MainWindowServices{dialogs, desktop, power, [=] { return libraryProblem; }});
  }
  // The user folder the window is expected to build under the temporary Documents path.
  QString UserFolder() const { return documents.path() + "/Quillmere/Orvanel/"; }

  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  RecordingDesktop desktop;
  FakePower power;
};

// Menu captions in order, with separators left out, so the lists compare commands only.
QStringList Captions(const QMenu *menu) {
  QStringList list;
  for (const QAction *a : menu->actions())
    if (!a->isSeparator()) list << a->text();
  return list;
}

TEST_F(MainWindowTest, CreationSetsUpFoldersStateAndMenus) {
  // Values left over from an earlier session, which creation is expected to reset.
  state.CurrentSource = 4;
  state.LastOutputFile = "old.avi";
  auto form = MakeWindow();
  EXPECT_TRUE(form->LibrariesLoaded());
  EXPECT_EQ(form->windowTitle(), "Orvanel");
  EXPECT_EQ(form->centralWidget()->size(), QSize(837, 520));
  EXPECT_EQ(state.folders.userFolder, UserFolder());
  EXPECT_TRUE(QFileInfo(UserFolder() + "OutputVideo").isDir());
  EXPECT_TRUE(QFileInfo(UserFolder() + "OutputPicture").isDir());
  EXPECT_EQ(state.CurrentSource, -1);
  EXPECT_EQ(state.CurrentLayer, -1);
  EXPECT_TRUE(state.LastOutputFile.isEmpty());
  EXPECT_FALSE(state.AppClosing);
  EXPECT_TRUE(dialogs.Calls().isEmpty());

  QStringList menus;
  for (const QAction *a : form->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "Edit", "Tools", "Help"}));
  EXPECT_EQ(Captions(form->fileMenu),
            (QStringList{"Add Files", "Add Folder", "File Information", "Open Watermark…",
                         "Save Watermark…", "Start Watermarking", "Close"}));
  EXPECT_EQ(Captions(form->editMenu),
            (QStringList{"Remove", "Clear", "Add Text", "Add Image", "Add Shape"}));
  EXPECT_FALSE(form->addShapeAction->isVisible());
  EXPECT_EQ(Captions(form->afterDoneMenu),
            (QStringList{"No Actions", "Exit", "Open Destination Folder",
                         "Exit and Open Destination Folder", "Restart Computer", "Shut Down"}));
  // Of the after-done choices, index 2, Open Destination Folder, starts checked.
  EXPECT_TRUE(form->afterDoneMenu->actions().at(2)->isChecked());
  EXPECT_EQ(Captions(form->helpMenu),
            (QStringList{"Help Content", "Support", "Product Info", "Check Update", "About"}));
  EXPECT_EQ(form->checkUpdateAction->data().toInt(), 99);
  EXPECT_EQ(Captions(form->listMenu),
            (QStringList{"Preview", "Convert to...", "Add Text", "Add Image", "Add Shape"}));
}

TEST_F(MainWindowTest, SnapSettingPicksTheSnapshotFormatExactly) {
  struct Case {
    const char *stored; // nullptr: absent
    bool jpeg;
  } cases[] = {{nullptr, true}, {"JPEG", true}, {"jpeg", false}, {"BMP", false}};
  for (const Case &c : cases) {
    // Each case writes the ini before the window is made, since the window reads the Snap setting
    // when it is built.
    SetupIni ini(ResolveFolders());
    if (c.stored) ini.WriteString("Snap", c.stored);
    auto form = MakeWindow();
    EXPECT_EQ(form->snapshotJpegAction->isChecked(), c.jpeg) << (c.stored ? c.stored : "absent");
    EXPECT_EQ(form->snapshotBmpAction->isChecked(), !c.jpeg);
    // The window goes first, then the ini file, so each case begins with no stored value.
    form.reset();
    QFile::remove(ini.Path());
  }
  auto form = MakeWindow();
  form->snapshotBmpAction->trigger();
  // Triggering a format action stores its name at once.
  EXPECT_EQ(form->Ini().Snap(), "BMP");
  EXPECT_FALSE(form->snapshotJpegAction->isChecked());
  form->snapshotJpegAction->trigger();
  EXPECT_EQ(form->Ini().Snap(), "JPEG");
}

TEST_F(MainWindowTest, UnusableMediaLibrariesEndTheProgramWithOneMessage) {
  // Any non-empty problem text counts as a failed library check.
  auto form = MakeWindow("libavcodec 58.1.0 found, 59.37.100 expected");
  EXPECT_FALSE(form->LibrariesLoaded());
  ASSERT_EQ(dialogs.Calls().size(), 1);
  EXPECT_EQ(dialogs.Calls()[0].title, "Tips");
  EXPECT_EQ(dialogs.Calls()[0].text, "Can not find required files, please reinstall!");
  EXPECT_EQ(dialogs.Calls()[0].buttons, DialogButtons::Ok);
  // The program stops before writing any settings, so no Setup.ini appears.
  EXPECT_FALSE(QFile::exists(UserFolder() + "Setup.ini"));
}

TEST_F(MainWindowTest, HelpCommandsOpenGuideMailAndWebSite) {
  auto form = MakeWindow();
  // The addresses are written after the window exists, and the test expects each command to read
  // them when it is triggered.
  SetupIni ini(state.folders);
  ini.WriteString("SupportMail", "help@example.org");
  ini.WriteString("HomePage", "https://example.org/");
  ini.WriteString("LatestVersionPage", "https://example.org/latest");
  form->helpContentAction->trigger();
  form->supportAction->trigger();
  form->productInfoAction->trigger();
  emit form->latestVersionButton->Clicked();
  ASSERT_EQ(desktop.opened.size(), 4);
  // Help content is a local file under the program folder, not a web page.
  EXPECT_EQ(desktop.opened[0],
            QUrl::fromLocalFile(state.folders.programFolder + "help/index.html"));
  // The mail link is built from SupportMail with the mailto scheme.
  EXPECT_EQ(desktop.opened[1], QUrl("mailto:help@example.org"));
  EXPECT_EQ(desktop.opened[2], QUrl("https://example.org/"));
  EXPECT_EQ(desktop.opened[3], QUrl("https://example.org/latest"));
}

TEST_F(MainWindowTest, EveryRunCommandReachesTheBatch) {
  auto form = MakeWindow();
  int runs = 0, folders = 0;
  form->SetBatchCommands([&] { ++runs; }, [&] { ++folders; });
  for (QAction *a : {form->startWatermarkingAction, form->listConvertAction}) {
    // A disabled QAction ignores trigger(), so each action is enabled first; the run button
    // likewise below.
    a->setEnabled(true);
    a->trigger();
  }
  form->runButton->setEnabled(true);
  emit form->runButton->Clicked();
  // Two actions and the run button make three runs; the folder button is counted apart.
  EXPECT_EQ(runs, 3);
  emit form->outputFolderButton->Clicked();
  EXPECT_EQ(folders, 1);
}

// The text and image commands open their editors, modally, only while a source is selected.
TEST_F(MainWindowTest, EditorCommandsOpenTheirEditors) {
  auto form = MakeWindow();
  QDialog text, image;
  text.setWindowTitle("text");
  image.setWindowTitle("image");
  form->SetTextEditor(&text);
  form->SetImageEditor(&image);
  QStringList opened;
  const auto open = [&](const std::function<void()> &command) {
    // Queued before the command, so it runs inside the editor's modal loop; with no editor open it
    // runs in processEvents and records nothing.
    QTimer::singleShot(0, [&] {
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        opened << dialog->windowTitle();
        dialog->hide(); // ends exec() whatever the window does on reject
      }
    });
    command();
    QApplication::processEvents();
  };
  const std::function<void()> commands[] = {
      [&] { emit form->textButton->Clicked(); }, [&] { form->addTextAction->trigger(); },
      [&] { emit form->imageButton->Clicked(); }, [&] { form->addImageAction->trigger(); },
      [&] { form->listAddImageAction->trigger(); }};
  // Enabled by hand, so only the missing source can keep the editors closed.
  for (QAction *a : {form->addTextAction, form->addImageAction, form->listAddImageAction})
    a->setEnabled(true);
  for (const auto &command : commands) open(command);
  EXPECT_TRUE(opened.isEmpty()) << "no source selected";

  state.SourceList.append(new SourceRecord{});
  state.CurrentSource = 0;
  for (const auto &command : commands) open(command);
  // The two text commands open the text editor twice; the image button and both image actions open
  // the image editor three times.
  EXPECT_EQ(opened, QStringList({"text", "text", "image", "image", "image"}));
}

TEST_F(MainWindowTest, KeysReachTheirCommands) {
  auto form = MakeWindow();
  form->show();
  // Key clicks reach the window only once it is active, so the test waits for that first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->addFilesAction->setEnabled(true);
  form->removeAction->setEnabled(true);
  QSignalSpy removed(form->removeAction, &QAction::triggered);
  QTest::keyClick(form.get(), Qt::Key_F1);
  QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_Delete);
  ASSERT_EQ(desktop.opened.size(), 1);
  // F1 opens help, Ctrl+O asks for files to open, and Delete triggers Remove.
  EXPECT_TRUE(desktop.opened[0].path().endsWith("help/index.html"));
  ASSERT_FALSE(dialogs.Calls().isEmpty());
  EXPECT_EQ(dialogs.Calls()[0].kind, DialogKind::OpenFiles);
  EXPECT_EQ(removed.count(), 1);
}

TEST_F(MainWindowTest, CloseSetsAppClosingAndDestructionFreesSourcesAndLayers) {
  auto form = MakeWindow();
  form->show();
  state.SourceList.append(new SourceRecord{});
  state.EditorFrame = QImage(16, 16, QImage::Format_ARGB32);
  // close() is accepted and marks the state as closing; the sources, layers and editor frame are
  // freed only when the window is destroyed.
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(state.AppClosing);
  form.reset();
  EXPECT_TRUE(state.SourceList.isEmpty());
  EXPECT_TRUE(state.LayerList.isEmpty());
  EXPECT_TRUE(state.EditorFrame.isNull());
}

// The described size is the least and the default; the list takes the extra height (and
// scrolls by its real height), the preview the extra width; the run button keeps its corner.
TEST_F(MainWindowTest, TheWindowGrowsItsListAndPreviewAndRemembersItsPlace) {
  auto form = MakeWindow();
  QWidget *client = form->centralWidget();
  EXPECT_EQ(client->minimumSize(), QSize(837, 520));
  EXPECT_EQ(form->sourceListView->size(), QSize(434, 408));
  EXPECT_EQ(form->runButton->pos(), QPoint(676, 430));
  for (int i = 0; i < 6; ++i) {
    auto *item = new SourceRecord;
    item->FileName = item->DisplayName = QStringLiteral("/v/clip%1.avi").arg(i);
    item->Thumbnail = QImage(100, 80, QImage::Format_RGB32);
    state.SourceList.append(item);
  }
  form->sourceListView->Repaint();
  // Six rows of 81 pixels make 486, more than the 408-pixel list, so the scroll range is the full
  // 486.
  EXPECT_EQ(form->sourceListView->ScrollRangePx(), 486); // 6 x 81 overflow 408

  form->show();
  // 150 wider and 90 taller: the client becomes 987 x 610, the list gains only the 90 in height,
  // and the run button moves by both, from (676, 430) to (826, 520).
  form->resize(form->size() + QSize(150, 90));
  QCoreApplication::processEvents();
  EXPECT_EQ(client->size(), QSize(987, 610));
  EXPECT_EQ(form->sourceListView->size(), QSize(434, 498));
  EXPECT_EQ(form->sourceListView->RenderList().size(), QSize(435, 498));
  // At 498 pixels the 486 of rows fit, and the range equals the list height.
  EXPECT_EQ(form->sourceListView->ScrollRangePx(), 498); // 486 fits in 498: no scrolling
  EXPECT_EQ(form->videoPanel->geometry(), QRect(436, 47, 550, 390));
  EXPECT_EQ(form->runButton->pos(), QPoint(826, 520));
  EXPECT_EQ(form->latestVersionButton->pos(), QPoint(943, 6));
  const QRect place(form->pos(), form->size());
  form->close();
  // Closing stores the window geometry in the ini under MainWindowGeometry.
  EXPECT_FALSE(form->Ini().ReadString("MainWindowGeometry", QString()).isEmpty());
  form.reset(); // frees the records

  auto again = MakeWindow();
  again->show();
  // A new window restores the size the first one saved.
  EXPECT_EQ(again->size(), place.size());
  EXPECT_EQ(again->centralWidget()->size(), QSize(987, 610));
}

TEST_F(MainWindowTest, WindowsAreCreatedHiddenInTheirOrderWithTheirCaptions) {
  AppWindows windows(state, dialogs, desktop, power);
  ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
  // Fifteen windows and services are made in this order, and none is shown until asked.
  EXPECT_EQ(windows.CreationOrder(),
            (QStringList{"MainWindow", "TextStyleDialog", "TextEditor", "ImageEditor", "Gallery",
                         "ShapeEditor", "BatchRunner", "OutputWindow", "InfoWindow", "EffectWindow",
                         "OptionsWindow", "AboutWindow", "SplashWindow", "UpdateService",
                         "SnapshotTipsWindow"}));
  struct Caption {
    QWidget *window;
    const char *text;
  } captions[] = {
      {windows.textEditor, "Text Watermark"},   {windows.textStyleDialog, "Font"},
      {windows.imageEditor, "Image Watermark"}, {windows.gallery, "Browse"},
      {windows.shapeEditor, "Shape"},           {windows.outputWindow, "Output Process"},
      {windows.infoWindow, "Video Info"},       {windows.effectWindow, "Effect"},
      {windows.optionsWindow, "Option"},        {windows.snapshotTipsWindow, "Tips"}};
  for (const Caption &c : captions) {
    EXPECT_EQ(c.window->windowTitle(), c.text);
    EXPECT_FALSE(c.window->isVisible()) << c.text;
  }
  EXPECT_FALSE(windows.mainWindow->isVisible());
  // The About window's version and link labels carry fixed text, including an HTML link.
  EXPECT_TRUE(windows.aboutWindow->versionLabel->text().contains("5.1"));
  EXPECT_TRUE(windows.aboutWindow->mailLinkLabel->text().contains("mailto:"));
  EXPECT_TRUE(windows.aboutWindow->webLinkLabel->text().contains("href=\"https://"));
}

// The update check's three ways in: the day counter at the first show, "Check Update" and
// Check Now, the last two reporting a failure the automatic check keeps quiet about.
// A label may come to show a file's name or a template's text: every label of every window
// shows its text as written. The About window's fixed texts are the only markup.
TEST_F(MainWindowTest, EveryLabelShowsPlainText) {
  AppWindows windows(state, dialogs, desktop, power);
  int labels = 0;
  for (QWidget *widget : QApplication::allWidgets()) {
    auto *label = qobject_cast<QLabel *>(widget);
    // Labels inside the About window are skipped, since its links are markup on purpose.
    if (label == nullptr || qobject_cast<AboutWindow *>(label->window()) != nullptr) continue;
    ++labels;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->window()->metaObject()->className()
                                                  << ": \"" << label->text().toStdString() << "\"";
  }
  // Keeps the test from passing when no label was found at all.
  EXPECT_GT(labels, 0);
}

TEST_F(MainWindowTest, UpdateCommandsRunTheUpdateCheck) {
  AppWindows windows(state, dialogs, desktop, power);
  ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
  const SetupIni &ini = windows.mainWindow->Ini();
  // Since the address is refused, each check below ends in failure.
  ini.WriteString("UpdateURL", "http://example.invalid/up.txt"); // refused: not HTTPS
  ini.WriteInt("Autoupdata", 0);                                 // every day
  ini.WriteBool("Updata", true);
  ASSERT_NE(windows.updateService, nullptr);
  QSignalSpy finished(windows.updateService, &UpdateService::CheckFinished);

  windows.mainWindow->show();
  // The first show stores today's date as yyyy-MM-dd.
  EXPECT_EQ(ini.Date(), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_EQ(ini.DateCount(), 0); // due every day: reset, and the automatic check ran
  // The signal may have come before the spy waits, so the count is checked first.
  ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
  // The automatic check fails quietly, with no dialog.
  EXPECT_TRUE(dialogs.Calls().isEmpty()) << dialogs.Texts().join(" | ").toStdString();

  EXPECT_TRUE(windows.mainWindow->checkUpdateAction->isEnabled());
  windows.mainWindow->checkUpdateAction->trigger();
  ASSERT_TRUE(finished.count() == 2 || finished.wait(5000));
  // A manual Check Update reports the failure with the network message.
  EXPECT_EQ(dialogs.Texts(), QStringList{kNetworkMessage});

  QSignalSpy busy(windows.updateService, &UpdateService::BusyChanged);
  EXPECT_TRUE(windows.optionsWindow->checkNowButton->isEnabled());
  emit windows.optionsWindow->checkNowButton->Clicked();
  ASSERT_TRUE(finished.count() == 3 || finished.wait(5000));
  ASSERT_GE(busy.count(), 2);
  // Check Now first reports busy and then idle, and the button is enabled again when the check
  // ends.
  EXPECT_EQ(busy.first().at(0).toBool(), true);
  EXPECT_TRUE(windows.optionsWindow->checkNowButton->isEnabled());
  EXPECT_EQ(dialogs.Texts(), (QStringList{kNetworkMessage, kNetworkMessage}));
  windows.mainWindow->hide();
}

TEST_F(MainWindowTest, TheSourceListFollowsTheBatch) {
  AppWindows windows(state, dialogs, desktop, power);
  ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
  const QStringList files{"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/d.avi", "/v/e.avi"};
  for (const QString &file : files) {
    auto *item = new SourceRecord;
    item->FileName = item->DisplayName = file;
    state.SourceList.append(item);
  }
  emit windows.outputWindow->BatchActiveChanged(true);
  // While the batch runs, the main window disables Clear.
  EXPECT_TRUE(windows.mainWindow->BatchRunning());
  EXPECT_FALSE(windows.mainWindow->clearAction->isEnabled());

  BatchModel &model = windows.outputWindow->Model();
  model.SetSources(files);
  // Rows 0 to 3 are queued, each with an output path; row 4 never is.
  for (int row = 0; row < 4; ++row) model.SetQueued(row, row, "/out/" + QString::number(row));
  model.TaskDone(0);
  model.TaskDamaged(1, "lost 1 s");
  model.TaskFailed(2, "File open error: gone");
  model.Stop(); // the rest are skipped
  emit windows.outputWindow->BatchActiveChanged(false);
  EXPECT_FALSE(windows.mainWindow->BatchRunning());
  EXPECT_TRUE(windows.mainWindow->clearAction->isEnabled());

  const SourceListView *list = windows.mainWindow->sourceListView;
  // A done row's tip is its output path. A damaged row adds the reason on a new line. A failed row
  // shows only the reason. Rows stopped before their turn, queued or not, are marked skipped with
  // "Stopped".
  const std::pair<SourceMark, QString> expected[] = {
      {SourceMark::Done, "/out/0"},
      {SourceMark::Damaged, "/out/1\nlost 1 s"},
      {SourceMark::Failed, "File open error: gone"},
      {SourceMark::Skipped, "Stopped"},
      {SourceMark::Skipped, "Stopped"},
  };
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(list->ResultOf(row).Mark, expected[row].first);
    EXPECT_EQ(list->ResultOf(row).Tip, expected[row].second);
  }
  model.Reset(files);
  // Resetting with the same files clears every mark.
  EXPECT_EQ(list->ResultOf(0).Mark, SourceMark::None) << "a new batch starts unmarked";
}

TEST_F(MainWindowTest, AboutLinksOpenThroughTheDesktop) {
  auto form = MakeWindow();
  AboutWindow about(form->Ini(), desktop, form.get());
  // A link click goes through the desktop object, so the test can record it.
  emit about.mailLinkLabel->linkActivated("mailto:support@orvanel.example");
  EXPECT_EQ(desktop.opened.value(0), QUrl("mailto:support@orvanel.example"));
}

TEST_F(MainWindowTest, SplashWindowRunsItsFadeOnTimers) {
  SplashWindow splash;
  EXPECT_EQ(splash.size(), QSize(420, 160));
  // The fade steps every 30 ms; the opaque hold lasts 2000 ms.
  EXPECT_EQ(splash.fadeTimer.interval(), 30);
  EXPECT_EQ(splash.holdTimer.interval(), 2000);
  bool checked = false;
  // Runs 100 ms into exec(), during the fade-in, while the wait cursor is set.
  QTimer::singleShot(100, &splash, [&] {
    EXPECT_TRUE(splash.Fade().FadingIn());
    EXPECT_TRUE(splash.fadeTimer.isActive());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mousePress(&splash, Qt::LeftButton); // fade-in jumps to opaque and holds
    EXPECT_EQ(splash.Fade().Alpha(), 255);
    EXPECT_TRUE(splash.holdTimer.isActive());
    EXPECT_FALSE(splash.fadeTimer.isActive());
    QTest::mouseRelease(&splash, Qt::LeftButton); // the hold ends: fading out
    EXPECT_FALSE(splash.holdTimer.isActive());
    EXPECT_TRUE(splash.fadeTimer.isActive());
    EXPECT_FALSE(splash.Fade().FadingIn());
    checked = true;
  });
  splash.exec(); // closes by itself after the fade-out
  EXPECT_TRUE(checked);
  // The wait cursor is removed when the splash ends, and the alpha is expected to end at -5.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(splash.Fade().Alpha(), -5);
}

// A second start of the real program, while this process holds the channel as the first.
TEST_F(MainWindowTest, SecondStartRaisesTheRunningWindowAndExitsZero) {
  // A unique name keeps this channel apart from any other instance or test running at the time.
  const QString name = "OrvanelTest_" + QUuid::createUuid().toString(QUuid::Id128);
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  auto form = MakeWindow();
  QObject::connect(&first, &SingleInstance::ActivationRequested, form.get(),
                   &MainWindow::ForceForeground);
  form->showMinimized();
  ASSERT_TRUE(form->isMinimized());

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The second process uses the same channel name, and the offscreen platform so it needs no
  // display.
  env.insert("ORVANEL_INSTANCE_NAME", name);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  // The program is started from ORVANEL_BIN_DIR with no arguments.
  second.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel", {});
  ASSERT_TRUE(second.waitForStarted(5000));
  // The event loop must run here so that this process can hear the second one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 2000))
      << "the second start did not leave within 2 s";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // ForceForeground, reached through ActivationRequested, brings the minimized window back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized(); }, 1000));
  EXPECT_TRUE(form->isVisible());
}

} // namespace
} // namespace orv
