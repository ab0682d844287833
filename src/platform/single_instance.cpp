#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// One line each: "activate", then "file <percent-encoded absolute path>" per file.
const QByteArray kActivate = "activate\n";
const QByteArray kFile = "file ";

// A start says its lines in milliseconds; anything beyond these is not a start of ours.
constexpr qint64 kMaxLine = 64 * 1024;
constexpr int kMaxFiles = 10000;
constexpr int kConnectionTimeLimitMs = 5000;

// Ours alone: a real folder (not a link), owned by us, closed to group and others.
bool IsPrivateFolder(const QString &folder, QString &why) {
  struct stat st {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = QStringLiteral("not a folder");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = QStringLiteral("owned by another user");
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    why = QStringLiteral("open to other users");
    return false;
  }
  return true;
}

// The folder for the lock and the socket, empty when there is none that only we can reach.
// Qt's own fallback would drop back to the shared temporary folder, so it is not asked.
QString PrivateFolder() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    folder = QDir::tempPath() + QStringLiteral("/orvanel-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700); // may exist already: checked below
  }
  QString why;
  if (!IsPrivateFolder(folder, why)) {
    qWarning("Running without the single-instance channel: %s: %s", qPrintable(folder),
             qPrintable(why));
    return {};
  }
  return folder;
}

bool PeerIsUs(const QLocalSocket &socket) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                      &size) == 0 &&
         cred.uid == ::geteuid();
}

// A name is taken only as an absolute path that the system could open.
bool UsableName(const QString &name) {
  return name.startsWith(QLatin1Char('/')) && !name.contains(QChar(0));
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
  return folder_.isEmpty() ? QString() : folder_ + "/" + name_;
}

bool SingleInstance::Claim(const QStringList &files) {
  if (folder_.isEmpty()) return true; // no private channel: this start runs by itself
  lock_ = std::make_unique<QLockFile>(folder_ + "/" + name_ + ".lock");
  lock_->setStaleLockTime(0); // stale only when its owner process is gone
  if (lock_->tryLock(0)) {
    QLocalServer::removeServer(SocketPath()); // left over by a crashed run
    server_.listen(SocketPath());
    return true;
  }
  lock_.reset();

  // Every connection keeps within what the first instance takes from one.
  QList<QByteArray> messages{kActivate};
  int inMessage = 0;
  for (const QString &file : files) {
    const QByteArray line = kFile + QUrl::toPercentEncoding(file) + '\n';
    if (!UsableName(file) || line.size() > kMaxLine) continue;
    if (inMessage == kMaxFiles) {
      messages.append(QByteArray());
      inMessage = 0;
    }
    messages.last() += line;
    ++inMessage;
  }

  // The first instance may still be starting: give its socket a moment to appear.
  QElapsedTimer waited;
  waited.start();
  qsizetype sent = 0;
  while (sent < messages.size() && waited.elapsed() < 1500) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(200)) {
      QThread::msleep(50);
      continue;
    }
    if (!PeerIsUs(socket)) {
      qWarning("Running by itself: the single-instance channel %s is answered by another user",
               qPrintable(SocketPath()));
      socket.abort();
      return true;
    }
    socket.write(messages[sent]);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kConnectionTimeLimitMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    ++sent;
    waited.restart();
  }
  return false;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket *socket = server_.nextPendingConnection()) {
    if (!PeerIsUs(*socket)) {
      qWarning("Single-instance channel: a connection from another user was refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto files = std::make_shared<QStringList>();
    auto cut = std::make_shared<bool>(false);
    const auto refuse = [socket, files, cut](const char *why) {
      qWarning("Single-instance channel: connection cut, %s", why);
      *cut = true;
      files->clear();
      socket->abort();
    };
    const auto drain = [this, socket, files, cut, refuse] {
      while (!*cut && socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) return refuse("a line too long");
        if (line == kActivate) {
          emit ActivationRequested();
        } else if (line.startsWith(kFile)) {
          if (files->size() == kMaxFiles) return refuse("too many files");
          const QString name = QUrl::fromPercentEncoding(line.mid(kFile.size()).chopped(1));
          if (UsableName(name)) files->append(name);
        }
      }
      if (!*cut && socket->bytesAvailable() > kMaxLine) refuse("a line too long");
    };
    auto *limit = new QTimer(socket);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [refuse] { refuse("too slow"); });
    limit->start(kConnectionTimeLimitMs);
    connect(socket, &QLocalSocket::readyRead, this, drain);
    // The files go together once the later start has said everything.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, files, cut, drain] {
      if (!*cut) drain();
      if (!*cut && !files->isEmpty()) emit FilesHanded(*files);
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) drain();
  }
}

} // namespace orv
