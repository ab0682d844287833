/*
 * Sends notifications to the freedesktop service without waiting, and keeps each button callback
 * under the id that the service's answer carries. The callback stays until the service reports
 * that the button was pressed or the message was closed. The constructor subscribes to both of
 * those signals, and Notify looks up the bus the same way. If the bus is not connected, no signals
 * are subscribed and Notify sends nothing.
 */
#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/version.h"

namespace orv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kActionKey = QStringLiteral("button");
constexpr int kDefaultExpiry = -1; // the service decides how long the message stays

QDBusConnection Bus(const QString &name) {
  // An empty name selects the session bus; otherwise the connection already registered under that
  // name is used.
  return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QObject *parent, const QString &busName)
    : QObject(parent), busName_(busName) {
  QDBusConnection bus = Bus(busName_);
  if (!bus.isConnected()) return;
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(onServiceActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onServiceNotificationClosed(uint, uint)));
}

void FreedesktopNotifier::Notify(const QString &summary, const QString &body,
                                 const QString &actionLabel, std::function<void()> onAction) {
  QDBusConnection bus = Bus(busName_);
  if (!bus.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The desktop entry lets the service show the program's name and icon.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("orvanel")}};
  const QStringList actions =
      actionLabel.isEmpty() ? QStringList{} : QStringList{kActionKey, actionLabel};
  // The arguments follow the specification's Notify order. Replaces-id 0 asks for a new message
  // instead of replacing an earlier one.
  call << QString::fromUtf8(kAppTitle) << uint(0) << QStringLiteral("orvanel") << summary << body
       << actions << hints << kDefaultExpiry;
  // No service running: the call fails at once and is forgotten. Never started on demand.
  call.setAutoStartService(false);
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, onAction = std::move(onAction)](QDBusPendingCallWatcher *finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            // The id is known only once the answer arrives, so the callback is stored here. An
            // error reply or a null callback stores nothing.
            if (reply.isValid() && onAction) actions_.insert(reply.value(), onAction);
          });
}

void FreedesktopNotifier::onServiceActionInvoked(uint id, const QString &actionKey) {
  // Only the button's own key counts; any other action key is ignored.
  if (actionKey != kActionKey) return;
  // take removes the entry, so a repeated signal for the same id runs nothing. Ids this object
  // never stored yield an empty function.
  const std::function<void()> action = actions_.take(id);
  if (action) action();
}

void FreedesktopNotifier::onServiceNotificationClosed(uint id, uint) {
  // A close for any reason drops the stored callback, so entries do not pile up over many batches.
  actions_.remove(id);
}

} // namespace orv
