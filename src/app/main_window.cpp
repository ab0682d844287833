#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include "core/layer_base.h"
#include "core/version.h"
#include "platform/desktop.h"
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

} // namespace

TForm1::TForm1(AppState &state, MainWindowServices services, QWidget *parent)
    : QMainWindow(parent), state_(state), services_(std::move(services)),
      ini_((state.folders = ResolveFolders(), state.folders)) {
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

  state_.EditorFrame = QImage();
  state_.CurrentSource = -1;
  state_.CurrentLayer = -1;
  state_.LastOutputFile.clear();
  firstShow_ = true;

  const bool jpeg = ini_.snapIsJpeg();
  SnapJPEG->setChecked(jpeg);
  SnapBMP->setChecked(!jpeg);
}

TForm1::~TForm1() {
  // Sources and layers go with the window that owns them.
  state_.EditorFrame = QImage();
  state_.ReleaseSources();
  state_.ReleaseLayers();
}

void TForm1::BuildMenus() {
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
  connect(HelpContent, &QAction::triggered, this, &TForm1::HelpContentClick);
  connect(HelpSupport, &QAction::triggered, this, &TForm1::HelpSupportClick);
  connect(HelpProductInfo, &QAction::triggered, this, &TForm1::HelpProductInfoClick);
  connect(HelpAbout, &QAction::triggered, this, &TForm1::HelpAboutClick);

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
}

TZemButton *TForm1::MakeButton(int artwork, QRect place, const QString &tip) {
  auto *b = new TZemButton(centralWidget());
  b->setPicture(Artwork::ButtonStrip(static_cast<ArtworkButton>(artwork), place.size()));
  b->move(place.topLeft());
  b->setToolTip(tip);
  return b;
}

void TForm1::BuildControls() {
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
  ListPanel = new Backdrop(Artwork::Panel(QSize(434, 408)), client);
  ListPanel->setGeometry(1, 47, 434, 408);
  auto *hint =
      new QLabel(QStringLiteral("Add videos with the + button or drop them here."), ListPanel);
  hint->setAlignment(Qt::AlignCenter);
  hint->setGeometry(0, 0, 434, 408);
  hint->setEnabled(false);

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

  connect(Latest_Button, &TZemButton::clicked, this, &TForm1::LatestButtonClick);
  connect(SnapMenu_Button, &TZemButton::clicked, this,
          [this] { SnapMenu->popup(SnapMenu_Button->mapToGlobal(QPoint(0, 28))); });

  // Commands whose windows are not part of this build yet.
  for (TZemButton *b : {Add_Button, Delete_Button, Clear_Button, Text_Button, Image_Button,
                        Shape_Button, Effect_Button, Option_Button, OutFolder_Button, Play_Button,
                        Stop_Button, Snap_Button, Sound_Button, Run_Button})
    b->setEnabled(false);

  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm1::CenterOnScreen(QWidget *window) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + area.width() / 2 - size.width() / 2,
               area.y() + area.height() / 2 - size.height() / 2);
}

int TForm1::ShowModal(QDialog *dialog) {
  dialog->adjustSize();
  CenterOnScreen(dialog);
  return dialog->exec();
}

void TForm1::ForceForeground() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  if (isHidden()) show();
  raise();
  activateWindow();
}

void TForm1::showEvent(QShowEvent *event) {
  CenterOnScreen(this);
  QMainWindow::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    QApplication::processEvents();
    // The automatic update check joins here once the update service exists.
  }
}

void TForm1::closeEvent(QCloseEvent *event) {
  state_.AppClosing = true;
  event->accept();
}

void TForm1::HelpContentClick() {
  services_.desktop.OpenUrl(QUrl::fromLocalFile(state_.folders.programFolder + "help/index.html"));
}

void TForm1::HelpSupportClick() {
  services_.desktop.OpenUrl(QUrl(QStringLiteral("mailto:") + ini_.supportMail()));
}

void TForm1::HelpProductInfoClick() {
  services_.desktop.OpenUrl(QUrl(ini_.homePage()));
}

void TForm1::LatestButtonClick() {
  services_.desktop.OpenUrl(QUrl(ini_.latestVersionPage()));
}

void TForm1::HelpAboutClick() {
  if (about_ != nullptr) ShowModal(about_);
}

void TForm1::SnapFormatClick(bool jpeg) {
  SnapJPEG->setChecked(jpeg);
  SnapBMP->setChecked(!jpeg);
  ini_.writeString("Snap", jpeg ? QStringLiteral("JPEG") : QStringLiteral("BMP"));
}

} // namespace orv
