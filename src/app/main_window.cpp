#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <utility>

#include "core/layer_base.h"
#include "core/version.h"
#include "media/ff_decoder.h"
#include "platform/desktop.h"
#include "sources/source_list_view.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

const int kClientWidth = 837;
const int kClientHeight = 520;

// A plain picture behind the controls.
class Backdrop : public QWidget {
public:
  Backdrop(QImage picture, QWidget *parent) : QWidget(parent), picture_(std::move(picture)) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
  }

private:
  QImage picture_;
};

// The dialogs service takes the program's "Desc|patterns|..." notation; the list's filter is
// kept in Qt's form, with every pattern in both cases.
QString PipeFilter(const SourceFilter &filter) {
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

} // namespace

MainWindow::MainWindow(AppState &state, MainWindowServices services, QWidget *parent)
    : QMainWindow(parent), state_(state), services_(std::move(services)),
      ini_((state.folders = ResolveFolders(), state.folders)),
      decoder_(std::make_unique<TFFDecoder>()) {
  setWindowTitle(kAppTitle);
  setWindowIcon(Artwork::AppIcon());
  setAcceptDrops(true);
  state_.AppClosing = false;

  BuildMenus();
  BuildControls();

  const QString problem = services_.checkLibraries ? services_.checkLibraries() : QString();
  if (!problem.isEmpty()) {
    qWarning("Media libraries unusable: %s", qPrintable(problem));
    services_.dialogs.tips(nullptr,
                           QStringLiteral("Can not find required files, please reinstall!"));
    return;
  }
  librariesLoaded_ = true;
  for (QAction *a : {FileAddFiles, FileAddFolder}) a->setEnabled(true);
  Add_Button->setEnabled(true);

  state_.EditorFrame = QImage();
  state_.CurrentSource = -1;
  state_.CurrentLayer = -1;
  state_.LastOutputFile.clear();
  firstShow_ = true;

  const bool jpeg = ini_.snapIsJpeg();
  SnapJPEG->setChecked(jpeg);
  SnapBMP->setChecked(!jpeg);
}

MainWindow::~MainWindow() {
  // Sources and layers go with the window that owns them.
  decoder_->CloseFile();
  state_.EditorFrame = QImage();
  state_.ReleaseSources();
  state_.ReleaseLayers();
}

void MainWindow::BuildMenus() {
  auto disabled = [](QAction *a) {
    a->setEnabled(false);
    return a;
  };

  FileMenu = menuBar()->addMenu(QStringLiteral("File"));
  FileAddFiles = disabled(FileMenu->addAction(QStringLiteral("Add Files")));
  FileAddFolder = disabled(FileMenu->addAction(QStringLiteral("Add Folder")));
  FileInformation = disabled(FileMenu->addAction(QStringLiteral("File Information")));
  FileMenu->addSeparator();
  FileStartWatermarking = disabled(FileMenu->addAction(QStringLiteral("Start Watermarking")));
  FileMenu->addSeparator();
  FileClose = FileMenu->addAction(QStringLiteral("Close"));
  connect(FileClose, &QAction::triggered, this, &QWidget::close);

  EditMenu = menuBar()->addMenu(QStringLiteral("Edit"));
  EditRemove = disabled(EditMenu->addAction(QStringLiteral("Remove")));
  EditClear = disabled(EditMenu->addAction(QStringLiteral("Clear")));
  EditMenu->addSeparator();
  EditAddText = disabled(EditMenu->addAction(QStringLiteral("Add Text")));
  EditAddImage = disabled(EditMenu->addAction(QStringLiteral("Add Image")));
  EditAddShape = disabled(EditMenu->addAction(QStringLiteral("Add Shape")));
  EditAddShape->setVisible(false); // the shape editor is not offered in this build

  ToolsMenu = menuBar()->addMenu(QStringLiteral("Tools"));
  ToolsOption = disabled(ToolsMenu->addAction(QStringLiteral("Option")));
  AfterDoneMenu = ToolsMenu->addMenu(QStringLiteral("After Done"));
  AfterDoneGroup = new QActionGroup(this);
  const char *afterDone[] = {
      "No Actions",       "Exit",     "Open Destination Folder", "Exit and Open Destination Folder",
      "Restart Computer", "Shut Down"};
  for (int i = 0; i < 6; ++i) {
    QAction *a = AfterDoneMenu->addAction(QString::fromLatin1(afterDone[i]));
    a->setCheckable(true);
    a->setData(i);
    a->setChecked(i == 2);
    a->setEnabled(false);
    AfterDoneGroup->addAction(a);
  }

  HelpMenu = menuBar()->addMenu(QStringLiteral("Help"));
  HelpContent = HelpMenu->addAction(QStringLiteral("Help Content"));
  HelpSupport = HelpMenu->addAction(QStringLiteral("Support"));
  HelpProductInfo = HelpMenu->addAction(QStringLiteral("Product Info"));
  HelpCheckUpdate = disabled(HelpMenu->addAction(QStringLiteral("Check Update")));
  HelpCheckUpdate->setData(99); // a check the user asked for reports its outcome
  HelpMenu->addSeparator();
  HelpAbout = HelpMenu->addAction(QStringLiteral("About"));
  connect(HelpContent, &QAction::triggered, this, &MainWindow::HelpContentClick);
  connect(HelpSupport, &QAction::triggered, this, &MainWindow::HelpSupportClick);
  connect(HelpProductInfo, &QAction::triggered, this, &MainWindow::HelpProductInfoClick);
  connect(HelpAbout, &QAction::triggered, this, &MainWindow::HelpAboutClick);
  connect(FileAddFiles, &QAction::triggered, this, &MainWindow::AddFilesClick);
  connect(FileAddFolder, &QAction::triggered, this, &MainWindow::AddFolderClick);
  connect(FileInformation, &QAction::triggered, this, &MainWindow::FileInformationClick);
  connect(EditRemove, &QAction::triggered, this, &MainWindow::RemoveClick);
  connect(EditClear, &QAction::triggered, this, &MainWindow::ClearClick);

  SnapMenu = new QMenu(this);
  SnapJPEG = SnapMenu->addAction(QStringLiteral("JPEG"));
  SnapBMP = SnapMenu->addAction(QStringLiteral("BMP"));
  SnapJPEG->setCheckable(true);
  SnapBMP->setCheckable(true);
  SnapMenu->addSeparator();
  SnapSelectFolder = disabled(SnapMenu->addAction(QStringLiteral("Select output folder")));
  SnapOpenFolder = disabled(SnapMenu->addAction(QStringLiteral("Open output folder")));
  connect(SnapJPEG, &QAction::triggered, this, [this] { SnapFormatClick(true); });
  connect(SnapBMP, &QAction::triggered, this, [this] { SnapFormatClick(false); });

  ListMenu = new QMenu(this);
  ListPreview = disabled(ListMenu->addAction(QStringLiteral("Preview")));
  ListConvert = disabled(ListMenu->addAction(QStringLiteral("Convert to...")));
  ListAddText = disabled(ListMenu->addAction(QStringLiteral("Add Text")));
  ListAddImage = disabled(ListMenu->addAction(QStringLiteral("Add Image")));
  ListAddShape = disabled(ListMenu->addAction(QStringLiteral("Add Shape")));
  ListAddShape->setVisible(false);
  for (QAction *a : {EditAddText, ListAddText})
    connect(a, &QAction::triggered, this, &MainWindow::AddTextClick);
  for (QAction *a : {FileStartWatermarking, ListConvert})
    connect(a, &QAction::triggered, this, &MainWindow::RunClick);
  connect(ToolsOption, &QAction::triggered, this, &MainWindow::OptionClick);
}

TZemButton *MainWindow::MakeButton(int artwork, QRect place, const QString &tip) {
  auto *b = new TZemButton(centralWidget());
  b->setPicture(Artwork::ButtonStrip(static_cast<ArtworkButton>(artwork), place.size()));
  b->move(place.topLeft());
  b->setToolTip(tip);
  return b;
}

void MainWindow::BuildControls() {
  auto *client = new Backdrop(Artwork::Background(QSize(kClientWidth, kClientHeight)), this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  const auto key = [](ArtworkButton b) { return static_cast<int>(b); };
  // Command row along the top.
  Add_Button = MakeButton(key(ArtworkButton::Add), {8, 6, 36, 36}, "Add Files");
  Delete_Button = MakeButton(key(ArtworkButton::Delete), {48, 6, 36, 36}, "Remove");
  Clear_Button = MakeButton(key(ArtworkButton::Clear), {88, 6, 36, 36}, "Clear");
  Text_Button = MakeButton(key(ArtworkButton::Text), {146, 6, 36, 36}, "Add Text");
  Image_Button = MakeButton(key(ArtworkButton::Image), {186, 6, 36, 36}, "Add Image");
  Shape_Button = MakeButton(key(ArtworkButton::Shape), {226, 6, 36, 36}, "Add Shape");
  Effect_Button = MakeButton(key(ArtworkButton::Effect), {226, 6, 36, 36}, "Effect");
  Option_Button = MakeButton(key(ArtworkButton::Options), {284, 6, 36, 36}, "Option");
  OutFolder_Button =
      MakeButton(key(ArtworkButton::OutputFolder), {324, 6, 36, 36}, "Open Output Folder");
  Latest_Button = MakeButton(key(ArtworkButton::LatestVersion), {793, 6, 36, 36}, "Latest Version");
  Shape_Button->hide(); // never shown in this build

  // The source list (left) and the preview (right).
  sourceListView = new SourceListView(state_, client);
  sourceListView->move(1, 47);
  ListPanel = sourceListView;
  connect(sourceListView, &SourceListView::SelectionClicked, this,
          [this] { ListNotEmptyState(ListChange::Clicked); });
  connect(sourceListView, &SourceListView::InfoRequested, this, &MainWindow::FileInformationClick);
  connect(sourceListView, &SourceListView::MenuRequested, this, &MainWindow::ListMenuPopup);

  auto *screen = new Backdrop(Artwork::Panel(QSize(400, 300)), client);
  screen->setGeometry(436, 47, 400, 300);
  auto *logo = new QLabel(screen);
  logo->setPixmap(QPixmap::fromImage(Artwork::AppIconImage(96)));
  logo->setAlignment(Qt::AlignCenter);
  logo->setGeometry(0, 0, 400, 300);
  VideoPanel = new QWidget(client);
  VideoPanel->setGeometry(436, 47, 400, 300);
  VideoPanel->setAutoFillBackground(true);
  QPalette black = VideoPanel->palette();
  black.setColor(QPalette::Window, Qt::black);
  VideoPanel->setPalette(black);
  VideoPanel->hide();

  auto *groove = new Backdrop(Artwork::SliderGroove(QSize(382, 14)), client);
  groove->setGeometry(446, 357, 382, 14);

  Play_Button = MakeButton(key(ArtworkButton::Play), {448, 377, 25, 25}, "Play");
  Pause_Button = MakeButton(key(ArtworkButton::Pause), {448, 377, 25, 25}, "Pause");
  Stop_Button = MakeButton(key(ArtworkButton::Stop), {481, 377, 25, 25}, "Stop");
  Snap_Button = MakeButton(key(ArtworkButton::Snapshot), {524, 377, 25, 25}, "Snapshot");
  SnapMenu_Button = MakeButton(key(ArtworkButton::SnapshotMenu), {550, 377, 13, 25}, "Snapshot");
  Sound_Button = MakeButton(key(ArtworkButton::Sound), {742, 377, 25, 25}, "Mute");
  Mute_Button = MakeButton(key(ArtworkButton::Mute), {742, 377, 25, 25}, "Sound");
  Pause_Button->hide();
  Mute_Button->hide();
  auto *volume = new Backdrop(Artwork::SliderGroove(QSize(50, 10)), client);
  volume->setGeometry(772, 384, 50, 10);

  Run_Button = MakeButton(key(ArtworkButton::Run), {676, 430, 150, 80}, "Start Watermarking");

  connect(Latest_Button, &TZemButton::clicked, this, &MainWindow::LatestButtonClick);
  connect(Add_Button, &TZemButton::clicked, this, &MainWindow::AddFilesClick);
  connect(Delete_Button, &TZemButton::clicked, this, &MainWindow::RemoveClick);
  connect(Clear_Button, &TZemButton::clicked, this, &MainWindow::ClearClick);
  connect(Text_Button, &TZemButton::clicked, this, &MainWindow::AddTextClick);
  connect(Run_Button, &TZemButton::clicked, this, &MainWindow::RunClick);
  connect(Option_Button, &TZemButton::clicked, this, &MainWindow::OptionClick);
  connect(OutFolder_Button, &TZemButton::clicked, this, [this] {
    if (openOutputFolder_) openOutputFolder_();
  });
  connect(SnapMenu_Button, &TZemButton::clicked, this,
          [this] { SnapMenu->popup(SnapMenu_Button->mapToGlobal(QPoint(0, 28))); });

  // Commands whose windows are not part of this build yet.
  for (TZemButton *b : {Add_Button, Delete_Button, Clear_Button, Text_Button, Image_Button,
                        Shape_Button, Effect_Button, Option_Button, OutFolder_Button, Play_Button,
                        Stop_Button, Snap_Button, Sound_Button, Run_Button})
    b->setEnabled(false);

  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Sized now, so that the platform window is made at its final size: without a window
  // manager a later resize of the mapped window is not applied everywhere.
  layout()->activate();
}

void MainWindow::CenterOnScreen(QWidget *window) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + area.width() / 2 - size.width() / 2,
               area.y() + area.height() / 2 - size.height() / 2);
}

int MainWindow::ShowModal(QDialog *dialog) {
  dialog->adjustSize();
  CenterOnScreen(dialog);
  return dialog->exec();
}

void MainWindow::ForceForeground() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  if (isHidden()) show();
  raise();
  activateWindow();
}

void MainWindow::showEvent(QShowEvent *event) {
  CenterOnScreen(this);
  QMainWindow::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    QApplication::processEvents();
    // The automatic update check joins here once the update service exists.
    if (!startupFiles_.isEmpty())
      QTimer::singleShot(0, this, [this] {
        const QStringList files = std::exchange(startupFiles_, {});
        AddSourceFiles(files, AddMode::Files);
      });
  }
}

void MainWindow::closeEvent(QCloseEvent *event) {
  state_.AppClosing = true;
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
  QStringList paths;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  if (paths.isEmpty()) return;
  // The drag source waits for the drop to return; the files are added after it.
  QTimer::singleShot(0, this, [this, paths] { AddSourceFiles(paths, AddMode::Files); });
}

void MainWindow::wheelEvent(QWheelEvent *event) {
  // A wheel anywhere on the window scrolls the list.
  sourceListView->WheelStep(event->angleDelta().y());
  QMainWindow::wheelEvent(event);
}

void MainWindow::AddFilesClick() {
  const SourceFilter filter = SourceOpenFilter();
  FileRequest request;
  request.filter = PipeFilter(filter);
  request.filterIndex = filter.selectedIndex + 1;
  const QStringList files = services_.dialogs.openFiles(this, request, FileSelection::Multiple);
  if (!files.isEmpty()) AddSourceFiles(files, AddMode::Files);
}

void MainWindow::AddFolderClick() {
  const QString folder =
      services_.dialogs.chooseFolder(this, QStringLiteral("Please Select Folder..."), QString());
  if (folder.isEmpty()) return;
  AddSourceFiles(ScanSourceFolder(folder), AddMode::Folder);
}

void MainWindow::AddSourceFiles(const QStringList &paths, AddMode mode) {
  if (adding_ || state_.AppClosing) return;
  adding_ = true;
  QApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Each record shows as soon as it is probed, and the window stays responsive meanwhile.
  const auto breathe = [this] {
    sourceListView->Repaint();
    QApplication::processEvents();
  };
  std::function<void(const QString &)> onRejected;
  if (mode == AddMode::Folder) onRejected = [](const QString &) { QApplication::beep(); };
  const AddOutcome outcome =
      AddSources(state_.SourceList, paths, mode, *decoder_, breathe, onRejected);
  QApplication::restoreOverrideCursor();

  if (outcome.unrecognised.Count() > 0)
    services_.dialogs.tips(this, BoxText(UnrecognisedMessage(outcome.unrecognised)));
  if (outcome.duplicates.Count() > 0)
    services_.dialogs.tips(this, BoxText(DuplicateMessage(outcome.duplicates)));

  for (TList_item *item : state_.SourceList) item->Selected = 0;
  if (!state_.SourceList.isEmpty()) {
    state_.SourceList.last()->Selected = 1;
    state_.CurrentSource = static_cast<int>(state_.SourceList.size()) - 1;
    sourceListView->Repaint();
    ListNotEmptyState(ListChange::Added);
  }
  adding_ = false;
}

void MainWindow::RemoveClick() {
  // The add loop walks the list while it lets events run; it keeps the list to itself.
  if (adding_ || state_.CurrentSource == -1) return;
  delete state_.SourceList.takeAt(state_.CurrentSource);
  if (!state_.SourceList.isEmpty()) {
    if (state_.CurrentSource >= state_.SourceList.size()) --state_.CurrentSource;
    state_.SourceList[state_.CurrentSource]->Selected = 1;
    sourceListView->Repaint();
    // The preview player is stopped here once it exists.
  } else {
    state_.CurrentSource = -1;
    sourceListView->Repaint();
    ListEmptiedState();
  }
}

void MainWindow::ClearClick() {
  if (adding_) return;
  state_.ReleaseSources();
  state_.CurrentSource = -1;
  sourceListView->Repaint();
  ListEmptiedState();
}

void MainWindow::FileInformationClick() {
  if (state_.CurrentSource == -1 || info_ == nullptr) return;
  ShowModal(info_);
}

void MainWindow::ListNotEmptyState(ListChange change) {
  const bool added = change == ListChange::Added;
  Delete_Button->setEnabled(true);
  EditRemove->setEnabled(true);
  if (added) {
    FileInformation->setEnabled(true);
    Clear_Button->setEnabled(true);
    EditClear->setEnabled(true);
    Run_Button->setEnabled(true);
    FileStartWatermarking->setEnabled(true);
    EditAddShape->setEnabled(true);
  }
  Play_Button->setEnabled(true);
  Play_Button->show();
  Pause_Button->hide();
  Stop_Button->setEnabled(false);
  if (!added) VideoPanel->hide();
  Effect_Button->setEnabled(true);
  for (TZemButton *b : {Text_Button, Image_Button, Shape_Button}) b->setEnabled(true);
  EditAddText->setEnabled(true);
  EditAddImage->setEnabled(true);
  // The preview player is stopped here once it exists.
  DisableUnbuilt();
}

void MainWindow::ListEmptiedState() {
  for (QAction *a : {EditRemove, FileInformation, EditClear, FileStartWatermarking, EditAddText,
                     EditAddImage, EditAddShape})
    a->setEnabled(false);
  for (TZemButton *b : {Delete_Button, Clear_Button, Run_Button, Play_Button, Stop_Button,
                        Effect_Button, Text_Button, Image_Button, Shape_Button})
    b->setEnabled(false);
  Play_Button->show();
  Pause_Button->hide();
  VideoPanel->hide();
  // The preview player is stopped here once it exists.
  DisableUnbuilt();
}

void MainWindow::ListMenuPopup(QPoint globalPos) {
  ListPreview->setEnabled(!Play_Button->isHidden());
  ListAddText->setEnabled(Text_Button->isEnabled());
  ListAddImage->setEnabled(Image_Button->isEnabled());
  ListAddShape->setEnabled(Shape_Button->isEnabled());
  ListConvert->setEnabled(Run_Button->isEnabled());
  DisableUnbuilt();
  ListMenu->popup(globalPos);
}

void MainWindow::DisableUnbuilt() {
  // The preview player, the image editor and the effect window come with later work.
  for (TZemButton *b : {Play_Button, Image_Button, Effect_Button}) b->setEnabled(false);
  for (QAction *a : {ListPreview, EditAddImage, ListAddImage}) a->setEnabled(false);
}

void MainWindow::SetOptionWindow(QDialog *options) {
  options_ = options;
  ToolsOption->setEnabled(options_ != nullptr);
  Option_Button->setEnabled(options_ != nullptr);
  for (QAction *a : AfterDoneGroup->actions()) a->setEnabled(options_ != nullptr);
}

void MainWindow::SetBatchCommands(std::function<void()> run,
                                  std::function<void()> openOutputFolder) {
  run_ = std::move(run);
  openOutputFolder_ = std::move(openOutputFolder);
  OutFolder_Button->setEnabled(openOutputFolder_ != nullptr);
}

void MainWindow::AddTextClick() {
  if (state_.AppClosing || textEditor_ == nullptr || state_.CurrentSource == -1) return;
  // The preview player is stopped here once it exists.
  hide();
  ShowModal(textEditor_);
  show();
}

void MainWindow::OptionClick() {
  if (options_ != nullptr) ShowModal(options_);
}

void MainWindow::RunClick() {
  if (run_ && !adding_) run_();
}

void MainWindow::HelpContentClick() {
  services_.desktop.OpenUrl(QUrl::fromLocalFile(state_.folders.programFolder + "help/index.html"));
}

void MainWindow::HelpSupportClick() {
  services_.desktop.OpenUrl(QUrl(QStringLiteral("mailto:") + ini_.supportMail()));
}

void MainWindow::HelpProductInfoClick() {
  services_.desktop.OpenUrl(QUrl(ini_.homePage()));
}

void MainWindow::LatestButtonClick() {
  services_.desktop.OpenUrl(QUrl(ini_.latestVersionPage()));
}

void MainWindow::HelpAboutClick() {
  if (about_ != nullptr) ShowModal(about_);
}

void MainWindow::SnapFormatClick(bool jpeg) {
  SnapJPEG->setChecked(jpeg);
  SnapBMP->setChecked(!jpeg);
  ini_.writeString("Snap", jpeg ? QStringLiteral("JPEG") : QStringLiteral("BMP"));
}

} // namespace orv
