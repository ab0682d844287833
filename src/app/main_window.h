#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <memory>

#include "core/app_state.h"
#include "core/setup_ini.h"
#include "sources/source_list_logic.h"

class QLabel;

namespace orv {

class Desktop;
class Dialogs;
class Power;
class TFFDecoder;
class SourceListView;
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
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  MainWindow(AppState &state, MainWindowServices services, QWidget *parent = nullptr);
  ~MainWindow() override;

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
  void SetInfoWindow(QDialog *info) { info_ = info; }
  void SetTextEditor(QDialog *editor) { textEditor_ = editor; }
  // The options window; the "After Done" menu follows its list from then on.
  void SetOptionWindow(QDialog *options);
  // The batch commands: the run command and the output-folder button, set up by whoever
  // owns the encoder and the output window.
  void SetBatchCommands(std::function<void()> run, std::function<void()> openOutputFolder);

  // The decoder that probes sources for the list and the information window.
  TFFDecoder &FFDecoder() { return *decoder_; }

  // Files given to the program at start; added like dropped files once the window shows.
  void SetStartupFiles(const QStringList &files) { startupFiles_ = files; }

  // Adds paths to the source list in order, letting the window process its events between
  // files, then reports the skipped ones and selects the last record. Ignored while an add
  // is already running.
  void AddSourceFiles(const QStringList &paths, AddMode mode);
  bool Adding() const { return adding_; }

  // The source list's commands.
  void AddFilesClick();
  void AddFolderClick();
  void RemoveClick();
  void ClearClick();
  void FileInformationClick();
  void AddTextClick();
  void OptionClick();
  void RunClick();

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
  SourceListView *sourceListView = nullptr; // the source list's paint box
  QWidget *ListPanel = nullptr;             // the same widget
  QWidget *VideoPanel = nullptr;            // the player draws here; hidden while stopped

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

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
  // What the controls offer once the list holds records: after adding, or after a click
  // that selected another row (which leaves some controls as they are).
  enum class ListChange { Added, Clicked };
  void ListNotEmptyState(ListChange change);
  void ListEmptiedState();
  void ListMenuPopup(QPoint globalPos);
  // Commands whose windows are not part of this build stay disabled whatever the list holds.
  void DisableUnbuilt();

  AppState &state_;
  MainWindowServices services_;
  SetupIni ini_;
  QDialog *about_ = nullptr;
  QDialog *info_ = nullptr;
  QDialog *textEditor_ = nullptr;
  QDialog *options_ = nullptr;
  std::function<void()> run_;
  std::function<void()> openOutputFolder_;
  std::unique_ptr<TFFDecoder> decoder_;
  QStringList startupFiles_;
  bool adding_ = false;
  bool librariesLoaded_ = false;
  bool firstShow_ = true;
};

} // namespace orv
