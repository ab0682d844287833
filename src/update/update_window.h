#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

#include "core/setup_ini.h"
#include "update/update_downloader.h"
#include "update/update_text.h"

class QLabel;
class QPushButton;

namespace orv {

class Dialogs;
class Gauge;

// What the update window needs besides its files.
struct UpdateWindowSetup {
  QList<UpdateFile> files;
  SignedUpdateText signedText; // handed to the updater, which checks it again
  SetupIni ini;
  std::optional<UpdateKey> key; // none: every download fails its check
  UpdateNetworkSettings network;
  QString stagingRoot; // a private folder for this update's files is made under it
  QString programName; // the executable's file name, first line of "Update.dat"
  // Starts the updater for the staged folder; true when it started.
  std::function<bool(const QString &stagingFolder)> startUpdater;
  // Ends the program so that the updater can replace it.
  std::function<void()> quitProgram;
  std::function<QDate()> today = [] { return QDate::currentDate(); };
};

inline const QString kDownloadErrorMessage =
    QStringLiteral("Downloading error! Please try again later.");
inline const QString kDownloadFinishedMessage =
    QStringLiteral("Downloading finished, the software will restart to complete update.");
inline const QString kRestartFailedMessage =
    QStringLiteral("Restart failed, please close other programs and try again.");
inline const QString kCancelQuestion = QStringLiteral("In updating process, are you sure to exit?");

// "Update": downloads the files of a newer version into a private staging folder with a
// counter and a gauge, then hands over to the updater. Cancel and every failure leave the
// program folder as it was. Main thread.
class UpdateWindow : public QDialog {
  Q_OBJECT
public:
  UpdateWindow(UpdateWindowSetup setup, Dialogs &dialogs, QWidget *parent = nullptr);

  QLabel *counterLabel = nullptr;
  Gauge *progressGauge = nullptr;
  QPushButton *cancelButton = nullptr;

  void reject() override; // Escape asks like Cancel does

protected:
  void showEvent(QShowEvent *event) override;

private:
  void onStartTimerTimeout();
  void onCancelClicked();
  void onFileStarted(int index, int count);
  void onProgress(qint64 receivedBytes, qint64 totalBytes);
  void onDownloadFinished(UpdateDownloader::Status status);
  void Close();

  UpdateWindowSetup setup_;
  Dialogs &dialogs_;
  UpdateDownloader downloader_;
  QString staging_;
  bool started_ = false;
};

} // namespace orv
