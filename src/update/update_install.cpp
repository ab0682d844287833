#include "update/update_install.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <cerrno>
#include <csignal>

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

bool StartUpdater(const QString &programFolder, const QString &stagingFolder) {
  const QString updater = WithSlash(programFolder) + kUpdaterName;
  return QProcess::startDetached(
      updater,
      {"--pid", QString::number(QCoreApplication::applicationPid()), "--staging", stagingFolder},
      programFolder);
}

UpgradeResult RunUpgrade(const UpgradeJob &job) {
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

  for (int i = 0; i < list->destinations.size(); ++i) {
    const QString &destination = list->destinations[i];
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) return UpgradeResult::WriteFailed;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents[i]) != contents[i].size() ||
        !out.commit())
      return UpgradeResult::WriteFailed;
    if (QFileInfo(destination).fileName() == list->programName)
      QFile::setPermissions(destination, QFile::permissions(destination) | QFile::ExeOwner |
                                             QFile::ExeGroup | QFile::ExeOther);
  }
  QDir(job.stagingFolder).removeRecursively();

  const QString program = programFolder + list->programName;
  return QProcess::startDetached(program, {}, programFolder) ? UpgradeResult::Done
                                                             : UpgradeResult::RestartFailed;
}

} // namespace orv
