/*
 * Shows a running batch in the notification area and serves as the main window's side of the batch
 * events. The constructor builds the icon, its three-item menu and a one-shot close timer. The
 * menu items and icon clicks are passed to the BatchEvents object set by SetBatchEvents. SetModel
 * ties the icon's picture and hint to the model's totals. Message boxes use the output window as
 * their parent while it is shown, and the main window otherwise.
 */
#include "batch/tray_view.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "batch/batch_model.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"

namespace orv {

// The menu is parented to the main window, so it is destroyed with it. The close timer fires once,
// 1000 ms after StartCloseTimer, and then closes the main window.
TrayView::TrayView(QWidget *mainWindow, Dialogs &dialogs, QObject *parent)
    : QObject(parent), main_(mainWindow), dialogs_(dialogs) {
  trayMenu = new QMenu(mainWindow);
  openWindowAction = trayMenu->addAction(QStringLiteral("Open Window"));
  pauseAction = trayMenu->addAction(kPauseCaption);
  trayMenu->addSeparator();
  exitAction = trayMenu->addAction(QStringLiteral("Exit"));
  connect(openWindowAction, &QAction::triggered, this, &TrayView::onTrayOpenWindowClicked);
  connect(pauseAction, &QAction::triggered, this, &TrayView::onTrayPauseClicked);
  connect(exitAction, &QAction::triggered, this, &TrayView::onTrayExitClicked);

  trayIcon = new QSystemTrayIcon(Artwork::TrayIcon(0), this);
  trayIcon->setContextMenu(trayMenu);
  connect(trayIcon, &QSystemTrayIcon::activated, this, &TrayView::onTrayIconActivated);

  closeTimer.setSingleShot(true);
  closeTimer.setInterval(1000);
  connect(&closeTimer, &QTimer::timeout, this, [this] {
    closeTimer.stop();
    CloseMainWindow();
  });
}

TrayView::~TrayView() {
  closeTimer.stop();
}

// With no notification area, inTray_ stays false and nothing is hidden, so RestoreFromTray only
// un-minimises the windows.
void TrayView::MinimizeToTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (main_) main_->showMinimized();
    if (output_ && output_->isVisible()) output_->showMinimized();
    return;
  }
  inTray_ = true;
  // Remembers whether the output window was visible, so that restoring shows it again only if this
  // call hid it.
  hidOutput_ = output_ && output_->isVisible();
  if (hidOutput_) output_->hide();
  if (main_) main_->hide();
  trayIcon->show();
}

void TrayView::RestoreFromTray() {
  if (inTray_) {
    inTray_ = false;
    trayIcon->hide();
    if (main_) main_->show();
    if (hidOutput_ && output_) output_->show();
    hidOutput_ = false;
  }
  // Runs even when the windows were not in the tray, which also covers the minimised fallback.
  if (main_ && main_->isMinimized()) main_->showNormal();
  if (output_ && output_->isMinimized()) output_->showNormal();
}

void TrayView::SetModel(BatchModel *model) {
  // Drops only this view's connections to the old model, so the old model's other listeners keep
  // theirs.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (!model_) return;
  connect(model_, &BatchModel::TotalsChanged, this, &TrayView::onModelTotalsChanged);
  // Refreshes at once, so the icon shows the new model without waiting for its next change.
  onModelTotalsChanged();
}

void TrayView::onModelTotalsChanged() {
  const int index = model_->TrayIconIndex();
  // The icon and tooltip are set only when the index or hint differs from the cached one.
  if (index != iconIndex_) {
    iconIndex_ = index;
    trayIcon->setIcon(Artwork::TrayIcon(index));
  }
  const QString &hint = model_->Totals().TrayHint;
  if (hint != hint_) {
    hint_ = hint;
    // The desktop's hints break lines at line feeds.
    trayIcon->setToolTip(QString(hint).replace(QChar('\r'), QChar('\n')));
  }
}

QWidget *TrayView::DialogParent() const {
  if (output_ && output_->isVisible()) return output_;
  return main_;
}

void TrayView::ShowFailure(const QString &text) {
  // A box that waited for an answer would hold back every later record of the batch.
  dialogs_.Notice(DialogParent(), DialogIcon::Warning, Dialogs::AppTitle, text);
}

void TrayView::ShowNotice(const QString &text) {
  dialogs_.Notice(DialogParent(), DialogIcon::Warning, Dialogs::AppTitle, text);
}

// Any answer other than Yes, including closing the box, counts as no.
bool TrayView::ConfirmStop(const QString &question) {
  return dialogs_.Warning(DialogParent(), question, DialogButtons::YesNo) == DialogButton::Yes;
}

QString TrayView::PauseCaption() const {
  return pauseAction->text();
}

void TrayView::SetPauseCaption(const QString &caption) {
  pauseAction->setText(caption);
}

void TrayView::StartCloseTimer() {
  closeTimer.start();
}

void TrayView::CloseMainWindow() {
  if (main_) main_->close();
}

void TrayView::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::DoubleClick:
    onTrayOpenWindowClicked();
    break;
  // A single click activates the main window and opens the same menu at the cursor, while a double
  // click acts like "Open Window".
  case QSystemTrayIcon::Trigger:
    if (main_) main_->activateWindow();
    trayMenu->popup(QCursor::pos());
    break;
  default:
    if (main_) main_->activateWindow();
    break;
  }
}

// Does nothing until SetBatchEvents has given a target; the same holds for the pause and exit
// handlers.
void TrayView::onTrayOpenWindowClicked() {
  if (events_) events_->OpenWindowFromTray();
}

void TrayView::onTrayPauseClicked() {
  if (events_) events_->TogglePauseFromTray();
}

void TrayView::onTrayExitClicked() {
  if (events_) events_->ExitFromTray();
}

} // namespace orv
