#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "batch/batch_events.h"

class QAction;
class QMenu;

namespace orv {

class Dialogs;

// The notification-area icon of a running batch with its menu ("Open Window",
// "Pause"/"Resume", "Exit"), and the main window's side of the batch events: message boxes,
// restoring from the tray, the close timer. The icon's picture and hint follow the batch
// model. Where the desktop has no notification area the windows are minimised instead of
// hidden, so that they can always be brought back. Main thread only.
class TrayView : public QObject, public BatchShell {
  Q_OBJECT
public:
  TrayView(QWidget *mainWindow, Dialogs &dialogs, QObject *parent = nullptr);
  ~TrayView() override;

  // The output window, brought back and used as the parent of message boxes while shown.
  void SetOutputWindow(QWidget *outputWindow) { output_ = outputWindow; }
  // Where the menu's items go.
  void SetBatchEvents(BatchEvents *events) { events_ = events; }
  // The batch whose progress the icon shows.
  void SetModel(BatchModel *model);

  // Hides the windows and shows the icon (the output window's back button, the caption's
  // minimise-to-tray button).
  void MinimizeToTray();
  bool InTray() const { return inTray_; }

  int IconIndex() const { return iconIndex_; }
  QString Hint() const { return hint_; }

  // BatchShell
  void RestoreFromTray() override;
  void ShowFailure(const QString &text) override;
  void ShowNotice(const QString &text) override;
  bool ConfirmStop(const QString &question) override;
  QString PauseCaption() const override;
  void SetPauseCaption(const QString &caption) override;
  void StartCloseTimer() override;
  void CloseMainWindow() override;

  // Handlers of the icon and the menu.
  void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
  void onTrayOpenWindowClicked();
  void onTrayPauseClicked();
  void onTrayExitClicked();

  QSystemTrayIcon *trayIcon = nullptr;
  QMenu *trayMenu = nullptr;
  QAction *openWindowAction = nullptr;
  QAction *pauseAction = nullptr;
  QAction *exitAction = nullptr;
  QTimer closeTimer; // the main window's close timer, one shot

private:
  QWidget *DialogParent() const;
  void onModelTotalsChanged();

  QPointer<QWidget> main_;
  QPointer<QWidget> output_;
  Dialogs &dialogs_;
  BatchEvents *events_ = nullptr;
  QPointer<BatchModel> model_;
  bool inTray_ = false;
  bool hidOutput_ = false;
  int iconIndex_ = 0;
  QString hint_;
};

} // namespace orv
