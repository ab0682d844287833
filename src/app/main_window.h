#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <functional>

#include "core/app_state.h"
#include "core/setup_ini.h"

class QLabel;

namespace orv {

class Desktop;
class Dialogs;
class Power;
class TZemButton;

// What the main window needs from outside; tests hand in fakes.
struct MainWindowServices {
  Dialogs &dialogs;
  Desktop &desktop;
  Power &power;
  // Empty when the media libraries are fit for use, else why not.
  std::function<QString()> checkLibraries;
};

// The main window: owner of the shared state, the source list and the preview, and the
// place every command starts from. Main thread only.
class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  TForm1(AppState &state, MainWindowServices services, QWidget *parent = nullptr);
  ~TForm1() override;

  AppState &state() { return state_; }
  const SetupIni &ini() const { return ini_; }
  // False when start-up found the media libraries unusable; the program then ends.
  bool LibrariesLoaded() const { return librariesLoaded_; }

  // Brings the window back from minimised or hidden and to the front.
  void ForceForeground();

  // Secondary windows are centred on the screen and shown modally.
  static void CenterOnScreen(QWidget *window);
  int ShowModal(QDialog *dialog);
  void SetAboutWindow(QDialog *about) { about_ = about; }

  // Menus, named by their captions ("File" > "Add Files" is FileAddFiles).
  QMenu *FileMenu = nullptr, *EditMenu = nullptr, *ToolsMenu = nullptr, *HelpMenu = nullptr;
  QMenu *AfterDoneMenu = nullptr, *SnapMenu = nullptr, *ListMenu = nullptr;
  QAction *FileAddFiles = nullptr, *FileAddFolder = nullptr, *FileInformation = nullptr,
          *FileStartWatermarking = nullptr, *FileClose = nullptr;
  QAction *EditRemove = nullptr, *EditClear = nullptr, *EditAddText = nullptr,
          *EditAddImage = nullptr, *EditAddShape = nullptr;
  QAction *ToolsOption = nullptr;
  QActionGroup *AfterDoneGroup = nullptr;
  QAction *HelpContent = nullptr, *HelpSupport = nullptr, *HelpProductInfo = nullptr,
          *HelpCheckUpdate = nullptr, *HelpAbout = nullptr;
  QAction *SnapJPEG = nullptr, *SnapBMP = nullptr, *SnapSelectFolder = nullptr,
          *SnapOpenFolder = nullptr;
  QAction *ListPreview = nullptr, *ListConvert = nullptr, *ListAddText = nullptr,
          *ListAddImage = nullptr, *ListAddShape = nullptr;

  // Image buttons.
  TZemButton *Add_Button = nullptr, *Delete_Button = nullptr, *Clear_Button = nullptr,
             *Text_Button = nullptr, *Image_Button = nullptr, *Shape_Button = nullptr,
             *Effect_Button = nullptr, *Option_Button = nullptr, *OutFolder_Button = nullptr,
             *Run_Button = nullptr, *Latest_Button = nullptr;
  TZemButton *Play_Button = nullptr, *Pause_Button = nullptr, *Stop_Button = nullptr,
             *Snap_Button = nullptr, *SnapMenu_Button = nullptr, *Sound_Button = nullptr,
             *Mute_Button = nullptr;
  QWidget *ListPanel = nullptr;  // the source list's paint box
  QWidget *VideoPanel = nullptr; // the player draws here; hidden while stopped

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildMenus();
  void BuildControls();
  TZemButton *MakeButton(int artwork, QRect place, const QString &tip);
  void HelpContentClick();
  void HelpSupportClick();
  void HelpProductInfoClick();
  void LatestButtonClick();
  void HelpAboutClick();
  void SnapFormatClick(bool jpeg);

  AppState &state_;
  MainWindowServices services_;
  SetupIni ini_;
  QDialog *about_ = nullptr;
  bool librariesLoaded_ = false;
  bool firstShow_ = true;
};

} // namespace orv
