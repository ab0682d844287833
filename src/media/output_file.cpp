#include "media/output_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr qint64 kStaleAfterSecs = 24 * 60 * 60;
const QString kMark = QStringLiteral(".orvanel-");
const QString kPartSuffix = QStringLiteral(".part");

QString HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return QStringLiteral("host");
  // The name is split at dashes from the right, so the host may hold any but a slash.
  return QString::fromLocal8Bit(name).replace(u'/', u'_');
}

QString ErrnoText(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

bool ProcessAlive(qint64 pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Errors by which a file system says it has no hard links.
bool NoHardLinks(int code) {
  return code == EPERM || code == EOPNOTSUPP || code == ENOTSUP || code == ENOSYS || code == EMLINK;
}

enum class Placed { Done, Taken, Unsupported, Failed };

Placed Link(const QByteArray &from, const QByteArray &to, int &code) {
  if (::link(from.constData(), to.constData()) == 0) {
    ::unlink(from.constData());
    return Placed::Done;
  }
  code = errno;
  if (code == EEXIST) return Placed::Taken;
  return NoHardLinks(code) ? Placed::Unsupported : Placed::Failed;
}

Placed RenameNoReplace(const QByteArray &from, const QByteArray &to, int &code) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
    return Placed::Done;
  code = errno;
  if (code == EEXIST) return Placed::Taken;
  return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP ? Placed::Unsupported
                                                                : Placed::Failed;
}

// The last resort: the exclusive create is the reservation; the rename then only replaces
// the empty file this run made.
Placed ReserveThenRename(const QByteArray &from, const QByteArray &to, int &code) {
  const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    code = errno;
    return code == EEXIST ? Placed::Taken : Placed::Failed;
  }
  ::close(fd);
  if (::rename(from.constData(), to.constData()) == 0) return Placed::Done;
  code = errno;
  ::unlink(to.constData());
  return Placed::Failed;
}

} // namespace

QString PartFileName(const QString &finalName, const QString &random) {
  const QFileInfo info(finalName);
  return info.dir().filePath(QStringLiteral(".") + info.fileName() + kMark + HostName() + u'-' +
                             QString::number(::getpid()) + u'-' + random + kPartSuffix);
}

bool IsPartFileName(const QString &fileName, QString *host, qint64 *pid) {
  if (!fileName.startsWith(u'.') || !fileName.endsWith(kPartSuffix)) return false;
  const int mark = fileName.lastIndexOf(kMark);
  if (mark <= 1) return false;
  const QString tail = fileName.mid(mark + kMark.size()).chopped(kPartSuffix.size());
  const int randomDash = tail.lastIndexOf(u'-');
  const int pidDash = randomDash > 0 ? tail.lastIndexOf(u'-', randomDash - 1) : -1;
  if (pidDash <= 0 || randomDash == tail.size() - 1) return false;
  bool ok = false;
  const qint64 number = tail.mid(pidDash + 1, randomDash - pidDash - 1).toLongLong(&ok);
  if (!ok || number <= 0) return false;
  if (host) *host = tail.left(pidDash);
  if (pid) *pid = number;
  return true;
}

int RemoveStalePartFiles(const QString &folder) {
  const QDir dir(folder);
  const QStringList names =
      dir.entryList(QStringList{QStringLiteral(".*") + kMark + u'*' + kPartSuffix},
                    QDir::Files | QDir::Hidden | QDir::System);
  const QString thisHost = HostName();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  int removed = 0;
  for (const QString &name : names) {
    QString host;
    qint64 pid = 0;
    if (!IsPartFileName(name, &host, &pid)) continue;
    const QFileInfo info(dir.filePath(name));
    const bool old = info.lastModified().toUTC().secsTo(now) > kStaleAfterSecs;
    // A process of another host cannot be asked; only age tells there.
    const bool dead = host == thisHost && !ProcessAlive(pid);
    if ((old || dead) && QFile::remove(info.filePath())) ++removed;
  }
  return removed;
}

bool OutputNameTaken(const QString &name) {
  struct stat st;
  if (::lstat(QFile::encodeName(name).constData(), &st) == 0) return true;
  const QFileInfo info(name);
  return !info.dir()
              .entryList(
                  QStringList{QStringLiteral(".") + info.fileName() + kMark + u'*' + kPartSuffix},
                  QDir::Files | QDir::Hidden | QDir::System)
              .isEmpty();
}

PartFile::~PartFile() {
  Discard();
}

bool PartFile::Create(const QString &finalName, bool overwrite, QString &error) {
  Discard();
  struct stat st;
  const QByteArray final = QFile::encodeName(finalName);
  if (overwrite && ::stat(final.constData(), &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    fd_ = ::open(final.constData(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error =
          QStringLiteral("Cannot open the output file '%1': %2").arg(finalName, ErrnoText(errno));
      return false;
    }
    direct_ = true;
    return true;
  }
  RemoveStalePartFiles(QFileInfo(finalName).absolutePath());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString random =
        QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    const QString path = PartFileName(finalName, random);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    if (errno != EEXIST) {
      error =
          QStringLiteral("Cannot open the output file '%1': %2").arg(finalName, ErrnoText(errno));
      return false;
    }
  }
  error = QStringLiteral("Cannot open the output file '%1': %2").arg(finalName, ErrnoText(EEXIST));
  return false;
}

QString PartFile::Publish(const QString &finalName, bool overwrite,
                          const std::function<QString(const QString &)> &nextName, QString &error) {
  if (fd_ < 0) {
    error = QStringLiteral("Nothing was written for '%1'").arg(finalName);
    return {};
  }
  if (direct_) {
    ::close(fd_);
    fd_ = -1;
    direct_ = false;
    return finalName;
  }
  // Without this a crash soon after could leave an empty file under the final name.
  const bool synced = ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS;
  const int syncError = errno;
  ::close(fd_);
  fd_ = -1;
  if (!synced) {
    error = QStringLiteral("Cannot write to '%1': %2").arg(finalName, ErrnoText(syncError));
    return {};
  }
  const QByteArray from = QFile::encodeName(path_);
  if (overwrite) {
    if (::rename(from.constData(), QFile::encodeName(finalName).constData()) != 0) {
      error =
          QStringLiteral("Cannot rename '%1' to '%2': %3").arg(path_, finalName, ErrnoText(errno));
      return {};
    }
    path_.clear();
    return finalName;
  }
  using Method = Placed (*)(const QByteArray &, const QByteArray &, int &);
  const Method methods[] = {&Link, &RenameNoReplace, &ReserveThenRename};
  int method = 0;
  QString name = finalName;
  while (!name.isEmpty()) {
    int code = 0;
    const Placed placed = methods[method](from, QFile::encodeName(name), code);
    switch (placed) {
    case Placed::Done:
      path_.clear();
      return name;
    case Placed::Taken:
      name = nextName ? nextName(name) : QString();
      if (name.isEmpty()) {
        error = QStringLiteral("File '%1' already exists").arg(finalName);
        return {};
      }
      break;
    case Placed::Unsupported:
      if (method + 1 < int(std::size(methods))) {
        ++method;
        break;
      }
      [[fallthrough]];
    case Placed::Failed:
      error = QStringLiteral("Cannot rename '%1' to '%2': %3").arg(path_, name, ErrnoText(code));
      return {};
    }
  }
  return {};
}

void PartFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
  path_.clear();
}

} // namespace orv
