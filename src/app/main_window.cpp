/*
 * Runs the main window. It builds the menus and picture buttons over a painted backdrop and keeps
 * the source list in AppState, which it shares with SourceListView through CurrentSource and each
 * record's Selected flag. Files are added through a probing worker that reports record by record.
 * The preview plays through TFFPlayer, with seek and volume knobs that are moved by hand.
 * Snapshots are written without replacing any file. Other windows and commands are plugged in
 * later through setters such as SetOptionsWindow, SetBatchCommands, SetUpdateCommands and
 * SetPlayerHookFactory, and their controls stay disabled until then.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <utility>

#include "app/snap_tips_window.h"
#include "app/video_view.h"
#include "app/watermark_file_commands.h"
#include "core/layer_base.h"
#include "core/rounding.h"
#include "core/version.h"
#include "media/ff_decoder.h"
#include "platform/desktop.h"
#include "sources/source_list_view.h"
#include "sources/source_probe_worker.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"
#include "ui/window_place.h"

namespace orv {

namespace {

// The least and default client size; PlaceControls measures all growth from it.
const int kClientWidth = 837;
const int kClientHeight = 520;

// A plain picture behind the controls.
// A picture made for the widget's size, made again when the size changes.
class Backdrop : public QWidget {
public:
  // make_ is called lazily from paintEvent, never from the constructor.
  Backdrop(std::function<QImage(QSize)> make, QSize size, QWidget *parent)
      : QWidget(parent), make_(std::move(make)) {
    resize(size);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // The picture is remade only when the size changes; the first paint always builds it, since
    // the default picture is empty.
    if (picture_.size() != size()) picture_ = make_(size());
    QPainter p(this);
    p.drawImage(0, 0, picture_);
  }

private:
  std::function<QImage(QSize)> make_;
  QImage picture_;
};

// The saveGeometry bytes are stored under this key as Base64 text.
const QString kGeometryKey = QStringLiteral("MainWindowGeometry");

// The dialogs service takes the program's "Desc|patterns|..." notation; the list's filter is
// kept in Qt's form, with every pattern in both cases.
QString PipeFilter(const SourceFilter &filter) {
  // Each entry must read "Desc (patterns)" and end with ')'. For example, "Video (*.mp4 *.MP4)"
  // gives open = 5, left "Video", and mid(7, 11) = "*.mp4 *.MP4", which becomes
  // "Video|*.mp4;*.MP4".
  QStringList parts;
  for (const QString &entry : filter.filters) {
    const qsizetype open = entry.lastIndexOf(QStringLiteral(" ("));
    parts << entry.left(open)
          << entry.mid(open + 2, entry.size() - open - 3).split(QLatin1Char(' ')).join(';');
  }
  return parts.join(QLatin1Char('|'));
}

// The add messages break their lines with carriage returns; Qt's boxes want line feeds.
QString BoxText(QString text) {
  return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// "/x/Pics" becomes "/x/Pics/"; a folder already ending in '/' or the native separator is returned
// as it is.
QString WithSeparator(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())
             ? folder
             : folder + QLatin1Char('/');
}

// Writes the picture as stem + ext in folder without ever replacing a file or following a
// link: the name is created exclusively, and a taken one moves on to stem + " (2)" + ext,
// " (3)"... Returns the path written, empty when nothing could be written (a half-written file
// is removed).
QString WriteSnapshotFile(const QImage &picture, const QString &folder, const QString &stem,
                          const QString &ext, bool jpeg) {
  // Names 1 to 999 are tried; when all are taken, nothing is written and the result is empty.
  for (int n = 1; n < 1000; ++n) {
    // n = 1 adds no suffix, n = 2 adds " (2)", and so on.
    const QString path = folder + stem + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) + ext;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // Taken, by a file or by a link (a dangling one too): never written through.
      if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
      // Any other failure to open, such as a missing folder or no rights, gives up at once instead
      // of trying more names.
      return {};
    }
    // The format is chosen by name. Quality 100 is set only for JPEG.
    QImageWriter writer(&file, jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("bmp"));
    if (jpeg) writer.setQuality(100);
    const bool written = writer.write(picture);
    file.close();
    // Both the encoder and the file must report success, because close() flushes and a failed
    // flush shows only in error().
    if (written && file.error() == QFileDevice::NoError) return path;
    // The file being removed is the one this call created exclusively.
    file.remove();
    return {};
  }
  return {};
}

} // namespace

// Through the comma operator, ResolveFolders fills state.folders before ini_ is built from them.
MainWindow::MainWindow(AppState &state, MainWindowServices services, QWidget *parent)
    : QMainWindow(parent), state_(state), services_(std::move(services)),
      ini_((state.folders = ResolveFolders(), state.folders)),
      decoder_(std::make_unique<TFFDecoder>()), player_(std::make_unique<TFFPlayer>()),
      clock_([] { return QDateTime::currentDateTime(); }),
      probeWorker_(std::make_unique<SourceProbeWorker>(services_.probe)) {
  setWindowTitle(kAppTitle);
  setWindowIcon(Artwork::AppIcon());
  setAcceptDrops(true);
  state_.AppClosing = false;

  // Probed arrives once per candidate, and Finished once per add.
  connect(probeWorker_.get(), &SourceProbeWorker::Probed, this, &MainWindow::onSourceProbed);
  connect(probeWorker_.get(), &SourceProbeWorker::Finished, this, &MainWindow::onAddFinished);
  watermarkFile_ = std::make_unique<WatermarkFileCommands>(state_, services_.dialogs, this);
  // Replacing the watermark stops the preview first, so no frame is drawn with layers that are
  // being swapped.
  watermarkFile_->SetBeforeReplace([this] { StopPreview(); });
  BuildMenus();
  BuildControls();
  // This needs both the menus and the buttons, so it comes after both are built.
  ShowShapeCommands();

  // With no check installed, the libraries count as usable.
  const QString problem = services_.checkLibraries ? services_.checkLibraries() : QString();
  if (!problem.isEmpty()) {
    qWarning("Media libraries unusable: %s", qPrintable(problem));
    services_.dialogs.Tips(nullptr,
                           QStringLiteral("Can not find required files, please reinstall!"));
    // Returning here leaves the add commands disabled and librariesLoaded_ false; main then skips
    // the event loop.
    return;
  }
  librariesLoaded_ = true;
  for (QAction *a : {addFilesAction, addFolderAction}) a->setEnabled(true);
  addButton->setEnabled(true);

  // Starting values: no frame, and no selected source or layer.
  state_.EditorFrame = QImage();
  state_.CurrentSource = -1;
  state_.CurrentLayer = -1;
  state_.LastOutputFile.clear();
  firstShow_ = true;

  // The snapshot format saved in the settings checks one of the two menu entries.
  const bool jpeg = ini_.SnapIsJpeg();
  snapshotJpegAction->setChecked(jpeg);
  snapshotBmpAction->setChecked(!jpeg);
}

// The steps run in order: stop the producers, then the views, then free the shared data.
MainWindow::~MainWindow() {
  // The probing thread is joined before the list it would have added to goes.
  CancelAdd();
  // Resetting the worker joins its thread before the list goes away.
  probeWorker_.reset();
  // No event of the player may reach a half-destroyed window, and its view goes first.
  player_->disconnect(this);
  player_->Stop();
  // Child widgets are deleted by the QWidget base destructor, which runs after player_ is gone.
  // The view refers to *player_, so it is deleted here while the player still exists, and the
  // pointer is nulled so that nothing deletes it twice.
  delete videoPanel;
  videoPanel = nullptr;
  // Sources and layers go with the window that owns them.
  decoder_->CloseFile();
  state_.EditorFrame = QImage();
  state_.ReleaseSources();
  state_.ReleaseLayers();
}

void MainWindow::BuildMenus() {
  // Most commands start disabled; the list's state or the setters enable them later.
  auto disabled = [](QAction *a) {
    a->setEnabled(false);
    return a;
  };

  fileMenu = menuBar()->addMenu(QStringLiteral("File"));
  addFilesAction = disabled(fileMenu->addAction(QStringLiteral("Add Files")));
  addFolderAction = disabled(fileMenu->addAction(QStringLiteral("Add Folder")));
  fileInformationAction = disabled(fileMenu->addAction(QStringLiteral("File Information")));
  fileMenu->addSeparator();
  openWatermarkAction = fileMenu->addAction(QStringLiteral("Open Watermark…"));
  saveWatermarkAction = fileMenu->addAction(QStringLiteral("Save Watermark…"));
  connect(openWatermarkAction, &QAction::triggered, this,
          [this] { watermarkFile_->onOpenWatermarkClicked(); });
  connect(saveWatermarkAction, &QAction::triggered, this,
          [this] { watermarkFile_->onSaveWatermarkClicked(); });
  fileMenu->addSeparator();
  startWatermarkingAction = disabled(fileMenu->addAction(QStringLiteral("Start Watermarking")));
  fileMenu->addSeparator();
  closeAction = fileMenu->addAction(QStringLiteral("Close"));
  connect(closeAction, &QAction::triggered, this, &QWidget::close);

  editMenu = menuBar()->addMenu(QStringLiteral("Edit"));
  removeAction = disabled(editMenu->addAction(QStringLiteral("Remove")));
  clearAction = disabled(editMenu->addAction(QStringLiteral("Clear")));
  editMenu->addSeparator();
  addTextAction = disabled(editMenu->addAction(QStringLiteral("Add Text")));
  addImageAction = disabled(editMenu->addAction(QStringLiteral("Add Image")));
  addShapeAction = disabled(editMenu->addAction(QStringLiteral("Add Shape")));
  addShapeAction->setVisible(false); // offered only on request (ShowShapeCommands)

  toolsMenu = menuBar()->addMenu(QStringLiteral("Tools"));
  optionsAction = disabled(toolsMenu->addAction(QStringLiteral("Option")));
  afterDoneMenu = toolsMenu->addMenu(QStringLiteral("After Done"));
  afterDoneGroup = new QActionGroup(this);
  // Each entry's data holds its index 0–5, with index 2 checked by default. The group keeps one
  // entry checked, and all stay disabled until SetOptionsWindow provides an options window.
  const char *afterDone[] = {
      "No Actions",       "Exit",     "Open Destination Folder", "Exit and Open Destination Folder",
      "Restart Computer", "Shut Down"};
  for (int i = 0; i < 6; ++i) {
    QAction *a = afterDoneMenu->addAction(QString::fromLatin1(afterDone[i]));
    a->setCheckable(true);
    a->setData(i);
    a->setChecked(i == 2);
    a->setEnabled(false);
    afterDoneGroup->addAction(a);
  }

  helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
  helpContentAction = helpMenu->addAction(QStringLiteral("Help Content"));
  supportAction = helpMenu->addAction(QStringLiteral("Support"));
  productInfoAction = helpMenu->addAction(QStringLiteral("Product Info"));
  checkUpdateAction = disabled(helpMenu->addAction(QStringLiteral("Check Update")));
  checkUpdateAction->setData(99); // a check the user asked for reports its outcome
  helpMenu->addSeparator();
  aboutAction = helpMenu->addAction(QStringLiteral("About"));
  connect(helpContentAction, &QAction::triggered, this, &MainWindow::onHelpContentClicked);
  connect(supportAction, &QAction::triggered, this, &MainWindow::onSupportClicked);
  connect(productInfoAction, &QAction::triggered, this, &MainWindow::onProductInfoClicked);
  connect(aboutAction, &QAction::triggered, this, &MainWindow::onAboutClicked);
  // checkUpdate_ is tested at click time, since SetUpdateCommands installs it after construction.
  connect(checkUpdateAction, &QAction::triggered, this, [this] {
    if (checkUpdate_) checkUpdate_();
  });
  connect(addFilesAction, &QAction::triggered, this, &MainWindow::onAddFilesClicked);
  connect(addFolderAction, &QAction::triggered, this, &MainWindow::onAddFolderClicked);
  connect(fileInformationAction, &QAction::triggered, this, &MainWindow::onFileInformationClicked);
  connect(removeAction, &QAction::triggered, this, &MainWindow::onRemoveClicked);
  // The keys a file tool's user tries first; the menus show them.
  addFilesAction->setShortcut(QKeySequence::Open);
  removeAction->setShortcut(QKeySequence::Delete);
  helpContentAction->setShortcut(QKeySequence::HelpContents);
  connect(clearAction, &QAction::triggered, this, &MainWindow::onClearClicked);

  // The format entries are not in an action group: onSnapshotFormatClicked sets both checks by
  // hand.
  snapshotMenu = new QMenu(this);
  snapshotJpegAction = snapshotMenu->addAction(QStringLiteral("JPEG"));
  snapshotBmpAction = snapshotMenu->addAction(QStringLiteral("BMP"));
  snapshotJpegAction->setCheckable(true);
  snapshotBmpAction->setCheckable(true);
  snapshotMenu->addSeparator();
  snapshotSelectFolderAction = snapshotMenu->addAction(QStringLiteral("Select output folder"));
  snapshotOpenFolderAction = snapshotMenu->addAction(QStringLiteral("Open output folder"));
  connect(snapshotJpegAction, &QAction::triggered, this, [this] { onSnapshotFormatClicked(true); });
  connect(snapshotBmpAction, &QAction::triggered, this, [this] { onSnapshotFormatClicked(false); });
  connect(snapshotSelectFolderAction, &QAction::triggered, this,
          &MainWindow::onSnapshotSelectFolderClicked);
  connect(snapshotOpenFolderAction, &QAction::triggered, this,
          &MainWindow::onSnapshotOpenFolderClicked);

  // This is the list's context menu; onListMenuRequested copies each entry's state from its button
  // just before showing it.
  listMenu = new QMenu(this);
  listPreviewAction = disabled(listMenu->addAction(QStringLiteral("Preview")));
  listConvertAction = disabled(listMenu->addAction(QStringLiteral("Convert to...")));
  listAddTextAction = disabled(listMenu->addAction(QStringLiteral("Add Text")));
  listAddImageAction = disabled(listMenu->addAction(QStringLiteral("Add Image")));
  listAddShapeAction = disabled(listMenu->addAction(QStringLiteral("Add Shape")));
  listAddShapeAction->setVisible(false);
  for (QAction *a : {addTextAction, listAddTextAction})
    connect(a, &QAction::triggered, this, &MainWindow::onAddTextClicked);
  for (QAction *a : {addImageAction, listAddImageAction})
    connect(a, &QAction::triggered, this, &MainWindow::onAddImageClicked);
  for (QAction *a : {startWatermarkingAction, listConvertAction})
    connect(a, &QAction::triggered, this, &MainWindow::onRunClicked);
  connect(optionsAction, &QAction::triggered, this, &MainWindow::onOptionsClicked);
  connect(listPreviewAction, &QAction::triggered, this, &MainWindow::onPlayClicked);

  // The preview's keys: Space plays and pauses, the arrows step five seconds.
  connect(new QShortcut(Qt::Key_Space, this), &QShortcut::activated, this,
          &MainWindow::onSpaceKeyPressed);
  // The steps are in microseconds: 5000000 µs is 5 seconds.
  connect(new QShortcut(Qt::Key_Left, this), &QShortcut::activated, this,
          [this] { onSeekStepKeyPressed(-5000000); });
  connect(new QShortcut(Qt::Key_Right, this), &QShortcut::activated, this,
          [this] { onSeekStepKeyPressed(5000000); });
}

// The parent is the central widget, so this can only be called after setCentralWidget. The int is
// cast back to ArtworkButton.
PictureButton *MainWindow::MakeButton(int artwork, QRect place, const QString &tip) {
  auto *b = new PictureButton(centralWidget());
  b->SetPicture(Artwork::ButtonStrip(static_cast<ArtworkButton>(artwork), place.size()));
  b->move(place.topLeft());
  b->setToolTip(tip);
  return b;
}

void MainWindow::BuildControls() {
  // The client backdrop is the central widget and paints the background at any size.
  auto *client = new Backdrop(Artwork::Background, QSize(kClientWidth, kClientHeight), this);
  client->setMinimumSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  const auto key = [](ArtworkButton b) { return static_cast<int>(b); };
  // Command row along the top.
  addButton = MakeButton(key(ArtworkButton::Add), {8, 6, 36, 36}, "Add Files");
  removeButton = MakeButton(key(ArtworkButton::Delete), {48, 6, 36, 36}, "Remove");
  clearButton = MakeButton(key(ArtworkButton::Clear), {88, 6, 36, 36}, "Clear");
  textButton = MakeButton(key(ArtworkButton::Text), {146, 6, 36, 36}, "Add Text");
  imageButton = MakeButton(key(ArtworkButton::Image), {186, 6, 36, 36}, "Add Image");
  shapeButton = MakeButton(key(ArtworkButton::Shape), {226, 6, 36, 36}, "Add Shape");
  // The effect button shares the shape button's place; ShowShapeCommands moves it when shapes are
  // shown.
  effectButton = MakeButton(key(ArtworkButton::Effect), {226, 6, 36, 36}, "Effect");
  optionsButton = MakeButton(key(ArtworkButton::Options), {284, 6, 36, 36}, "Option");
  outputFolderButton =
      MakeButton(key(ArtworkButton::OutputFolder), {324, 6, 36, 36}, "Open Output Folder");
  latestVersionButton =
      MakeButton(key(ArtworkButton::LatestVersion), {793, 6, 36, 36}, "Latest Version");
  shapeButton->hide(); // shown only on request (ShowShapeCommands)

  // The source list (left) and the preview (right).
  sourceListView = new SourceListView(state_, client);
  sourceListView->move(1, 47);
  listPanel = sourceListView;
  connect(sourceListView, &SourceListView::SelectionClicked, this,
          &MainWindow::onSourceSelectionClicked);
  connect(sourceListView, &SourceListView::InfoRequested, this,
          &MainWindow::onFileInformationClicked);
  connect(sourceListView, &SourceListView::MenuRequested, this, &MainWindow::onListMenuRequested);

  // The logo panel shows while nothing plays. The video view covers the same rectangle and is
  // shown only in the Play and Resume states.
  previewScreen_ = new Backdrop(Artwork::Panel, QSize(400, 300), client);
  previewScreen_->setGeometry(436, 47, 400, 300);
  previewLogo_ = new QLabel(previewScreen_);
  previewLogo_->setTextFormat(Qt::PlainText);
  previewLogo_->setPixmap(QPixmap::fromImage(Artwork::AppIconImage(96)));
  previewLogo_->setAlignment(Qt::AlignCenter);
  previewLogo_->setGeometry(0, 0, 400, 300);
  videoPanel = new VideoView(*player_, client);
  videoPanel->setGeometry(436, 47, 400, 300);
  videoPanel->hide();

  seekGroove_ = new Backdrop(Artwork::SliderGroove, QSize(382, 14), client);
  seekGroove_->setGeometry(446, 357, 382, 14);
  seekFill = new FillBar(client);
  seekKnob = new PictureButton(client);
  seekKnob->SetPicture(Artwork::KnobStrip(QSize(13, 14)));
  seekKnob->setToolTip(QStringLiteral("Seek"));

  // Play and pause share one place, and so do sound and mute; the state handlers keep exactly one
  // of each pair visible.
  playButton = MakeButton(key(ArtworkButton::Play), {448, 377, 25, 25}, "Play");
  pauseButton = MakeButton(key(ArtworkButton::Pause), {448, 377, 25, 25}, "Pause");
  stopButton = MakeButton(key(ArtworkButton::Stop), {481, 377, 25, 25}, "Stop");
  snapshotButton = MakeButton(key(ArtworkButton::Snapshot), {524, 377, 25, 25}, "Snapshot");
  snapshotMenuButton = MakeButton(key(ArtworkButton::SnapshotMenu), {550, 377, 13, 25}, "Snapshot");
  soundButton = MakeButton(key(ArtworkButton::Sound), {742, 377, 25, 25}, "Mute");
  muteButton = MakeButton(key(ArtworkButton::Mute), {742, 377, 25, 25}, "Sound");
  pauseButton->hide();
  muteButton->hide();
  volumeGroove_ = new Backdrop(Artwork::SliderGroove, QSize(50, 10), client);
  volumeGroove_->setGeometry(772, 384, 50, 10);
  volumeFill = new FillBar(client);
  volumeKnob = new PictureButton(client);
  volumeKnob->SetPicture(Artwork::KnobStrip(QSize(10, 10)));
  volumeKnob->setToolTip(QStringLiteral("Volume"));
  // The seek knob starts at the track's left end, and the volume knob starts at the right end with
  // the starting fill.
  PlaceSeekKnob(kSeekLeft);
  PlaceVolumeKnob(kVolumeLeft + kVolumeSpan, kVolumeStartFill);

  runButton = MakeButton(key(ArtworkButton::Run), {676, 430, 150, 80}, "Start Watermarking");

  connect(latestVersionButton, &PictureButton::Clicked, this, &MainWindow::onLatestVersionClicked);
  connect(addButton, &PictureButton::Clicked, this, &MainWindow::onAddFilesClicked);
  connect(removeButton, &PictureButton::Clicked, this, &MainWindow::onRemoveClicked);
  connect(clearButton, &PictureButton::Clicked, this, &MainWindow::onClearClicked);
  connect(textButton, &PictureButton::Clicked, this, &MainWindow::onAddTextClicked);
  connect(imageButton, &PictureButton::Clicked, this, &MainWindow::onAddImageClicked);
  connect(runButton, &PictureButton::Clicked, this, &MainWindow::onRunClicked);
  connect(optionsButton, &PictureButton::Clicked, this, &MainWindow::onOptionsClicked);
  connect(effectButton, &PictureButton::Clicked, this, &MainWindow::onEffectClicked);
  connect(outputFolderButton, &PictureButton::Clicked, this, &MainWindow::onOutputFolderClicked);
  connect(snapshotMenuButton, &PictureButton::Clicked, this, &MainWindow::onSnapshotMenuClicked);
  connect(playButton, &PictureButton::Clicked, this, &MainWindow::onPlayClicked);
  connect(pauseButton, &PictureButton::Clicked, this, &MainWindow::onPauseClicked);
  connect(stopButton, &PictureButton::Clicked, this, &MainWindow::onStopClicked);
  connect(snapshotButton, &PictureButton::Clicked, this, &MainWindow::onSnapshotClicked);
  connect(soundButton, &PictureButton::Clicked, this, &MainWindow::onSoundClicked);
  connect(muteButton, &PictureButton::Clicked, this, &MainWindow::onMuteClicked);
  connect(seekKnob, &PictureButton::MousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onSeekKnobMousePressed(global);
          });
  connect(seekKnob, &PictureButton::MouseMoved, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onSeekKnobMouseMoved(global);
          });
  connect(seekKnob, &PictureButton::MouseReleased, this, &MainWindow::onSeekKnobMouseReleased);
  connect(volumeKnob, &PictureButton::MousePressed, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onVolumeKnobMousePressed(global);
          });
  connect(volumeKnob, &PictureButton::MouseMoved, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onVolumeKnobMouseMoved(global);
          });
  connect(volumeKnob, &PictureButton::MouseReleased, this, &MainWindow::onVolumeKnobMouseReleased);

  connect(player_.get(), &TFFPlayer::FileOpened, this,
          [this](qint64 durationUs, QSize) { onPlayerFileOpened(durationUs); });
  connect(player_.get(), &TFFPlayer::StateChanged, this, &MainWindow::onPlayerStateChanged);
  connect(player_.get(), &TFFPlayer::PositionChanged, this, &MainWindow::onPlayerPositionChanged);

  // Enabled as the list and the player's state allow.
  for (PictureButton *b :
       {addButton, removeButton, clearButton, textButton, imageButton, shapeButton, effectButton,
        optionsButton, outputFolderButton, playButton, stopButton, snapshotButton, runButton})
    b->setEnabled(false);

  // Sized now, so that the platform window is made at its final size: without a window
  // manager a later resize of the mapped window is not applied everywhere. The described
  // size is the least and the default one.
  layout()->activate();
  resize(minimumSize());
  // The filter catches the client's resizes so that PlaceControls can move everything.
  client->installEventFilter(this);
}

// Controls are moved, not laid out. For example, a client of 937×620 gives dx = dy = 100: the
// preview becomes 500×400 and the run button moves to (776, 530).
void MainWindow::PlaceControls() {
  // The list takes the extra height, the preview the extra width (and the height beside the
  // list); the player's row and the run button keep their places from the right and bottom.
  const QSize grown = centralWidget()->size() - QSize(kClientWidth, kClientHeight);
  const int dx = std::max(0, grown.width()), dy = std::max(0, grown.height());
  // The knobs keep their places on their tracks: the seek knob its share of the file, the
  // volume knob its distance from the volume origin.
  const int oldPositions = SeekPositions();
  const int seekAt = seekKnob->x() - kSeekLeft;
  const int volumeAt = volumeKnob->x() - VolumeOrigin(), volumeFillWidth = volumeFill->width();
  grown_ = QSize(dx, dy);
  latestVersionButton->move(793 + dx, 6);
  sourceListView->resize(SourceListView::kWidthPx, SourceListView::kHeightPx + dy);
  previewScreen_->setGeometry(436, 47, 400 + dx, 300 + dy);
  previewLogo_->setGeometry(0, 0, 400 + dx, 300 + dy);
  videoPanel->setGeometry(436, 47, 400 + dx, 300 + dy);
  seekGroove_->setGeometry(446, 357 + dy, 382 + dx, 14);
  for (PictureButton *b : {playButton, pauseButton}) b->move(448, 377 + dy);
  stopButton->move(481, 377 + dy);
  snapshotButton->move(524, 377 + dy);
  snapshotMenuButton->move(550, 377 + dy);
  for (PictureButton *b : {soundButton, muteButton}) b->move(742 + dx, 377 + dy);
  volumeGroove_->setGeometry(772 + dx, 384 + dy, 50, 10);
  runButton->move(676 + dx, 430 + dy);
  // The knob keeps its share of the track. For example, 100 of 300 positions becomes 150 of 450.
  // The product is taken in 64 bits before the division.
  PlaceSeekKnob(kSeekLeft + static_cast<int>(int64_t{seekAt} * SeekPositions() / oldPositions));
  // The volume knob keeps its distance from the origin and its fill width.
  PlaceVolumeKnob(VolumeOrigin() + volumeAt, volumeFillWidth);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  // Only the central widget's resizes move the controls; every event still goes on to the base
  // filter.
  if (watched == centralWidget() && event->type() == QEvent::Resize) PlaceControls();
  return QMainWindow::eventFilter(watched, event);
}

// The window's frame is centred on the primary screen; with no screen, the window stays where it
// is.
void MainWindow::CenterOnScreen(QWidget *window) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + area.width() / 2 - size.width() / 2,
               area.y() + area.height() / 2 - size.height() / 2);
}

// The dialog is sized and centred on this window, then shown modally. exec() blocks in a nested
// event loop and returns the dialog's result.
int MainWindow::ShowModal(QDialog *dialog) {
  dialog->adjustSize();
  CenterOnParent(dialog);
  return dialog->exec();
}

// This is the single instance's answer to a second start: un-minimise, show again if hidden, then
// raise and activate.
void MainWindow::ForceForeground() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  if (isHidden()) show();
  raise();
  activateWindow();
}

void MainWindow::showEvent(QShowEvent *event) {
  // The size and place of the last run, else the default size in the middle of the screen;
  // later shows (back from the tray, after an editor) keep where the user left it.
  if (firstShow_ &&
      (!librariesLoaded_ || !restoreGeometry(QByteArray::fromBase64(
                                ini_.ReadString(kGeometryKey, QString()).toLatin1()))))
    CenterOnScreen(this);
  QMainWindow::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    // The day counter may start an automatic check; it answers later, never holding the show.
    if (firstShown_) firstShown_();
    if (!startupFiles_.isEmpty())
      QTimer::singleShot(0, this, [this] {
        // The exchange empties startupFiles_, so the add runs once. The zero timer starts it only
        // after the show is complete.
        const QStringList files = std::exchange(startupFiles_, {});
        AddSourceFiles(files, AddMode::Files);
      });
  }
}

// Geometry is saved only after a full start. AppClosing makes adds, handed files and editors
// refuse from now on.
void MainWindow::closeEvent(QCloseEvent *event) {
  if (librariesLoaded_)
    ini_.WriteString(kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
  state_.AppClosing = true;
  CancelAdd();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
  // Only drags that carry URLs are accepted; dropEvent then keeps only local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
  QStringList paths, watermarks;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      (WatermarkFileCommands::IsWatermarkFile(url.toLocalFile()) ? watermarks : paths)
          << url.toLocalFile();
  event->acceptProposedAction();
  // The drag source waits for the drop to return; the files are added after it. A watermark
  // file opens as the watermark (the first one, when several come), unless a batch runs.
  if (!watermarks.isEmpty() && !batchRunning_)
    QTimer::singleShot(0, this, [this, file = watermarks.first()] { watermarkFile_->Open(file); });
  if (!paths.isEmpty())
    QTimer::singleShot(0, this, [this, paths] { AddSourceFiles(paths, AddMode::Files); });
}

// Files handed on by another start wait here until the window is free.
void MainWindow::AddHandedFiles(const QStringList &files) {
  if (files.isEmpty() || state_.AppClosing) return;
  // An editor or the batch may hold the screen, or an add be in progress; the files wait.
  if (QApplication::activeModalWidget() != nullptr || !isVisible() || Adding()) {
    // The files are captured by value and tried again every 500 ms; the retries stop once the
    // program is closing.
    QTimer::singleShot(500, this, [this, files] { AddHandedFiles(files); });
    return;
  }
  AddSourceFiles(files, AddMode::Files);
}

void MainWindow::wheelEvent(QWheelEvent *event) {
  // A wheel anywhere on the window scrolls the list.
  sourceListView->WheelStep(event->angleDelta().y());
  QMainWindow::wheelEvent(event);
}

void MainWindow::onAddFilesClicked() {
  // A picker whose answer would be refused is not opened.
  if (Adding()) return;
  const SourceFilter filter = SourceOpenFilter();
  FileRequest request;
  request.filter = PipeFilter(filter);
  // The filter index given to the dialog is one higher than the filter's selectedIndex.
  request.filterIndex = filter.selectedIndex + 1;
  const QStringList files = services_.dialogs.OpenFiles(this, request, FileSelection::Multiple);
  if (!files.isEmpty()) AddSourceFiles(files, AddMode::Files);
}

void MainWindow::onAddFolderClicked() {
  if (Adding()) return;
  const QString folder =
      services_.dialogs.ChooseFolder(this, QStringLiteral("Please Select Folder..."), QString());
  if (folder.isEmpty()) return;
  // The folder is scanned into a file list; in Folder mode, each rejected file beeps.
  AddSourceFiles(ScanSourceFolder(folder), AddMode::Folder);
}

bool MainWindow::Adding() const {
  return probeWorker_->Busy();
}

// Only one add runs at a time. The names already listed are handed to the worker with the new
// paths.
void MainWindow::AddSourceFiles(const QStringList &paths, AddMode mode) {
  if (Adding() || state_.AppClosing) return;
  QStringList listed;
  for (const SourceRecord *item : state_.SourceList) listed << item->FileName;
  addMode_ = mode;
  addOutcome_ = AddOutcome();
  // The wait cursor is restored exactly once, by onAddFinished or by CancelAdd.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  probeWorker_->Start(paths, mode, listed);
}

void MainWindow::onSourceProbed(const CandidateResult &result) {
  if (result.kind == CandidateResult::Kind::Rejected && addMode_ == AddMode::Folder)
    QApplication::beep();
  // Each record shows as soon as it arrives.
  if (TakeCandidate(state_.SourceList, result, addOutcome_)) sourceListView->Repaint();
}

void MainWindow::onAddFinished() {
  QApplication::restoreOverrideCursor();
  // The exchange hands over the outcome and leaves a fresh one for the next add.
  const AddOutcome outcome = std::exchange(addOutcome_, AddOutcome());
  if (outcome.unrecognised.Count() > 0)
    services_.dialogs.Tips(this, BoxText(UnrecognisedMessage(outcome.unrecognised)));
  if (outcome.duplicates.Count() > 0)
    services_.dialogs.Tips(this, BoxText(DuplicateMessage(outcome.duplicates)));

  // Every add ends with the last record selected and current, even when nothing new was added. For
  // example, 3 records give CurrentSource = 2.
  for (SourceRecord *item : state_.SourceList) item->Selected = 0;
  if (!state_.SourceList.isEmpty()) {
    state_.SourceList.last()->Selected = 1;
    state_.CurrentSource = static_cast<int>(state_.SourceList.size()) - 1;
    sourceListView->Repaint();
    ListNotEmptyState(ListChange::Added);
  }
}

void MainWindow::CancelAdd() {
  // This does nothing when no add is running. Otherwise it cancels the worker, restores the cursor
  // and drops the partial outcome.
  if (!Adding()) return;
  probeWorker_->Cancel();
  QApplication::restoreOverrideCursor();
  addOutcome_ = AddOutcome();
}

void MainWindow::onRemoveClicked() {
  // An add in progress keeps the list to itself until its end selects the last record.
  if (Adding() || batchRunning_ || state_.CurrentSource == -1) return;
  // The record is taken out of the list and deleted.
  delete state_.SourceList.takeAt(state_.CurrentSource);
  if (!state_.SourceList.isEmpty()) {
    // Removing the last record moves the selection back by one. For example, with 3 records,
    // removing index 2 makes index 1 current.
    if (state_.CurrentSource >= state_.SourceList.size()) --state_.CurrentSource;
    state_.SourceList[state_.CurrentSource]->Selected = 1;
    sourceListView->Repaint();
    StopPreview();
  } else {
    state_.CurrentSource = -1;
    sourceListView->Repaint();
    ListEmptiedState();
  }
}

void MainWindow::onClearClicked() {
  if (Adding() || batchRunning_) return;
  state_.ReleaseSources();
  state_.CurrentSource = -1;
  sourceListView->Repaint();
  ListEmptiedState();
}

// Remove and Clear are offered only while no batch runs and the list has records.
void MainWindow::SetBatchRunning(bool running) {
  batchRunning_ = running;
  const bool offered = !running && !state_.SourceList.isEmpty();
  for (QAction *a : {removeAction, clearAction}) a->setEnabled(offered);
  for (PictureButton *b : {removeButton, clearButton}) b->setEnabled(offered);
}

void MainWindow::onFileInformationClicked() {
  // The info window is optional; without it, or without a selection, nothing opens.
  if (state_.CurrentSource == -1 || info_ == nullptr) return;
  ShowModal(info_);
}

void MainWindow::onSourceSelectionClicked() {
  ListNotEmptyState(ListChange::Clicked);
}

void MainWindow::onOutputFolderClicked() {
  if (openOutputFolder_) openOutputFolder_();
}

void MainWindow::onSnapshotMenuClicked() {
  snapshotMenu->popup(snapshotMenuButton->mapToGlobal(QPoint(0, 28)));
}

// An Added change also enables the commands that need a list. A Clicked change only resets the
// preview controls for the newly selected record.
void MainWindow::ListNotEmptyState(ListChange change) {
  const bool added = change == ListChange::Added;
  removeButton->setEnabled(!batchRunning_);
  removeAction->setEnabled(!batchRunning_);
  if (added) {
    fileInformationAction->setEnabled(true);
    clearButton->setEnabled(!batchRunning_);
    clearAction->setEnabled(!batchRunning_);
    runButton->setEnabled(true);
    startWatermarkingAction->setEnabled(true);
    addShapeAction->setEnabled(true);
  }
  playButton->setEnabled(true);
  playButton->show();
  pauseButton->hide();
  stopButton->setEnabled(false);
  if (!added) videoPanel->hide();
  effectButton->setEnabled(true);
  for (PictureButton *b : {textButton, imageButton, shapeButton}) b->setEnabled(true);
  addTextAction->setEnabled(true);
  addImageAction->setEnabled(true);
  StopPreview();
  // This runs last, so it overrides the effect button that was enabled above.
  DisableUnbuilt();
}

void MainWindow::ListEmptiedState() {
  for (QAction *a : {removeAction, fileInformationAction, clearAction, startWatermarkingAction,
                     addTextAction, addImageAction, addShapeAction})
    a->setEnabled(false);
  for (PictureButton *b : {removeButton, clearButton, runButton, playButton, stopButton,
                           effectButton, textButton, imageButton, shapeButton})
    b->setEnabled(false);
  playButton->show();
  pauseButton->hide();
  videoPanel->hide();
  StopPreview();
  DisableUnbuilt();
}

void MainWindow::onListMenuRequested(QPoint globalPos) {
  // The list menu mirrors its buttons' state at the moment it pops up: Preview is offered whenever
  // the play button is visible.
  listPreviewAction->setEnabled(!playButton->isHidden());
  listAddTextAction->setEnabled(textButton->isEnabled());
  listAddImageAction->setEnabled(imageButton->isEnabled());
  listAddShapeAction->setEnabled(shapeButton->isEnabled());
  listConvertAction->setEnabled(runButton->isEnabled());
  DisableUnbuilt();
  listMenu->popup(globalPos);
}

void MainWindow::DisableUnbuilt() {
  // The effect button is enabled only when an effect window is installed and the list has records.
  effectButton->setEnabled(effect_ != nullptr && !state_.SourceList.isEmpty());
}

void MainWindow::SetOptionsWindow(QDialog *options) {
  // Options and every After Done entry are enabled only when an options window exists.
  options_ = options;
  optionsAction->setEnabled(options_ != nullptr);
  optionsButton->setEnabled(options_ != nullptr);
  for (QAction *a : afterDoneGroup->actions()) a->setEnabled(options_ != nullptr);
}

void MainWindow::SetBatchCommands(std::function<void()> run,
                                  std::function<void()> openOutputFolder) {
  run_ = std::move(run);
  openOutputFolder_ = std::move(openOutputFolder);
  // Run is called through run_ from onRunClicked; the output-folder button follows whether a
  // folder command was given.
  outputFolderButton->setEnabled(openOutputFolder_ != nullptr);
}

void MainWindow::SetUpdateCommands(std::function<void()> checkUpdate,
                                   std::function<void()> firstShown) {
  checkUpdate_ = std::move(checkUpdate);
  firstShown_ = std::move(firstShown);
  // firstShown_ runs once, from the first showEvent.
  checkUpdateAction->setEnabled(checkUpdate_ != nullptr);
}

void MainWindow::onAddTextClicked() {
  OpenEditor(textEditor_);
}

void MainWindow::onAddImageClicked() {
  OpenEditor(imageEditor_);
}

void MainWindow::ShowShapeCommands() {
  // Shapes are offered only when the ShowShapes setting is true; it defaults to false.
  if (!ini_.ReadBool(QStringLiteral("ShowShapes"), false)) return;
  for (QAction *a : {addShapeAction, listAddShapeAction}) {
    a->setVisible(true);
    connect(a, &QAction::triggered, this, [this] { OpenEditor(shapeEditor_); });
  }
  shapeButton->show();
  connect(shapeButton, &PictureButton::Clicked, this, [this] { OpenEditor(shapeEditor_); });
  // The shape button takes the effect button's place; the buttons after it make room.
  for (PictureButton *b : {effectButton, optionsButton, outputFolderButton})
    b->move(b->x() + 40, b->y());
}

void MainWindow::OpenEditor(QDialog *editor) {
  // This refuses while closing, while adding, with no selection, or when the editor is not
  // installed.
  if (state_.AppClosing || editor == nullptr || state_.CurrentSource == -1 || Adding()) return;
  // The editor's hooks and windows change the layers: nothing may be drawing them meanwhile.
  StopPreview();
  // The main window is hidden while the modal editor is open and shown again once exec() returns.
  hide();
  ShowModal(editor);
  show();
}

void MainWindow::onEffectClicked() {
  if (effect_ == nullptr || state_.CurrentSource == -1 || Adding()) return;
  // The preview draws with the effects of its opening: the next play takes the new ones.
  StopPreview();
  ShowModal(effect_);
}

void MainWindow::onOptionsClicked() {
  if (options_ != nullptr) ShowModal(options_);
}

void MainWindow::onRunClicked() {
  if (run_ && !Adding()) run_();
}

void MainWindow::onHelpContentClicked() {
  // This relies on programFolder ending with a separator, since the path is joined with a plain +.
  services_.desktop.OpenUrl(QUrl::fromLocalFile(state_.folders.programFolder + "help/index.html"));
}

void MainWindow::onSupportClicked() {
  services_.desktop.OpenUrl(QUrl(QStringLiteral("mailto:") + ini_.SupportMail()));
}

void MainWindow::onProductInfoClicked() {
  services_.desktop.OpenUrl(QUrl(ini_.HomePage()));
}

void MainWindow::onLatestVersionClicked() {
  services_.desktop.OpenUrl(QUrl(ini_.LatestVersionPage()));
}

void MainWindow::onAboutClicked() {
  if (about_ != nullptr) ShowModal(about_);
}

void MainWindow::onSnapshotFormatClicked(bool jpeg) {
  snapshotJpegAction->setChecked(jpeg);
  snapshotBmpAction->setChecked(!jpeg);
  QString error;
  // The choice is stored under "Snap" as "JPEG" or "BMP", and saveNotice_ is told the outcome and
  // any error.
  const bool saved =
      ini_.WriteString("Snap", jpeg ? QStringLiteral("JPEG") : QStringLiteral("BMP"), &error);
  saveNotice_.After(saved, error, services_.dialogs, this);
}

// ---- preview ----

void MainWindow::SetPlayerHookFactory(std::function<PlayerVideoHook()> factory) {
  // The factory is called again at every opening of a file, not once.
  hookFactory_ = std::move(factory);
}

void MainWindow::StopPreview() {
  player_->Stop();
}

void MainWindow::onPlayClicked() {
  if (state_.CurrentSource < 0 || state_.CurrentSource >= state_.SourceList.size()) return;
  const QString file = state_.SourceList[state_.CurrentSource]->FileName;
  // The same file with a stream still open resumes. Anything else stops the player, takes a fresh
  // hook and opens the file from its start.
  if (player_->FileName() == file &&
      (player_->VideoStreamIndex() != -1 || player_->AudioStreamIndex() != -1)) {
    player_->Resume();
  } else {
    player_->Stop();
    // The view keeps the player's screen size at its own, so frames come scaled to fit it.
    // Each opening draws with the watermark as it is now.
    player_->SetVideoHook(hookFactory_ ? hookFactory_() : PlayerVideoHook());
    player_->Open(file);
  }
  // The knob's volume is applied on every play, resumes included.
  player_->SetAudioVolume(VolumeFromKnob());
}

void MainWindow::onPauseClicked() {
  player_->Pause();
}

void MainWindow::onStopClicked() {
  player_->Stop();
}

void MainWindow::onSpaceKeyPressed() {
  // Space pauses while the pause button shows; otherwise it plays, but only if play is enabled.
  if (!pauseButton->isHidden())
    onPauseClicked();
  else if (playButton->isEnabled())
    onPlayClicked();
}

void MainWindow::onSeekStepKeyPressed(int64_t stepUs) {
  if (player_->VideoStreamIndex() == -1 && player_->AudioStreamIndex() == -1) return;
  // Steps are taken from the last position and clamped to 0 and, when known, the duration. For
  // example, at 3 s, a step of −5 s goes to 0.
  int64_t target = std::max<int64_t>(0, lastPts_ + stepUs);
  if (preview_.VideoDuration > 0) target = std::min(target, preview_.VideoDuration);
  player_->Seek(target);
}

void MainWindow::onPlayerFileOpened(qint64 durationUs) {
  preview_.VideoDuration = durationUs;
}

void MainWindow::onPlayerStateChanged(PlayState state) {
  switch (state) {
  case PlayState::Play:
  case PlayState::Resume:
    pauseButton->show();
    playButton->hide();
    stopButton->setEnabled(true);
    videoPanel->show();
    snapshotButton->setEnabled(true);
    break;
  case PlayState::Pause:
  case PlayState::Step:
    pauseButton->hide();
    playButton->show();
    break;
  case PlayState::Stop:
    videoPanel->hide();
    // A stop that emptied the list leaves nothing to play.
    playButton->setEnabled(state_.CurrentSource != -1);
    playButton->show();
    pauseButton->hide();
    stopButton->setEnabled(false);
    snapshotButton->setEnabled(false);
    // After a stop, position and knob go back to the start.
    lastPts_ = 0;
    PlaceSeekKnob(kSeekLeft);
    break;
  case PlayState::End:
    break;
  }
}

void MainWindow::onPlayerPositionChanged(qint64 ptsUs) {
  // During a drag, positions from the player are ignored so that they do not fight the user's
  // knob.
  if (preview_.MouseIsDown) return;
  lastPts_ = ptsUs;
  if (preview_.VideoDuration <= 0) {
    PlaceSeekKnob(kSeekLeft);
    return;
  }
  // For example, duration 10 s, position 2.5 s and 300 positions give 75.
  const int64_t at = int64_t{SeekPositions()} * ptsUs / preview_.VideoDuration;
  // A picture stamped past the file's stated length keeps the knob on its track.
  PlaceSeekKnob(kSeekLeft + static_cast<int>(std::clamp<int64_t>(at, 0, SeekPositions())));
}

void MainWindow::PlaceSeekKnob(int left) {
  const int top = kSeekTop + grown_.height();
  seekKnob->move(left, top);
  // The fill runs from one pixel past the track's start to the knob, and its width never goes
  // below 0.
  seekFill->setGeometry(kSeekLeft + 1, top, std::max(0, left - kSeekLeft - 1), 14);
}

void MainWindow::PlaceVolumeKnob(int left, int fillWidth) {
  const int top = kVolumeTop + grown_.height();
  volumeKnob->move(left, top);
  volumeFill->setGeometry(VolumeOrigin(), top + 1, std::max(0, fillWidth), 10);
}

int MainWindow::VolumeFromKnob() const {
  // Each pixel of knob offset is worth 6 volume units; for example, 10 px gives 60.
  return (volumeKnob->x() - VolumeOrigin()) * 6;
}

void MainWindow::onSeekKnobMousePressed(QPoint globalPos) {
  // A file that does not say how long it is has nowhere to seek to.
  if (preview_.VideoDuration <= 0) return;
  preview_.MouseIsDown = true;
  preview_.LastMouseX = globalPos.x();
}

void MainWindow::onSeekKnobMouseMoved(QPoint globalPos) {
  if (!preview_.MouseIsDown) return;
  // The knob follows the mouse's movement since the last event. Outside the range kSeekLeft to
  // kSeekLeft+SeekPositions()−1 it stays put, though the mouse position is still recorded.
  const int left = seekKnob->x() + (globalPos.x() - preview_.LastMouseX);
  if (left > kSeekLeft - 1 && left < kSeekLeft + SeekPositions()) PlaceSeekKnob(left);
  preview_.LastMouseX = globalPos.x();
  // The target is the offset times the rounded microseconds per position. For example, 10,000,000
  // µs over 300 positions rounds to 33,333, so offset 150 gives 4,999,950 µs.
  preview_.SeekTarget = int64_t{seekKnob->x() - kSeekLeft} *
                        RoundHalfEven(static_cast<double>(preview_.VideoDuration) /
                                      static_cast<double>(SeekPositions()));
  // Playback pauses during the drag and resumes on release only if it was playing before.
  if (!player_->IsPausedOrIdle()) {
    player_->Pause();
    preview_.ResumeAfterDrag = true;
  }
  lastPts_ = preview_.SeekTarget;
  player_->Seek(preview_.SeekTarget);
}

void MainWindow::onSeekKnobMouseReleased() {
  if (!preview_.MouseIsDown) return;
  preview_.MouseIsDown = false;
  if (preview_.ResumeAfterDrag) {
    player_->Resume();
    preview_.ResumeAfterDrag = false;
  }
  // When nothing is open, the knob goes back to the start.
  if (player_->VideoStreamIndex() == -1 && player_->AudioStreamIndex() == -1)
    PlaceSeekKnob(kSeekLeft);
}

void MainWindow::onVolumeKnobMousePressed(QPoint globalPos) {
  // The volume knob shares MouseIsDown with the seek knob and needs no duration.
  preview_.MouseIsDown = true;
  preview_.LastMouseX = globalPos.x();
}

void MainWindow::onVolumeKnobMouseMoved(QPoint globalPos) {
  if (!preview_.MouseIsDown) return;
  const int left = volumeKnob->x() + (globalPos.x() - preview_.LastMouseX);
  // The fill width equals the knob's offset from the origin.
  if (left > VolumeOrigin() - 1 && left < VolumeOrigin() + kVolumeSpan)
    PlaceVolumeKnob(left, left - VolumeOrigin());
  preview_.LastMouseX = globalPos.x();
  player_->SetAudioVolume(VolumeFromKnob());
}

void MainWindow::onVolumeKnobMouseReleased() {
  preview_.MouseIsDown = false;
  // With an empty list, the volume snaps back to its starting place and level.
  if (state_.SourceList.isEmpty()) {
    PlaceVolumeKnob(VolumeOrigin() + kVolumeSpan, kVolumeStartFill);
    player_->SetAudioVolume(kVolumeStart);
  }
}

void MainWindow::onSoundClicked() {
  if (state_.SourceList.isEmpty()) return;
  // The sound button mutes and hides the volume controls; the mute button brings them back.
  soundButton->hide();
  muteButton->show();
  player_->SetMute(true);
  volumeKnob->hide();
  volumeFill->hide();
}

void MainWindow::onMuteClicked() {
  if (state_.SourceList.isEmpty()) return;
  soundButton->show();
  muteButton->hide();
  volumeKnob->show();
  volumeFill->show();
  player_->SetMute(false);
}

QString MainWindow::DefaultSnapshotFolder() const {
  const QString pictures = state_.folders.userFolder + QStringLiteral("OutputPicture/");
  // The OutputPicture folder under the user folder is used when it exists, else the program
  // folder.
  return QFileInfo(pictures).isDir() ? pictures : state_.folders.programFolder;
}

QString MainWindow::SnapshotFolder() const {
  const QString folder = ini_.ReadString(QStringLiteral("SnapDIR"), DefaultSnapshotFolder());
  // A saved SnapDIR is used only while it is still a folder; the result always ends with a
  // separator.
  return WithSeparator(QFileInfo(folder).isDir() ? folder : DefaultSnapshotFolder());
}

void MainWindow::onSnapshotClicked() {
  const QImage screen = player_->ScreenFrame();
  // A frame of width 0 means nothing to capture.
  if (screen.width() == 0) return;
  const QImage picture = screen.convertToFormat(QImage::Format_RGB888);
  // The file name is the source's base name followed by the time as "(yyyy-MM-dd HH.mm.ss)"; with
  // no valid source, it is only the stamp.
  const QString stamp =
      QStringLiteral("(") + clock_().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + ')';
  QString base;
  if (state_.CurrentSource >= 0 && state_.CurrentSource < state_.SourceList.size())
    base = QFileInfo(state_.SourceList[state_.CurrentSource]->FileName).completeBaseName();
  const bool jpeg = snapshotJpegAction->isChecked();
  const QString written =
      WriteSnapshotFile(picture, SnapshotFolder(), base + stamp,
                        jpeg ? QStringLiteral(".JPG") : QStringLiteral(".BMP"), jpeg);
  if (written.isEmpty()) {
    services_.dialogs.Tips(this, QStringLiteral("Error, picture has not been saved."));
    return;
  }
  // The tips window appears only after a successful save, and only when the setting allows it.
  if (snapTips_ != nullptr && ini_.SnapTips()) {
    CenterOnScreen(snapTips_);
    snapTips_->exec();
  }
}

void MainWindow::onSnapshotSelectFolderClicked() {
  const QString start = ini_.ReadString(QStringLiteral("SnapDIR"), DefaultSnapshotFolder());
  const QString chosen =
      services_.dialogs.ChooseFolder(this, QStringLiteral("Output Folder"), start);
  QString error;
  const bool saved =
      ini_.WriteString(QStringLiteral("SnapDIR"), chosen.isEmpty() ? start : chosen, &error);
  saveNotice_.After(saved, error, services_.dialogs, this);
}

void MainWindow::onSnapshotOpenFolderClicked() {
  services_.desktop.OpenFolder(SnapshotFolder());
}

} // namespace orv
