/*
 * Passes URLs, folders and files to the desktop through Qt's desktop services and the freedesktop
 * file-manager interface on the session bus. Restart and power-off go to the login manager on the
 * system bus. Each method reports false when no service took the request, and a failed reveal
 * falls back to opening the folder.
 */
#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace orv {

bool Desktop::OpenUrl(const QUrl &url) {
  return QDesktopServices::openUrl(url);
}

bool Desktop::OpenFolder(const QString &folder) {
  // A path that is missing or names a file returns false without asking the desktop.
  if (!QFileInfo(folder).isDir()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool Desktop::RevealFile(const QString &file) {
  const QFileInfo info(file);
  // A missing file still opens its folder. If that folder is missing too, the result is false.
  if (!info.exists()) return OpenFolder(info.absolutePath());
  QDBusInterface fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1", QDBusConnection::sessionBus());
  if (fileManager.isValid()) {
    const QDBusMessage reply = fileManager.call(
        "ShowItems", QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()},
        QString());
    // An error reply, like an absent file manager service, falls through to opening the containing
    // folder.
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  return OpenFolder(info.absolutePath());
}

namespace {

bool CallLogin(const char *method) {
  QDBusInterface login("org.freedesktop.login1", "/org/freedesktop/login1",
                       "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
  // Without a reachable login manager nothing is attempted and the result is false.
  if (!login.isValid()) return false;
  // true: let the login manager ask for authorisation when the policy wants it.
  const QDBusMessage reply = login.call(method, true);
  // True means only that the manager accepted the call, not that the machine has restarted or shut
  // down yet.
  return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool SystemPower::Restart() {
  return CallLogin("Reboot");
}
bool SystemPower::PowerOff() {
  return CallLogin("PowerOff");
}

} // namespace orv
