#pragma once

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/video_view.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "media/ff_player.h"
#include "sources/source_list_logic.h"
#include "ui/gauge.h"
#include "ui/settings_notice.h"

class QLabel;

namespace orv {

class Desktop;
class Dialogs;
class Power;
class TFFDecoder;
class SnapTipsWindow;
class SourceListView;
class SourceProbeWorker;
class PictureButton;
class WatermarkFileCommands;

// What the preview's sliders share: the last opened file's length and the drag in progress
// (one flag for both knobs).
struct PreviewState {
  int64_t VideoDuration = 0; // microseconds, from the player's last file-open event
  bool MouseIsDown = false;
  int LastMouseX = 0;           // screen x at the last drag step
  bool ResumeAfterDrag = false; // the seek drag paused playback
  int64_t SeekTarget = 0;       // microseconds, the last seek of a drag
};

// What the main window needs from outside; tests hand in fakes.
struct MainWindowServices {
  Dialogs &dialogs;
  Desktop &desktop;
  Power &power;
  // Empty when the media libraries are fit for use, else why not.
  std::function<QString()> checkLibraries;
  // How the probing worker probes a file; empty means ProbeSource. Tests hold a probe here to
  // catch an add in progress.
  SourceProbe probe = {};
};

// The main window: owner of the shared state, the source list and the preview, and the
// place every command starts from. Main thread only.
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  MainWindow(AppState &state, MainWindowServices services, QWidget *parent = nullptr);
  ~MainWindow() override;

  AppState &State() { return state_; }
  const SetupIni &Ini() const { return ini_; }
  // False when start-up found the media libraries unusable; the program then ends.
  bool LibrariesLoaded() const { return librariesLoaded_; }

  // Brings the window back from minimised or hidden and to the front.
  void ForceForeground();

  // The splash is centred on the screen; secondary windows are centred on their parent,
  // inside the screen, and shown modally.
  static void CenterOnScreen(QWidget *window);
  int ShowModal(QDialog *dialog);
  void SetAboutWindow(QDialog *about) { about_ = about; }
  void SetInfoWindow(QDialog *info) { info_ = info; }
  void SetTextEditor(QDialog *editor) { textEditor_ = editor; }
  void SetImageEditor(QDialog *editor) { imageEditor_ = editor; }
  void SetShapeEditor(QDialog *editor) { shapeEditor_ = editor; }
  // The effect window, opened by the effect button on the selected source.
  void SetEffectWindow(QDialog *effect) { effect_ = effect; }
  // The options window; the "After Done" menu follows its list from then on.
  void SetOptionsWindow(QDialog *options);
  // The batch commands: the run command and the output-folder button, set up by whoever
  // owns the encoder and the output window.
  void SetBatchCommands(std::function<void()> run, std::function<void()> openOutputFolder);
  // "Check Update", and what runs once at the first show (the update-day counter).
  void SetUpdateCommands(std::function<void()> checkUpdate, std::function<void()> firstShown);

  // File > "Open Watermark…" and "Save Watermark…"; whoever owns the output window connects
  // its choices.
  WatermarkFileCommands &WatermarkFile() { return *watermarkFile_; }

  // The decoder that probes sources for the list and the information window.
  TFFDecoder &FFDecoder() { return *decoder_; }

  // The preview: its player, the sliders' state, and what the player's frames are drawn
  // with. The factory is asked for a new hook at each opening of a file, so the hook draws
  // the watermark as it was at that moment.
  TFFPlayer &Player() { return *player_; }
  const PreviewState &Preview() const { return preview_; }
  void SetPlayerHookFactory(std::function<PlayerVideoHook()> factory);
  // Stops the preview; the next play opens the selected file afresh.
  void StopPreview();
  void SetSnapTipsWindow(SnapTipsWindow *tips) { snapTips_ = tips; }
  // The time snapshots are named after.
  void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  // The seek bar: knob lefts from kSeekLeft, kSeekPositions of them at the least size, one
  // more for every pixel the window grows wider. The volume knob: kVolumeSpan pixels from
  // the volume origin, which moves right with the window.
  static constexpr int kSeekLeft = 445, kSeekPositions = 370, kSeekTop = 357;
  static constexpr int kVolumeLeft = 772, kVolumeSpan = 40, kVolumeTop = 383;
  static constexpr int kVolumeStartFill = 45, kVolumeStart = 240;
  int SeekPositions() const { return kSeekPositions + grown_.width(); }
  int VolumeOrigin() const { return kVolumeLeft + grown_.width(); }

  // Files given to the program at start; added like dropped files once the window shows.
  void SetStartupFiles(const QStringList &files) { startupFiles_ = files; }
  // Files another start of the program was given: added as dropped files, once no modal
  // window is open.
  void AddHandedFiles(const QStringList &files);

  // Adds paths to the source list in order: they are probed on the probing worker's thread and
  // each record is listed and shown as it arrives; at the end the skipped files are reported
  // and the last record is selected. Returns at once; ignored while an add is in progress.
  void AddSourceFiles(const QStringList &paths, AddMode mode);
  // An add is in progress: Add, Remove, Clear, Run, the editors and the effect window are
  // refused meanwhile (they would change the list, or act on a selection that the end of the
  // add moves); files handed by another start wait for it. Closing the window cancels it.
  bool Adding() const;

  // While a batch runs the list's records are its sources: Remove and Clear are off.
  void SetBatchRunning(bool running);
  bool BatchRunning() const { return batchRunning_; }

  // The source list's commands: the handlers of their buttons and menu items.
  void onAddFilesClicked();
  void onAddFolderClicked();
  void onRemoveClicked();
  void onClearClicked();
  void onFileInformationClicked();
  void onAddTextClicked();
  void onAddImageClicked();
  void onOptionsClicked();
  void onEffectClicked();
  void onRunClicked();

  // The preview's controls.
  void onPlayClicked();
  void onPauseClicked();
  void onStopClicked();
  void onSoundClicked();
  void onMuteClicked();
  void onSnapshotClicked();
  void onSnapshotSelectFolderClicked();
  void onSnapshotOpenFolderClicked();
  void onSeekKnobMousePressed(QPoint globalPos);
  void onSeekKnobMouseMoved(QPoint globalPos);
  void onSeekKnobMouseReleased();
  void onVolumeKnobMousePressed(QPoint globalPos);
  void onVolumeKnobMouseMoved(QPoint globalPos);
  void onVolumeKnobMouseReleased();

  // Menus and their items, named by their captions ("File" > "Add Files" is addFilesAction).
  QMenu *fileMenu = nullptr, *editMenu = nullptr, *toolsMenu = nullptr, *helpMenu = nullptr;
  QMenu *afterDoneMenu = nullptr, *snapshotMenu = nullptr, *listMenu = nullptr;
  QAction *addFilesAction = nullptr, *addFolderAction = nullptr, *fileInformationAction = nullptr,
          *startWatermarkingAction = nullptr, *closeAction = nullptr;
  QAction *openWatermarkAction = nullptr, *saveWatermarkAction = nullptr;
  QAction *removeAction = nullptr, *clearAction = nullptr, *addTextAction = nullptr,
          *addImageAction = nullptr, *addShapeAction = nullptr;
  QAction *optionsAction = nullptr;
  QActionGroup *afterDoneGroup = nullptr;
  QAction *helpContentAction = nullptr, *supportAction = nullptr, *productInfoAction = nullptr,
          *checkUpdateAction = nullptr, *aboutAction = nullptr;
  QAction *snapshotJpegAction = nullptr, *snapshotBmpAction = nullptr,
          *snapshotSelectFolderAction = nullptr, *snapshotOpenFolderAction = nullptr;
  QAction *listPreviewAction = nullptr, *listConvertAction = nullptr, *listAddTextAction = nullptr,
          *listAddImageAction = nullptr, *listAddShapeAction = nullptr;

  // Image buttons.
  PictureButton *addButton = nullptr, *removeButton = nullptr, *clearButton = nullptr,
                *textButton = nullptr, *imageButton = nullptr, *shapeButton = nullptr,
                *effectButton = nullptr, *optionsButton = nullptr, *outputFolderButton = nullptr,
                *runButton = nullptr, *latestVersionButton = nullptr;
  PictureButton *playButton = nullptr, *pauseButton = nullptr, *stopButton = nullptr,
                *snapshotButton = nullptr, *snapshotMenuButton = nullptr, *soundButton = nullptr,
                *muteButton = nullptr;
  PictureButton *seekKnob = nullptr, *volumeKnob = nullptr;
  FillBar *seekFill = nullptr, *volumeFill = nullptr;
  SourceListView *sourceListView = nullptr; // the source list's paint box
  QWidget *listPanel = nullptr;             // the same widget
  VideoView *videoPanel = nullptr;          // the player's frames; hidden while stopped

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  SettingsNotice saveNotice_;
  // Places the controls for the client area's size; the described places at the least size.
  void PlaceControls();
  void BuildMenus();
  void BuildControls();
  PictureButton *MakeButton(int artwork, QRect place, const QString &tip);
  void onOutputFolderClicked();
  void onSnapshotMenuClicked();
  void onSourceSelectionClicked();
  void onHelpContentClicked();
  void onSupportClicked();
  void onProductInfoClicked();
  void onLatestVersionClicked();
  void onAboutClicked();
  void onSnapshotFormatClicked(bool jpeg);
  // What the controls offer once the list holds records: after adding, or after a click
  // that selected another row (which leaves some controls as they are).
  enum class ListChange { Added, Clicked };
  void ListNotEmptyState(ListChange change);
  void ListEmptiedState();
  void onListMenuRequested(QPoint globalPos);
  // The probing worker's results, in candidate order, and the end of its add.
  void onSourceProbed(const CandidateResult &result);
  void onAddFinished();
  // Ends an add in progress without its end: no boxes, no selection.
  void CancelAdd();
  // Commands whose windows are not part of this build stay disabled whatever the list holds.
  void DisableUnbuilt();
  // Opens an editor on the selected source, the main window hidden meanwhile.
  void OpenEditor(QDialog *editor);
  // The shape commands are offered only with "ShowShapes=1" in Setup.ini.
  void ShowShapeCommands();

  void onPlayerFileOpened(qint64 durationUs);
  void onPlayerStateChanged(PlayState state);
  void onPlayerPositionChanged(qint64 ptsUs);
  void onSpaceKeyPressed();
  void onSeekStepKeyPressed(int64_t stepUs);
  // Knob lefts in window coordinates; the fills follow.
  void PlaceSeekKnob(int left);
  void PlaceVolumeKnob(int left, int fillWidth);
  int VolumeFromKnob() const;
  // "SnapDIR" when it names a folder, else the default picture folder; ends in a separator.
  QString SnapshotFolder() const;
  QString DefaultSnapshotFolder() const;

  AppState &state_;
  MainWindowServices services_;
  SetupIni ini_;
  QDialog *about_ = nullptr;
  QDialog *info_ = nullptr;
  QDialog *textEditor_ = nullptr;
  QDialog *imageEditor_ = nullptr;
  QDialog *shapeEditor_ = nullptr;
  QDialog *effect_ = nullptr;
  QDialog *options_ = nullptr;
  std::function<void()> run_;
  std::function<void()> openOutputFolder_;
  std::function<void()> checkUpdate_;
  std::function<void()> firstShown_;
  std::unique_ptr<WatermarkFileCommands> watermarkFile_;
  std::unique_ptr<TFFDecoder> decoder_;
  std::unique_ptr<TFFPlayer> player_;
  std::function<PlayerVideoHook()> hookFactory_;
  SnapTipsWindow *snapTips_ = nullptr;
  std::function<QDateTime()> clock_;
  PreviewState preview_;
  int64_t lastPts_ = 0;
  QSize grown_{0, 0}; // how much the client area exceeds its least size
  QStringList startupFiles_;
  // The add in progress: its mode and what it has come to so far.
  std::unique_ptr<SourceProbeWorker> probeWorker_;
  AddMode addMode_ = AddMode::Files;
  AddOutcome addOutcome_;
  bool batchRunning_ = false;
  bool librariesLoaded_ = false;
  bool firstShow_ = true;
  QWidget *previewScreen_ = nullptr;
  QLabel *previewLogo_ = nullptr;
  QWidget *seekGroove_ = nullptr;
  QWidget *volumeGroove_ = nullptr;
};

} // namespace orv
