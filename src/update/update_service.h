#pragma once

#include <QDate>
#include <QObject>
#include <QUrl>
#include <functional>
#include <sys/types.h>

#include "core/setup_ini.h"
#include "update/update_checker.h"
#include "update/update_downloader.h"
#include "update/update_text.h"

namespace orv {

// What the check shows the user; the desktop program answers with message boxes, the update
// window and the web browser, tests with a recorder.
class UpdatePrompts {
public:
  virtual ~UpdatePrompts() = default;
  virtual void Tell(const QString &text) = 0; // "Tips", OK
  virtual bool Ask(const QString &text) = 0;  // "Tips", OK and Cancel; true for OK
  virtual bool OpenPage(const QUrl &url) = 0;
  // Shows the update window modally over these files of that text; returns when it has closed.
  virtual void ShowUpdateWindow(const QList<UpdateFile> &files,
                                const SignedUpdateText &signedText) = 0;
};

inline const QString kNetworkMessage =
    QStringLiteral("Can not updating, please check your network connection!");
inline const QString kUnavailableMessage =
    QStringLiteral("Server is unavailable, please try again later!");
inline const QString kNoUpdateMessage = QStringLiteral("No updates available now!");

enum class CheckMode { Automatic, Interactive };

// The update check: the update-day counter at the first show, the automatic check it may start,
// and the checks the user asks for. Only interactive checks report "no update" and network
// failures, and only they show the busy cursor. Main thread; the window thread never waits for
// the network.
class UpdateService : public QObject {
  Q_OBJECT
public:
  UpdateService(SetupIni ini, UpdatePrompts &prompts, QObject *parent = nullptr);

  // Test hooks: the network settings (stall time, trusted certificate) and today's date.
  void SetNetworkSettings(UpdateNetworkSettings settings) { network_ = std::move(settings); }
  void SetToday(std::function<QDate()> today) { today_ = std::move(today); }
  // The user whose trust decisions are made; this process's effective user unless set.
  void SetUser(uid_t user) { user_ = user; }

  // False when a check is already running (nothing happens then).
  bool CheckForUpdate(CheckMode mode);
  // Run once at the main window's first show; starts an automatic check when due.
  void RunDayCounter();
  bool Busy() const { return busy_; }

  // "UpdateURL" of Setup.ini where it may override, or the product's address.
  QUrl UpdateUrl() const;

signals:
  // Busy while the update text is being fetched: Check Now is disabled meanwhile.
  void BusyChanged(bool busy);
  // One check has ended, whatever its outcome (for tests and status displays).
  void CheckFinished();

private:
  void onCheckerFinished(UpdateChecker::Status status, const QByteArray &text,
                         const QByteArray &signature);
  void Offer(const SignedUpdateText &signedText);
  void SetBusy(bool busy);

  SetupIni ini_;
  UpdatePrompts &prompts_;
  UpdateNetworkSettings network_;
  std::function<QDate()> today_ = [] { return QDate::currentDate(); };
  UpdateChecker *checker_ = nullptr;
  CheckMode mode_ = CheckMode::Automatic;
  bool busy_ = false;
  uid_t user_;
};

} // namespace orv
