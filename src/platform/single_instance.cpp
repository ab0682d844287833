#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace orv {

namespace {

const QByteArray kActivate = "activate\n";

QString PrivateFolder() {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  return runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), name_(name), folder_(PrivateFolder()) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
  server_.close();
}

QString SingleInstance::SocketPath() const {
  return folder_ + "/" + name_;
}

bool SingleInstance::Claim() {
  lock_ = std::make_unique<QLockFile>(folder_ + "/" + name_ + ".lock");
  lock_->setStaleLockTime(0); // stale only when its owner process is gone
  if (lock_->tryLock(0)) {
    QLocalServer::removeServer(SocketPath()); // left over by a crashed run
    server_.listen(SocketPath());
    return true;
  }
  lock_.reset();

  // The first instance may still be starting: give its socket a moment to appear.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 1500) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(200)) {
      socket.write(kActivate);
      socket.waitForBytesWritten(500);
      socket.disconnectFromServer();
      return false;
    }
    QThread::msleep(50);
  }
  return false;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket *socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->canReadLine() && socket->readLine() == kActivate) emit ActivationRequested();
    });
  }
}

} // namespace orv
