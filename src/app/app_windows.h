#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "batch/batch_model.h"
#include "core/app_state.h"
#include "platform/desktop.h"
#include "sources/source_list_view.h"
#include "ui/dialogs.h"

namespace orv {

class EditorState;
class ImageEditor;
class TextEditor;
class BatchEvents;
class BatchRunner;
class MainWindow;
class OutputWindow;
class TextStyleDialog;
class TrayView;
class OptionsWindow;
class AboutWindow;
class InfoWindow;
class SplashWindow;
class SnapTipsWindow;
class SoundPlayer;
class UpdatePrompts;
class UpdateService;

// What the source list shows of a batch: a mark and a tip for every source that ended; the
// tip is the output file (and what was lost, when damaged) or what went wrong.
QHash<QString, SourceResult> SourceResults(const QList<BatchEntry> &entries);

// Every window of the program, created hidden in the order the windows rely on: the main
// window first (the others find it in place), the splash near the end; the update window is
// made for each download. Destroyed in reverse order.
struct AppWindows {
  AppWindows(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power);
  ~AppWindows();

  MainWindow *mainWindow = nullptr;
  TextEditor *textEditor = nullptr;
  TextStyleDialog *textStyleDialog = nullptr;
  ImageEditor *imageEditor = nullptr;
  QDialog *gallery = nullptr;
  QDialog *shapeEditor = nullptr;
  OutputWindow *outputWindow = nullptr;
  InfoWindow *infoWindow = nullptr;
  QDialog *effectWindow = nullptr;
  OptionsWindow *optionsWindow = nullptr;
  AboutWindow *aboutWindow = nullptr;
  SplashWindow *splashWindow = nullptr;
  SnapTipsWindow *snapshotTipsWindow = nullptr;

  // What the main window owns besides its windows: the batch (its encoder, and the effects'
  // context that the preview and the effect window share with it), the editors' shared state,
  // the tray, the completion sound's player and the batch events.
  std::unique_ptr<BatchRunner> batch;
  std::unique_ptr<EditorState> editorState;
  TrayView *tray = nullptr;
  std::unique_ptr<SoundPlayer> sound;
  std::unique_ptr<BatchEvents> batchEvents;
  // The update check: "Check Update", Check Now and the day counter at the first show. The
  // update window is made for each download.
  std::unique_ptr<UpdatePrompts> updatePrompts;
  UpdateService *updateService = nullptr;

  // The program's arguments that name files, to be added to the list like dropped files.
  static QStringList CommandLineFiles(const QStringList &arguments);

  // Class names in creation order, for checks and diagnostics.
  QStringList CreationOrder() const { return order_; }

  // Shows the splash centred and modal, then lets it go.
  void RunSplash();

  // The run command: checks that something would change, then opens the output window.
  void RunCommand();

private:
  void Created(const char *className, QWidget *window);

  void WireBatch(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power);
  void WireUpdates(Dialogs &dialogs, Desktop &desktop);

  AppState *state_ = nullptr;
  Dialogs *dialogs_ = nullptr;
  QStringList order_;
  std::vector<QWidget *> windows_; // all but the main window, in creation order
};

} // namespace orv
