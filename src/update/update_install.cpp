#include "update/update_install.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "update/update_destination.h"
#include "update/update_list.h"

namespace orv {

namespace {

bool ProcessAlive(qint64 pid) {
  if (pid <= 0) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString WithSlash(const QString &folder) {
  return folder.endsWith('/') ? folder : folder + '/';
}

QByteArray ReadAtMost(const QString &path, qint64 bound) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bound);
}

// The files the signed staged text names, with where each goes; nothing when the text is
// missing, unsigned or unusable.
std::optional<QList<UpdateFile>> SignedFiles(const QString &stagingFolder,
                                             const QString &programFolder, const UpdateKey &key) {
  constexpr qint64 kTextBound = 1 << 20;
  const QString path = stagingFolder + '/' + kStagedTextName;
  const QByteArray text = ReadAtMost(path, kTextBound + 1);
  if (text.size() > kTextBound || !key.Verify(text, ReadAtMost(path + ".sig", 65)))
    return std::nullopt;
  const UpdateText parsed = ParseUpdateText(QString::fromUtf8(text));
  if (!IsUsableText(parsed, QDate::currentDate()) || !parsed.filesValid || parsed.urls.isEmpty())
    return std::nullopt;
  QList<UpdateFile> files;
  for (qsizetype i = 0; i < parsed.urls.size(); ++i) {
    const std::optional<QString> destination =
        ResolveDestination(programFolder, parsed.folders[i], parsed.urls[i]);
    if (!destination) return std::nullopt;
    files << UpdateFile{QUrl(parsed.urls[i]), *destination, parsed.sha256s[i], parsed.sizes[i]};
  }
  return files;
}

bool WriteNew(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written) file.remove();
  return written;
}

} // namespace

bool CompleteStaging(const QString &stagingFolder, const QString &programName,
                     const QList<UpdateFile> &files, const SignedUpdateText &signedText) {
  UpdateList list{programName, {}};
  for (const UpdateFile &file : files) list.destinations << file.destination;
  if (!WriteUpdateList(stagingFolder, list)) return false;
  const QString text = stagingFolder + '/' + kStagedTextName;
  if (!WriteNew(text, signedText.text) || !WriteNew(text + ".sig", signedText.signature))
    return false;
  for (const UpdateFile &file : files)
    if (!QDir().mkpath(QFileInfo(file.destination).absolutePath())) return false;
  return true;
}

bool StartUpdater(const QString &executablesFolder, const QString &stagingFolder) {
  const QString updater = WithSlash(executablesFolder) + kUpdaterName;
  return QProcess::startDetached(
      updater,
      {"--pid", QString::number(QCoreApplication::applicationPid()), "--staging", stagingFolder},
      executablesFolder);
}

namespace {

// One file on its way into place: the new bytes beside the destination, and the old file moved
// aside under a name of its own until every file is in.
struct Placement {
  QString destination;
  QString fresh;
  QString backup; // empty when there was no old file
  bool placed = false;
};

// An exclusive name beside destination, holding bytes with the given permissions.
QString WriteBeside(const QString &destination, const QByteArray &bytes,
                    QFile::Permissions permissions) {
  QTemporaryFile file(destination + QStringLiteral(".orvanel-new-XXXXXX"));
  file.setAutoRemove(false);
  if (!file.open()) return {};
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written || !file.setPermissions(permissions)) {
    file.remove();
    return {};
  }
  return file.fileName();
}

bool Rename(const QString &from, const QString &to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts every old file back and removes every new one; best effort, as far as it can go.
void Restore(QList<Placement> &placements) {
  for (qsizetype i = placements.size() - 1; i >= 0; --i) {
    Placement &p = placements[i];
    if (p.placed) {
      if (p.backup.isEmpty())
        QFile::remove(p.destination);
      else
        Rename(p.backup, p.destination);
    } else if (!p.backup.isEmpty()) {
      Rename(p.backup, p.destination);
    }
    if (!p.fresh.isEmpty()) QFile::remove(p.fresh);
  }
}

// Writes every file beside its destination first, then renames them all in one pass; on any
// failure the old files are put back, so the folder holds either the old or the new version.
bool PutInPlace(const QStringList &destinations, const QList<QByteArray> &contents,
                const QString &programName) {
  QList<Placement> placements;
  for (qsizetype i = 0; i < destinations.size(); ++i) {
    const QString &destination = destinations[i];
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
      Restore(placements);
      return false;
    }
    const QFileInfo old(destination);
    QFile::Permissions permissions =
        old.isFile() ? old.permissions()
                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (old.fileName() == programName)
      permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const QString fresh = WriteBeside(destination, contents[i], permissions);
    placements << Placement{destination, fresh, {}, false};
    if (fresh.isEmpty()) {
      Restore(placements);
      return false;
    }
  }
  for (Placement &p : placements) {
    if (QFileInfo(p.destination).exists() || QFileInfo(p.destination).isSymLink()) {
      // A fresh unique name for the old file; renaming onto it replaces the empty file.
      QTemporaryFile aside(p.destination + QStringLiteral(".orvanel-old-XXXXXX"));
      aside.setAutoRemove(false);
      if (!aside.open()) {
        Restore(placements);
        return false;
      }
      aside.close();
      if (!Rename(p.destination, aside.fileName())) {
        QFile::remove(aside.fileName());
        Restore(placements);
        return false;
      }
      p.backup = aside.fileName();
    }
    if (!Rename(p.fresh, p.destination)) {
      Restore(placements);
      return false;
    }
    p.fresh.clear();
    p.placed = true;
  }
  for (const Placement &p : placements)
    if (!p.backup.isEmpty()) QFile::remove(p.backup);
  return true;
}

// Removes the staging folder whatever the outcome, but only one the program made.
class StagingRemover {
public:
  explicit StagingRemover(QString folder) : folder_(std::move(folder)) {}
  ~StagingRemover() {
    if (QFileInfo(folder_).fileName().startsWith(kStagingPrefix)) QDir(folder_).removeRecursively();
  }
  StagingRemover(const StagingRemover &) = delete;
  StagingRemover &operator=(const StagingRemover &) = delete;

private:
  QString folder_;
};

} // namespace

UpgradeResult RunUpgrade(const UpgradeJob &job) {
  const StagingRemover remover(job.stagingFolder);
  const QDeadlineTimer deadline(job.waitMs);
  while (ProcessAlive(job.pid)) {
    if (deadline.hasExpired()) return UpgradeResult::ProgramStillRunning;
    QThread::msleep(50);
  }

  const QString programFolder = WithSlash(job.programFolder);
  const std::optional<UpdateList> list = ReadUpdateList(job.stagingFolder);
  if (!list || !job.key || !PlainFileNameOfUrl(list->programName)) return UpgradeResult::BadList;
  for (const QString &destination : list->destinations)
    if (!destination.startsWith(programFolder) || destination.contains("/../") ||
        !StaysInside(programFolder, destination))
      return UpgradeResult::BadList;

  // The list must name exactly the places the signed text gives, in its order.
  const std::optional<QList<UpdateFile>> files =
      SignedFiles(job.stagingFolder, programFolder, *job.key);
  if (!files || files->size() != list->destinations.size()) return UpgradeResult::BadList;
  for (int i = 0; i < files->size(); ++i)
    if ((*files)[i].destination != list->destinations[i]) return UpgradeResult::BadList;

  // Everything is checked before anything moves, and what is written is what was checked.
  QList<QByteArray> contents;
  for (int i = 0; i < files->size(); ++i) {
    const UpdateFile &expected = (*files)[i];
    const QString staged = job.stagingFolder + '/' + StagedFileName(i + 1);
    QFile file(staged);
    if (!file.open(QIODevice::ReadOnly) || file.size() != expected.size)
      return UpgradeResult::BadFile;
    contents << file.read(expected.size);
    if (contents.last().size() != expected.size ||
        QCryptographicHash::hash(contents.last(), QCryptographicHash::Sha256) != expected.sha256 ||
        !job.key->Verify(contents.last(), ReadAtMost(staged + ".sig", 65)))
      return UpgradeResult::BadFile;
  }

  if (!PutInPlace(list->destinations, contents, list->programName))
    return UpgradeResult::WriteFailed;

  const QString executables =
      job.executablesFolder.isEmpty() ? programFolder : WithSlash(job.executablesFolder);
  const QString program = executables + list->programName;
  return QProcess::startDetached(program, {}, executables) ? UpgradeResult::Done
                                                           : UpgradeResult::RestartFailed;
}

} // namespace orv
