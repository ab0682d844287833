/*
 * Builds and connects every window of the program, in the order their constructors need, and maps
 * finished batch entries to marks on the source list. The main window comes first; when its media
 * libraries fail to load, nothing else is created. Other windows are made hidden with their class
 * names recorded in creation order, and all but the main one are kept for reverse-order deletion.
 * WireUpdates and WireBatch then join the update service, options window, tray, batch events,
 * sound, notifications and the output window's model to the main window; the destructor silences
 * the batch before any window goes.
 */
#include "app/app_windows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "app/about_window.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/options_window.h"
#include "app/snap_tips_window.h"
#include "app/splash_window.h"
#include "app/watermark_file_commands.h"
#include "batch/batch_events.h"
#include "batch/batch_runner.h"
#include "batch/output_window.h"
#include "batch/tray_view.h"
#include "core/version.h"
#include "editors/gallery_window.h"
#include "editors/image_editor.h"
#include "editors/shape_editor.h"
#include "editors/text_editor.h"
#include "editors/text_style_dialog.h"
#include "editors/timeline.h"
#include "effects/effect_window.h"
#include "media/library_check.h"
#include "platform/desktop_notifier.h"
#include "platform/sound.h"
#include "ui/window_place.h"
#include "update/update_install.h"
#include "update/update_prompts_dialog.h"
#include "update/update_service.h"
#include "watermark/compose_frame.h"

namespace orv {

// Keys each ended batch entry by its source file: Done shows the output file, with the message on
// a second line when there is one; Damaged always shows both; Failed and Skipped show only the
// message. A later entry with the same source file replaces the earlier result.
QHash<QString, SourceResult> SourceResults(const QList<BatchEntry> &entries) {
  QHash<QString, SourceResult> results;
  for (const BatchEntry &entry : entries) {
    SourceResult result;
    switch (entry.State) {
    case BatchEntryState::Done:
      result = {SourceMark::Done, entry.Message.isEmpty()
                                      ? entry.OutputFile
                                      : entry.OutputFile + QStringLiteral("\n") + entry.Message};
      break;
    case BatchEntryState::Damaged:
      result = {SourceMark::Damaged, entry.OutputFile + QStringLiteral("\n") + entry.Message};
      break;
    case BatchEntryState::Failed:
      result = {SourceMark::Failed, entry.Message};
      break;
    case BatchEntryState::Skipped:
      result = {SourceMark::Skipped, entry.Message};
      break;
    // Entries in any other state get no mark and are left out of the hash.
    default:
      continue;
    }
    results.insert(entry.SourceFile, result);
  }
  return results;
}

AppWindows::AppWindows(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power)
    : state_(&state), dialogs_(&dialogs) {
  mainWindow =
      new MainWindow(state, MainWindowServices{dialogs, desktop, power, CheckMediaLibraries});
  Created("MainWindow", nullptr);
  if (!mainWindow->LibrariesLoaded()) return; // the program ends; nothing else is created

  // Each opening of a file in the preview draws with its own frozen copy of the watermark,
  // on the player's decoding thread; a frame that finds the effects busy goes without them.
  mainWindow->SetPlayerHookFactory([this, &state]() -> PlayerVideoHook {
    // batch is read when the factory runs, not now: it is created further down, so no file may be
    // opened in the preview before then.
    auto composer = std::make_shared<FrameComposer>(
        state.LayerList, state.Effects, SharedEffects{state.EffectBusy, batch->Effects()});
    // Square pixels unless the current source index is in range; the aspect then comes from that
    // source's width, height and aspect ratio.
    double pixelAspect = 1.0;
    if (state.CurrentSource >= 0 && state.CurrentSource < state.SourceList.size()) {
      const SourceRecord &source = *state.SourceList[state.CurrentSource];
      pixelAspect = PixelAspectOf(source.Width, source.Height, source.AspectRatio);
    }
    // The hook holds the composer through a shared pointer, so it lives as long as the hook; the
    // third parameter is ignored.
    return [composer, pixelAspect](QImage &bitmap, int64_t ptsUs, bool &) {
      composer->Compose(bitmap, ptsUs, FrameHook::Player, nullptr, pixelAspect);
    };
  });
  editorState = std::make_unique<EditorState>();

  // The text editor keeps a reference to its style dialog, so the dialog comes first.
  textStyleDialog = new TextStyleDialog(*editorState, dialogs, mainWindow);
  Created("TextStyleDialog", textStyleDialog);
  textEditor = new TextEditor(state, *editorState, dialogs, mainWindow->FFDecoder(),
                              mainWindow->Ini(), *textStyleDialog, mainWindow);
  Created("TextEditor", textEditor);
  mainWindow->SetTextEditor(textEditor);
  imageEditor = new ImageEditor(state, *editorState, dialogs, mainWindow->FFDecoder(),
                                mainWindow->Ini(), mainWindow);
  Created("ImageEditor", imageEditor);
  mainWindow->SetImageEditor(imageEditor);
  gallery = new GalleryWindow(state, dialogs, imageEditor);
  Created("Gallery", gallery);
  // The widget argument is ignored; the gallery is centred on its parent and run modally.
  imageEditor->ShowGallery = [this](QWidget *) {
    CenterOnParent(gallery);
    gallery->exec();
  };
  shapeEditor = new ShapeEditor(state, *editorState, dialogs, mainWindow->FFDecoder(), mainWindow);
  Created("ShapeEditor", shapeEditor);
  mainWindow->SetShapeEditor(shapeEditor);
  // The output window runs the batch, and the effect window lends it the old film: it comes
  // before both.
  batch = std::make_unique<BatchRunner>(state);
  // Recorded with no window: the runner is not a widget and is not deleted through windows_.
  Created("BatchRunner", nullptr);
  // The after-done callback reads optionsWindow at call time, and optionsWindow is made further
  // down, so it must not be called during construction.
  outputWindow =
      new OutputWindow(state,
                       OutputWindow::Services{mainWindow->Ini(), dialogs, *batch,
                                              [this] { return optionsWindow->AfterDoneIndex(); }},
                       mainWindow);
  Created("OutputWindow", outputWindow);
  infoWindow = new InfoWindow(state, mainWindow->FFDecoder(), mainWindow);
  Created("InfoWindow", infoWindow);
  mainWindow->SetInfoWindow(infoWindow);
  // The effect window edits the batch runner's effects, the same state the player hooks read.
  effectWindow = new EffectWindow(state, *editorState, batch->Effects(), dialogs,
                                  mainWindow->FFDecoder(), mainWindow);
  Created("EffectWindow", effectWindow);
  mainWindow->SetEffectWindow(effectWindow);
  optionsWindow = new OptionsWindow(mainWindow->Ini(), dialogs, mainWindow);
  Created("OptionsWindow", optionsWindow);
  mainWindow->SetOptionsWindow(optionsWindow);
  aboutWindow = new AboutWindow(mainWindow->Ini(), desktop, mainWindow);
  Created("AboutWindow", aboutWindow);
  mainWindow->SetAboutWindow(aboutWindow);
  // Made without a parent, so the destructor deletes it itself unless RunSplash already has.
  splashWindow = new SplashWindow(nullptr);
  Created("SplashWindow", splashWindow);
  // Comes after the options window, which WireUpdates gives the check-now command.
  WireUpdates(dialogs, desktop);
  Created("UpdateService", nullptr);
  snapshotTipsWindow = new SnapTipsWindow(mainWindow->Ini(), mainWindow);
  Created("SnapshotTipsWindow", snapshotTipsWindow);
  mainWindow->SetSnapTipsWindow(snapshotTipsWindow);
  // WireBatch uses the options, output and tray-side objects, so it runs after all windows exist.
  WireBatch(state, dialogs, desktop, power);
  mainWindow->SetStartupFiles(CommandLineFiles(QCoreApplication::arguments().mid(1)));
}

void AppWindows::WireBatch(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power) {
  // The "After Done" menu and the options window's list mirror each other.
  QObject::connect(optionsWindow, &OptionsWindow::AfterDoneChanged, mainWindow, [this](int index) {
    const QList<QAction *> items = mainWindow->afterDoneGroup->actions();
    if (index >= 0 && index < items.size()) items[index]->setChecked(true);
  });
  for (QAction *item : mainWindow->afterDoneGroup->actions())
    QObject::connect(item, &QAction::triggered, optionsWindow,
                     [this, item] { optionsWindow->SetAfterDoneIndex(item->data().toInt()); });

  tray = new TrayView(mainWindow, dialogs, mainWindow);
  tray->SetOutputWindow(outputWindow);
  // Made before the batch events, whose sound callback reaches it through this.
  sound = std::make_unique<SoundPlayer>();
  tray->SetModel(&outputWindow->Model());
  batchEvents = std::make_unique<BatchEvents>(
      state, *batch, *outputWindow, *tray,
      BatchEvents::Services{mainWindow->Ini(), desktop, power,
                            [this] {
                              return CompletionChoices{optionsWindow->AfterDoneIndex(),
                                                       optionsWindow->SoundEnabled(),
                                                       optionsWindow->SoundFile()};
                            },
                            [this](const QString &f) { return sound->PlayAsync(f); }});
  batchEvents->SetNotifier(new FreedesktopNotifier(mainWindow)); // the main window owns it
  tray->SetBatchEvents(batchEvents.get());
  // Attached only after the notifier and the tray's link are set.
  batchEvents->Attach();
  QObject::connect(outputWindow, &OutputWindow::PauseCaptionChanged, tray,
                   &TrayView::SetPauseCaption);
  QObject::connect(outputWindow, &OutputWindow::ToTrayRequested, tray, &TrayView::MinimizeToTray);
  QObject::connect(outputWindow, &OutputWindow::RestoreRequested, tray, &TrayView::RestoreFromTray);
  // The main window learns when a batch starts and ends.
  QObject::connect(outputWindow, &OutputWindow::BatchActiveChanged, mainWindow,
                   &MainWindow::SetBatchRunning);
  // Any reset or single entry change rebuilds the marks for the whole list from the model.
  const auto showResults = [this] {
    mainWindow->sourceListView->SetResults(SourceResults(outputWindow->Model().Entries()));
  };
  QObject::connect(&outputWindow->Model(), &BatchModel::EntriesReset, mainWindow, showResults);
  QObject::connect(&outputWindow->Model(), &BatchModel::EntryChanged, mainWindow, showResults);

  // The watermark file reads and writes the output window's choices through these two callbacks.
  mainWindow->WatermarkFile().SetOutputChoiceAccess(
      [this] { return outputWindow->Choices(); },
      [this](const OutputChoiceState &choices) { outputWindow->SetChoiceState(choices); });
  mainWindow->SetBatchCommands([this] { RunCommand(); },
                               [this] { batchEvents->OpenDestination(); });
}

void AppWindows::WireUpdates(Dialogs &dialogs, Desktop &desktop) {
  const SetupIni &ini = mainWindow->Ini();
  // Copied out so the updater callback does not depend on the settings object later.
  const QString executablesFolder = ini.FolderPaths().Executables();
  // No key here: the update window reads it for each download, as the check does.
  UpdateWindowSetup setup{{}, {}, ini, std::nullopt, {}, {}, {}, {}, {}};
  setup.stagingRoot = ini.FolderPaths().userFolder + QStringLiteral("UpdateStaging");
  // Only the file name of the running program, without its folder.
  setup.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  setup.startUpdater = [executablesFolder](const QString &staging) {
    return StartUpdater(executablesFolder, staging);
  };
  setup.quitProgram = [] { QCoreApplication::quit(); };
  updatePrompts =
      std::make_unique<UpdatePromptsDialog>(dialogs, desktop, std::move(setup), mainWindow);
  updateService = new UpdateService(ini, *updatePrompts, mainWindow);
  // One command checks interactively; the other runs the day counter.
  mainWindow->SetUpdateCommands([this] { updateService->CheckForUpdate(CheckMode::Interactive); },
                                [this] { updateService->RunDayCounter(); });
  optionsWindow->SetCheckNow([this] { updateService->CheckForUpdate(CheckMode::Interactive); });
  QObject::connect(updateService, &UpdateService::BusyChanged, optionsWindow,
                   &OptionsWindow::SetCheckBusy);
}

// A running batch only reopens the output window; otherwise the checks must pass, the preview
// stops and the encoder's priority is set before the window opens.
void AppWindows::RunCommand() {
  // A batch that runs is shown again, never started twice.
  if (batch->Active()) {
    mainWindow->ShowModal(outputWindow);
    return;
  }
  const bool go = RunCommandChecks(*state_, [this](const QString &question) {
    return dialogs_->Tips(mainWindow, question, DialogButtons::OkCancel) == DialogButton::Ok;
  });
  if (!go) return;
  mainWindow->StopPreview();
  batch->Encoder().SetThreadPriority(optionsWindow->PriorityIndex());
  mainWindow->ShowModal(outputWindow);
}

// Arguments starting with '-' are skipped as options; others become absolute paths, e.g.
// "clip.mp4" run from /work becomes "/work/clip.mp4".
QStringList AppWindows::CommandLineFiles(const QStringList &arguments) {
  QStringList files;
  for (const QString &argument : arguments)
    if (!argument.startsWith(QLatin1Char('-'))) files << QFileInfo(argument).absoluteFilePath();
  return files;
}

AppWindows::~AppWindows() {
  // No news of the batch may reach a window being destroyed, and no task may outlive it.
  if (batchEvents) batchEvents->Detach();
  if (batch) {
    // The batch's callbacks are cleared before the encoder stops, so nothing it reports while
    // stopping reaches the windows.
    batch->OnQueueProgress = nullptr;
    batch->OnQueued = nullptr;
    batch->OnFileEnded = nullptr;
    batch->Encoder().Stop();
  }
  batchEvents.reset();
  // Reverse creation order; windows with a parent are left to their parent.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (*it != nullptr && (*it)->parent() == nullptr)
      delete *it; // children of the main window go with it
  // Deleted last, taking with it every window parented to it.
  delete mainWindow;
}

// The class name is recorded even when window is null; a real window is named, hidden and kept for
// deletion.
void AppWindows::Created(const char *className, QWidget *window) {
  order_ << QString::fromLatin1(className);
  if (window != nullptr) {
    window->setObjectName(QString::fromLatin1(className));
    window->hide();
    windows_.push_back(window);
  }
}

// exec blocks until the splash closes; it is then deleted and dropped from windows_ so the
// destructor cannot delete it again, and a second call does nothing.
void AppWindows::RunSplash() {
  if (splashWindow == nullptr) return;
  MainWindow::CenterOnScreen(splashWindow);
  splashWindow->exec();
  delete splashWindow;
  windows_.erase(std::remove(windows_.begin(), windows_.end(), splashWindow), windows_.end());
  splashWindow = nullptr;
}

} // namespace orv
