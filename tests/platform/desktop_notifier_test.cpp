#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "platform/desktop_notifier.h"

namespace orv {
namespace {

// The notification service as a desktop runs it, answering on a private bus: it keeps what
// it was asked to show and gives each message the next id.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  struct Shown {
    QString appName, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
  };
  QList<Shown> shown;

public slots:
  uint Notify(const QString &appName, uint, const QString &icon, const QString &summary,
              const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
    shown.append({appName, icon, summary, body, actions, hints});
    return uint(shown.size()) + 40;
  }
};

// A bus of the test's own, so that nothing reaches the user's desktop.
class NotifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    serviceBus = "service" + id;
    clientBus = "client" + id;
    ASSERT_TRUE(QDBusConnection::connectToBus(address, serviceBus).isConnected());
    ASSERT_TRUE(QDBusConnection::connectToBus(address, clientBus).isConnected());
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(serviceBus);
    QDBusConnection::disconnectFromBus(clientBus);
    daemon.kill();
    daemon.waitForFinished();
  }
  void RunService() {
    QDBusConnection bus(serviceBus);
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
  }
  // What the service sends when the user presses a button or the message goes.
  void Send(const char *signal, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", signal);
    message.setArguments(arguments);
    ASSERT_TRUE(QDBusConnection(serviceBus).send(message));
  }

  QProcess daemon;
  QString address, serviceBus, clientBus;
  FakeNotificationService service;
};

TEST_F(NotifierTest, TheServiceShowsTheMessageAndItsButtonRunsTheActionOnce) {
  RunService();
  FreedesktopNotifier notifier(nullptr, clientBus);
  QStringList ran;
  notifier.Notify("Conversion finished", "2 converted, 1 failed", "Open Folder",
                  [&] { ran << "first"; });
  notifier.Notify("Conversion finished", "1 converted", "Open Folder", [&] { ran << "second"; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 2; }, 5000));
  const FakeNotificationService::Shown &first = service.shown[0];
  EXPECT_EQ(first.appName, "Orvanel");
  EXPECT_EQ(first.icon, "orvanel");
  EXPECT_EQ(first.summary, "Conversion finished");
  EXPECT_EQ(first.body, "2 converted, 1 failed");
  ASSERT_EQ(first.actions.size(), 2) << "one button: its key, then its label";
  EXPECT_EQ(first.actions[1], "Open Folder");
  EXPECT_EQ(first.hints.value("desktop-entry").toString(), "orvanel");
  QTest::qWait(100); // the ids come back

  const QString key = first.actions[0];
  Send("ActionInvoked", {uint(41), "some other key"});
  Send("ActionInvoked", {uint(99), key}); // a message of another program
  QTest::qWait(200);
  EXPECT_TRUE(ran.isEmpty());
  Send("ActionInvoked", {uint(41), key});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 5000));
  EXPECT_EQ(ran, QStringList{"first"});

  // A message that went away takes its button with it; a pressed one runs only once.
  Send("NotificationClosed", {uint(42), uint(2)});
  Send("ActionInvoked", {uint(42), key});
  Send("ActionInvoked", {uint(41), key});
  QTest::qWait(200);
  EXPECT_EQ(ran, QStringList{"first"});
}

// Without a notification service, or without any bus, a message is dropped quietly and
// nothing waits for it.
TEST_F(NotifierTest, WithoutAServiceNothingHappens) {
  for (const QString &bus : {clientBus, QString("no such connection")}) {
    SCOPED_TRACE(bus.toStdString());
    FreedesktopNotifier notifier(nullptr, bus);
    bool ran = false;
    notifier.Notify("Conversion finished", "1 converted", "Open Folder", [&] { ran = true; });
    QTest::qWait(300);
    EXPECT_FALSE(ran);
  }
}

} // namespace
} // namespace orv

#include "desktop_notifier_test.moc"
