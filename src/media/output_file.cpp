#include "media/output_file.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_name.h"

namespace orv {

namespace {

constexpr qint64 kStaleAfterSecs = 24 * 60 * 60;
const QString kMark = QStringLiteral(".orvanel-");
const QString kPartSuffix = QStringLiteral(".part");

// What a temporary's name holds besides the final name, at its longest, in bytes: the host
// (HOST_NAME_MAX), a process number and the random part (8 hex digits), with their dot, marks
// and dashes. The longest final name that fits whole beside them in a name of NAME_MAX bytes
// does not depend on this host, so every run finds the same temporary for a final name.
constexpr int kNameMaxBytes = 255;
constexpr int kHostMaxBytes = 64;
constexpr int kPidMaxDigits = 10;
constexpr int kWholeNameMaxBytes =
    kNameMaxBytes - 1 - 9 /* .orvanel- */ - kHostMaxBytes - 1 - kPidMaxDigits - 1 - 8 - 5;
// A longer one keeps its head and a digest of the whole, after this.
const QString kCutMark = QStringLiteral("~");
constexpr int kDigestChars = 12;

QString HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return QStringLiteral("host");
  // The name is split at dashes from the right, so the host may hold any but a slash.
  QString host = QString::fromLocal8Bit(name).replace(u'/', u'_');
  while (NativeName(host).size() > kHostMaxBytes) host.chop(1);
  return host;
}

// The part of a temporary's name that stands for finalName (no folder): the name itself, or,
// when that is too long to fit, its head cut between two characters and a digest of the whole.
QString PartStem(const QString &fileName) {
  const QByteArray whole = NativeName(fileName);
  if (whole.size() <= kWholeNameMaxBytes) return fileName;
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex())
          .left(kDigestChars);
  const qsizetype room = kWholeNameMaxBytes - kCutMark.size() - kDigestChars;
  qsizetype end = 0;
  qsizetype bytes = 0;
  while (end < fileName.size()) {
    const qsizetype next =
        end + (fileName[end].isHighSurrogate() && end + 1 < fileName.size() ? 2 : 1);
    bytes += NativeName(QStringView(fileName).mid(end, next - end)).size();
    if (bytes > room) break;
    end = next;
  }
  return fileName.left(end) + kCutMark + digest;
}

struct PartName {
  QString stem; // what stands for the final name
  QString host;
  qint64 pid = 0;
};

std::optional<PartName> ParsePartName(const QString &fileName) {
  if (!fileName.startsWith(u'.') || !fileName.endsWith(kPartSuffix)) return std::nullopt;
  const qsizetype mark = fileName.lastIndexOf(kMark);
  if (mark <= 1) return std::nullopt;
  const QString tail = fileName.mid(mark + kMark.size()).chopped(kPartSuffix.size());
  const qsizetype randomDash = tail.lastIndexOf(u'-');
  const qsizetype pidDash = randomDash > 0 ? tail.lastIndexOf(u'-', randomDash - 1) : -1;
  if (pidDash <= 0 || randomDash == tail.size() - 1) return std::nullopt;
  bool ok = false;
  const qint64 number = tail.mid(pidDash + 1, randomDash - pidDash - 1).toLongLong(&ok);
  if (!ok || number <= 0) return std::nullopt;
  return PartName{fileName.mid(1, mark - 1), tail.left(pidDash), number};
}

// The folder part of a name, with its last slash; empty for a bare name.
QString FolderOf(const QString &name) {
  return name.left(name.lastIndexOf(u'/') + 1);
}

// The names in folder, as the system gives them (a listing through Qt would change the bytes
// that are not UTF-8); false when it cannot be read.
bool ListFolder(const QString &folder, QStringList &names) {
  DIR *dir = ::opendir(NativeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
  if (!dir) return false;
  while (const dirent *entry = ::readdir(dir)) names << NameFromNative(entry->d_name);
  ::closedir(dir);
  return true;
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
  const QString folder = FolderOf(finalName);
  return folder + u'.' + PartStem(finalName.mid(folder.size())) + kMark + HostName() + u'-' +
         QString::number(::getpid()) + u'-' + random + kPartSuffix;
}

bool IsPartFileName(const QString &fileName, QString *host, qint64 *pid) {
  const std::optional<PartName> part = ParsePartName(fileName);
  if (!part) return false;
  if (host) *host = part->host;
  if (pid) *pid = part->pid;
  return true;
}

int RemoveStalePartFiles(const QString &folder) {
  QStringList names;
  if (!ListFolder(folder, names)) return 0;
  const QString prefix = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
  const QString thisHost = HostName();
  const time_t now = ::time(nullptr);
  int removed = 0;
  for (const QString &name : names) {
    const std::optional<PartName> part = ParsePartName(name);
    if (!part) continue;
    const QByteArray path = NativeName(prefix + name);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool old = now - st.st_mtime > kStaleAfterSecs;
    // A process of another host cannot be asked; only age tells there.
    const bool dead = part->host == thisHost && !ProcessAlive(part->pid);
    if ((old || dead) && ::unlink(path.constData()) == 0) ++removed;
  }
  return removed;
}

bool OutputNameTaken(const QString &name) {
  struct stat st;
  if (::lstat(NativeName(name).constData(), &st) == 0) return true;
  // Compared as text: the name may hold what a pattern would read as wildcards.
  const QString folder = FolderOf(name);
  const QString stem = PartStem(name.mid(folder.size()));
  QStringList names;
  ListFolder(folder, names);
  for (const QString &entry : names) {
    const std::optional<PartName> part = ParsePartName(entry);
    if (part && part->stem == stem) return true;
  }
  return false;
}

PartFile::~PartFile() {
  Discard();
}

bool PartFile::Create(const QString &finalName, bool overwrite, QString &error) {
  Discard();
  struct stat st;
  const QByteArray final = NativeName(finalName);
  if (overwrite && ::stat(final.constData(), &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    fd_ = ::open(final.constData(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      lastErrno_ = errno;
      error = QStringLiteral("Cannot open the output file '%1': %2")
                  .arg(finalName, SystemErrorText(lastErrno_));
      return false;
    }
    direct_ = true;
    return true;
  }
  RemoveStalePartFiles(FolderOf(finalName));
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString random =
        QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    const QString path = PartFileName(finalName, random);
    // Read as well: a muxer's second pass (MP4's index moved to the front) reads back what it
    // wrote, through this descriptor rather than by name.
    const int fd = ::open(NativeName(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    if (errno != EEXIST) {
      lastErrno_ = errno;
      error = QStringLiteral("Cannot open the output file '%1': %2")
                  .arg(finalName, SystemErrorText(lastErrno_));
      return false;
    }
  }
  error = QStringLiteral("Cannot open the output file '%1': %2")
              .arg(finalName, SystemErrorText(EEXIST));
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
    lastErrno_ = syncError;
    error = QStringLiteral("Cannot write to '%1': %2").arg(finalName, SystemErrorText(syncError));
    return {};
  }
  const QByteArray from = NativeName(path_);
  if (overwrite) {
    if (::rename(from.constData(), NativeName(finalName).constData()) != 0) {
      error = QStringLiteral("Cannot rename '%1' to '%2': %3")
                  .arg(path_, finalName, SystemErrorText(errno));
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
    const Placed placed = methods[method](from, NativeName(name), code);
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
      error =
          QStringLiteral("Cannot rename '%1' to '%2': %3").arg(path_, name, SystemErrorText(code));
      return {};
    }
  }
  return {};
}

void PartFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!path_.isEmpty()) ::unlink(NativeName(path_).constData());
  path_.clear();
}

} // namespace orv
