#include "batch/tray_view.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "ui/artwork.h"
#include "ui/dialogs.h"

namespace orv {

TrayView::TrayView(QWidget *mainWindow, Dialogs &dialogs, QObject *parent)
    : QObject(parent), main_(mainWindow), dialogs_(dialogs) {
  TrayMenu = new QMenu(mainWindow);
  OpenWindowItem = TrayMenu->addAction(QStringLiteral("Open Window"));
  PauseItem = TrayMenu->addAction(kPauseCaption);
  TrayMenu->addSeparator();
  ExitItem = TrayMenu->addAction(QStringLiteral("Exit"));
  connect(OpenWindowItem, &QAction::triggered, this, &TrayView::OpenWindowClick);
  connect(PauseItem, &QAction::triggered, this, &TrayView::PauseClick);
  connect(ExitItem, &QAction::triggered, this, &TrayView::ExitClick);

  TrayIcon = new QSystemTrayIcon(Artwork::TrayIcon(0), this);
  TrayIcon->setContextMenu(TrayMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, &TrayView::TrayIconActivated);

  CloseTimer.setSingleShot(true);
  CloseTimer.setInterval(1000);
  connect(&CloseTimer, &QTimer::timeout, this, [this] {
    CloseTimer.stop();
    CloseMainWindow();
  });
}

TrayView::~TrayView() {
  CloseTimer.stop();
}

void TrayView::MinimizeToTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (main_) main_->showMinimized();
    if (output_ && output_->isVisible()) output_->showMinimized();
    return;
  }
  inTray_ = true;
  hidOutput_ = output_ && output_->isVisible();
  if (hidOutput_) output_->hide();
  if (main_) main_->hide();
  TrayIcon->show();
}

void TrayView::RestoreFromTray() {
  if (inTray_) {
    inTray_ = false;
    TrayIcon->hide();
    if (main_) main_->show();
    if (hidOutput_ && output_) output_->show();
    hidOutput_ = false;
  }
  if (main_ && main_->isMinimized()) main_->showNormal();
  if (output_ && output_->isMinimized()) output_->showNormal();
}

void TrayView::SetTrayIcon(int index) {
  iconIndex_ = index;
  TrayIcon->setIcon(Artwork::TrayIcon(index));
}

void TrayView::SetTrayHint(const QString &hint) {
  hint_ = hint;
  // The desktop's hints break lines at line feeds.
  TrayIcon->setToolTip(QString(hint).replace(QChar('\r'), QChar('\n')));
}

QWidget *TrayView::DialogParent() const {
  if (output_ && output_->isVisible()) return output_;
  return main_;
}

void TrayView::ShowFailure(const QString &text) {
  dialogs_.error(DialogParent(), text);
}

bool TrayView::ConfirmStop(const QString &question) {
  return dialogs_.warning(DialogParent(), question, DialogButtons::YesNo) == DialogButton::Yes;
}

QString TrayView::PauseCaption() const {
  return PauseItem->text();
}

void TrayView::SetPauseCaption(const QString &caption) {
  PauseItem->setText(caption);
}

void TrayView::StartCloseTimer() {
  CloseTimer.start();
}

void TrayView::CloseMainWindow() {
  if (main_) main_->close();
}

void TrayView::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::DoubleClick:
    OpenWindowClick();
    break;
  case QSystemTrayIcon::Trigger:
    if (main_) main_->activateWindow();
    TrayMenu->popup(QCursor::pos());
    break;
  default:
    if (main_) main_->activateWindow();
    break;
  }
}

void TrayView::OpenWindowClick() {
  if (events_) events_->TrayOpenWindow();
}

void TrayView::PauseClick() {
  if (events_) events_->TrayPauseClick();
}

void TrayView::ExitClick() {
  if (events_) events_->TrayExitClick();
}

} // namespace orv
