/*
 * Runs the update dialog from first show to hand-over. A short timer after the first show makes a
 * staging folder under the setup's root and starts the downloader into it. The downloader's
 * FileStarted, Progress and Finished signals then drive the counter, the gauge and the outcome. On
 * success the staged files are completed with the signed text, the day counter is reset, and the
 * updater is started before the program is asked to quit. Cancel and Escape both go through
 * onCancelClicked, which asks first only when bytes have already arrived.
 */
#include "update/update_window.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "ui/dialogs.h"
#include "ui/gauge.h"
#include "update/update_day_counter.h"
#include "update/update_install.h"
#include "update/update_service.h"

namespace orv {

namespace {
// The gauge counts in thousandths, so that files beyond 2 GiB still fit an int.
constexpr int kGaugeSteps = 1000;
constexpr int kStartDelayMs = 500;
} // namespace

// setup_ is moved in before downloader_ reads its network and key; this works only because setup_
// is declared before downloader_ in the class. CustomizeWindowHint with only a title hint asks for
// a title bar without the usual window buttons.
UpdateWindow::UpdateWindow(UpdateWindowSetup setup, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      setup_(std::move(setup)), dialogs_(dialogs), downloader_(setup_.network, setup_.key) {
  setWindowTitle(QStringLiteral("Update"));
  setFixedSize(436, 145);
  auto *updatingLabel = new QLabel(QStringLiteral("Updating ..."), this);
  updatingLabel->setGeometry(16, 14, 300, 20);
  counterLabel = new QLabel(QStringLiteral("[1/1]"), this);
  counterLabel->setGeometry(330, 14, 90, 20);
  counterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progressGauge = new Gauge(this);
  progressGauge->setGeometry(16, 46, 404, 22);
  // The gauge holds a share of the current file in thousandths, not bytes.
  progressGauge->SetRange(0, kGaugeSteps);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton->setGeometry(330, 100, 90, 28);
  connect(cancelButton, &QPushButton::clicked, this, &UpdateWindow::onCancelClicked);
  connect(&downloader_, &UpdateDownloader::FileStarted, this, &UpdateWindow::onFileStarted);
  connect(&downloader_, &UpdateDownloader::Progress, this, &UpdateWindow::onProgress);
  connect(&downloader_, &UpdateDownloader::Finished, this, &UpdateWindow::onDownloadFinished);
}

void UpdateWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Shows the file count until the first FileStarted arrives. started_ keeps a second show from
  // starting the download again.
  counterLabel->setText(QStringLiteral("[1/%1]").arg(setup_.files.size()));
  if (!started_) {
    started_ = true;
    // Started from a timer rather than here, so showEvent returns and the window is shown before
    // any work begins.
    QTimer::singleShot(kStartDelayMs, this, &UpdateWindow::onStartTimerTimeout);
  }
}

void UpdateWindow::onStartTimerTimeout() {
  staging_ = CreateStagingFolder(setup_.stagingRoot);
  // An empty path means no staging folder could be made. Either failure shows the download error
  // and closes without any Finished signal.
  if (staging_.isEmpty() || !downloader_.Start(setup_.files, staging_)) {
    dialogs_.Tips(this, kDownloadErrorMessage);
    Close();
  }
}

void UpdateWindow::onFileStarted(int index, int count) {
  counterLabel->setText(QStringLiteral("[%1/%2]").arg(index).arg(count));
  progressGauge->SetValue(0);
  progressGauge->SetText(Gauge::PercentText(0));
}

void UpdateWindow::onProgress(qint64 receivedBytes, qint64 totalBytes) {
  // A zero or unknown total counts as complete. Example: 1,500,000 of 3,000,000 bytes gives share
  // 0.5, gauge 500 and text 50%.
  const double share = totalBytes > 0 ? double(receivedBytes) / double(totalBytes) : 1.0;
  progressGauge->SetValue(int(share * kGaugeSteps));
  progressGauge->SetText(Gauge::PercentText(int(std::nearbyint(share * 100))));
}

void UpdateWindow::onCancelClicked() {
  // With nothing running, a click does nothing.
  if (!downloader_.Running()) return;
  // Asks only once something has arrived. Any answer but Ok keeps the download going.
  if (downloader_.Received() > 0 &&
      dialogs_.Tips(this, kCancelQuestion, DialogButtons::OkCancel) != DialogButton::Ok)
    return;
  downloader_.Cancel(); // Finished(Cancelled) closes the window
}

void UpdateWindow::reject() {
  // When idle, Escape closes at once.
  if (downloader_.Running())
    onCancelClicked();
  else
    Close();
}

// Every branch ends at the final Close, except a started updater, which closes, asks the program
// to quit and returns.
void UpdateWindow::onDownloadFinished(UpdateDownloader::Status status) {
  switch (status) {
  case UpdateDownloader::Status::Cancelled:
    break;
  case UpdateDownloader::Status::NetworkFailed:
    dialogs_.Tips(this, kNetworkMessage);
    break;
  case UpdateDownloader::Status::Failed:
    dialogs_.Tips(this, kDownloadErrorMessage);
    break;
  case UpdateDownloader::Status::Ok:
    // If completion fails, the staging folder is removed so nothing half-made is left behind.
    if (!CompleteStaging(staging_, setup_.programName, setup_.files, setup_.signedText)) {
      QDir(staging_).removeRecursively();
      dialogs_.Tips(this, kDownloadErrorMessage);
      break;
    }
    progressGauge->SetValue(kGaugeSteps);
    progressGauge->SetText(Gauge::PercentText(100));
    dialogs_.Tips(this, kDownloadFinishedMessage);
    // The day counter is reset only after the staged files are complete.
    ResetUpdateDayCounter(setup_.ini, setup_.today());
    // A missing startUpdater counts as a failed start: the folder is removed and the restart
    // message is shown.
    if (setup_.startUpdater && setup_.startUpdater(staging_)) {
      Close();
      if (setup_.quitProgram) setup_.quitProgram();
      return;
    }
    QDir(staging_).removeRecursively();
    dialogs_.Tips(this, kRestartFailedMessage);
    break;
  }
  Close();
}

void UpdateWindow::Close() {
  // Calls done directly, so the reject override, which would route back to cancel, is skipped.
  QDialog::done(QDialog::Rejected);
}

} // namespace orv
