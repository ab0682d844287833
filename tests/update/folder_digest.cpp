/*
 * Walks every entry under a folder, hidden and system ones included, and hashes them with SHA-256
 * in sorted path order, so equal trees give equal digests whatever order the directory listing
 * returns.
 */
#include "folder_digest.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace orv::test {

QByteArray FolderDigest(const QString &folder) {
  QStringList paths;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString &path : paths) {
    const QFileInfo info(path);
    // The NUL after each path keeps a path's end apart from the data hashed after it.
    hash.addData(path.toUtf8() + '\0');
    if (info.isSymLink()) {
      hash.addData("link:" + info.symLinkTarget().toUtf8());
    } else if (info.isDir()) {
      hash.addData("dir");
    } else {
      QFile file(path);
      hash.addData("file:");
      if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
      hash.addData(QByteArray::number(int(info.permissions())));
    }
  }
  return hash.result();
}

} // namespace orv::test
