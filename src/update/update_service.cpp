/*
 * Runs the update check from trigger to offer: CheckForUpdate starts one UpdateChecker at a time,
 * onCheckerFinished turns its status into messages, and Offer parses the signed text, turns away
 * stale, old or malformed offers, and either opens a page or hands the resolved files to the
 * update window. The busy flag keeps checks from overlapping and drives the wait cursor. The
 * effective user taken at construction decides which Setup.ini overrides count and whether the
 * program may update itself.
 */
#include "update/update_service.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <unistd.h>

#include "core/folders.h"
#include "core/version.h"
#include "update/update_day_counter.h"
#include "update/update_destination.h"
#include "update/update_text.h"

namespace orv {

namespace {

// Every place a file would be written must be writable by this user; an installed layout
// (a package, `cmake --install`) belongs to whoever installed it, and then only the product
// page can help. The superuser never updates itself: it would install as root what an
// ordinary user's settings pointed at.
bool MaySelfUpdate(uid_t user, const QString &programFolder, const QList<UpdateFile> &files) {
  if (user == 0) return false;
  if (!QFileInfo(programFolder).isWritable()) return false;
  if (QFileInfo::exists(programFolder + QLatin1String(kInstalledLayoutMarker))) return false;
  for (const UpdateFile &file : files) {
    QFileInfo info(file.destination);
    if (info.exists() && !info.isWritable()) return false;
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder)) folder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isWritable()) return false;
  }
  return true;
}

} // namespace

UpdateService::UpdateService(SetupIni ini, UpdatePrompts &prompts, QObject *parent)
    : QObject(parent), ini_(std::move(ini)), prompts_(prompts), user_(::geteuid()) {}

QUrl UpdateService::UpdateUrl() const {
  return LoadUpdateUrl(ini_, user_);
}

void UpdateService::RunDayCounter() {
  if (RunUpdateDayCounter(ini_, today_()).checkNow) CheckForUpdate(CheckMode::Automatic);
}

bool UpdateService::CheckForUpdate(CheckMode mode) {
  if (busy_) return false;
  mode_ = mode;
  SetBusy(true);
  // A new checker for each check, with the key loaded now, so a changed Setup.ini or key file
  // applies to the next check.
  checker_ = new UpdateChecker(network_, LoadUpdateKey(ini_, user_), this);
  connect(checker_, &UpdateChecker::Finished, this, &UpdateService::onCheckerFinished);
  checker_->Start(UpdateUrl());
  return true;
}

void UpdateService::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // mode_ is set before SetBusy(true) and cannot change while busy, so each wait cursor pushed
  // here is restored by the matching call.
  if (mode_ == CheckMode::Interactive) {
    if (busy)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QGuiApplication::restoreOverrideCursor();
  }
  emit BusyChanged(busy);
}

void UpdateService::onCheckerFinished(UpdateChecker::Status status, const QByteArray &text,
                                      const QByteArray &signature) {
  // deleteLater because this slot runs inside the checker's own signal; deleting it at once would
  // free the sender in the middle of its emit.
  checker_->deleteLater();
  checker_ = nullptr;
  SetBusy(false);
  const bool interactive = mode_ == CheckMode::Interactive;
  switch (status) {
  case UpdateChecker::Status::NetworkFailed:
    if (interactive) prompts_.Tell(kNetworkMessage);
    break;
  case UpdateChecker::Status::Unreadable:
    // Unlike a network failure, an unreadable reply is reported even for automatic checks.
    prompts_.Tell(kUnavailableMessage);
    break;
  case UpdateChecker::Status::Ok:
    Offer({text, signature});
    break;
  }
  emit CheckFinished();
}

void UpdateService::Offer(const SignedUpdateText &signedText) {
  const UpdateText text = ParseUpdateText(QString::fromUtf8(signedText.text));
  if (!IsUsableText(text, today_())) {
    prompts_.Tell(kUnavailableMessage);
    return;
  }
  if (!IsNewerVersion(*text.version, ReadVersion(kVersion).value_or(Version{}))) {
    if (mode_ == CheckMode::Interactive) prompts_.Tell(kNoUpdateMessage);
    return;
  }
  if (!text.hasDownload) return;
  if (!prompts_.Ask(text.message)) return;
  // An offer with a link, or with no files at all, only opens a page, and only for http or https
  // addresses; any other scheme ends the offer without a word.
  if (!text.link.isEmpty() || text.urls.isEmpty()) {
    const QUrl link(text.link);
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
      prompts_.OpenPage(link);
    return;
  }

  const QString programFolder = ini_.FolderPaths().programFolder;
  QList<UpdateFile> files;
  for (qsizetype i = 0; i < text.urls.size(); ++i) {
    const std::optional<QString> destination =
        ResolveDestination(programFolder, text.folders[i], text.urls[i]);
    if (!destination || !text.filesValid) {
      // A file that would land outside the program folder, a list that does not parse, or a
      // file without its digest.
      prompts_.Tell(kUnavailableMessage);
      return;
    }
    files << UpdateFile{QUrl(text.urls[i]), *destination, text.sha256s[i], text.sizes[i]};
  }
  // A user who may not write every destination gets the latest-version page instead of the update
  // window.
  if (!MaySelfUpdate(user_, programFolder, files)) {
    prompts_.OpenPage(QUrl(ini_.LatestVersionPage()));
    return;
  }
  prompts_.ShowUpdateWindow(files, signedText);
}

} // namespace orv
