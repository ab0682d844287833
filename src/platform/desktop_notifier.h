#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace orv {

// A passing message on the desktop with one button, such as the end of a batch with "Open
// Folder". Where nothing shows such messages, nothing happens: no error, no wait.
class DesktopNotifier {
public:
  virtual ~DesktopNotifier() = default;
  // onAction runs on the window thread if the user presses the button.
  virtual void Notify(const QString &summary, const QString &body, const QString &actionLabel,
                      std::function<void()> onAction) = 0;
};

// The freedesktop notification service (org.freedesktop.Notifications) on the session bus, or
// on the bus connection registered under busName. The call is made without waiting for its
// answer, so a slow or missing service never holds the window thread.
class FreedesktopNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT
public:
  explicit FreedesktopNotifier(QObject *parent = nullptr, const QString &busName = {});
  void Notify(const QString &summary, const QString &body, const QString &actionLabel,
              std::function<void()> onAction) override;

private slots:
  void onServiceActionInvoked(uint id, const QString &actionKey);
  void onServiceNotificationClosed(uint id, uint reason);

private:
  QString busName_;
  QHash<uint, std::function<void()>> actions_; // by the id the service gave
};

// For tests: keeps every message; PressAction plays the user's press on one of them.
class RecordingNotifier : public DesktopNotifier {
public:
  struct Note {
    QString summary, body, actionLabel;
    std::function<void()> onAction;
  };
  void Notify(const QString &summary, const QString &body, const QString &actionLabel,
              std::function<void()> onAction) override {
    notes.append({summary, body, actionLabel, std::move(onAction)});
  }
  void PressAction(int index) const {
    if (notes.at(index).onAction) notes.at(index).onAction();
  }
  QList<Note> notes;
};

} // namespace orv
