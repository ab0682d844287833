#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <memory>

namespace orv {

namespace {

// One line each: "activate", then "file <percent-encoded absolute path>" per file.
const QByteArray kActivate = "activate\n";
const QByteArray kFile = "file ";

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

bool SingleInstance::Claim(const QStringList &files) {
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
      QByteArray message = kActivate;
      for (const QString &file : files) message += kFile + QUrl::toPercentEncoding(file) + '\n';
      socket.write(message);
      while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(500)) {
      }
      socket.disconnectFromServer();
      return false;
    }
    QThread::msleep(50);
  }
  return false;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket *socket = server_.nextPendingConnection()) {
    auto files = std::make_shared<QStringList>();
    const auto drain = [this, socket, files] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        if (line == kActivate) {
          emit ActivationRequested();
        } else if (line.startsWith(kFile) && line.endsWith('\n')) {
          files->append(QUrl::fromPercentEncoding(line.mid(kFile.size()).chopped(1)));
        }
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    // The files go together once the later start has said everything.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, files, drain] {
      drain();
      if (!files->isEmpty()) emit FilesHanded(*files);
      socket->deleteLater();
    });
  }
}

} // namespace orv
