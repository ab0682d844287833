/*
 * Turns a destination line and a URL into a path inside the program folder, refusing anything that
 * could land elsewhere. PlainFileNameOfUrl limits the file name. ResolveDestination cleans the
 * folder part as text, then asks StaysInside, which resolves the existing part of the path through
 * links and compares it with the program folder's canonical path.
 */
#include "update/update_destination.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace orv {

namespace {

bool IsPlainName(const QString &name) {
  if (name.isEmpty() || name == "." || name == "..") return false;
  for (const QChar c : name) {
    if (c.isLetterOrNumber()) continue;
    // Anything else, such as "%" or "?", refuses the name, so "a%20b" or "x?y=1" gives nothing.
    if (QStringLiteral(" ._-+~()").contains(c)) continue;
    return false;
  }
  return true;
}

// The deepest part of path that exists, resolved through links.
QString CanonicalExistingPart(QString path) {
  while (!path.isEmpty()) {
    const QFileInfo info(path);
    // isSymLink also catches a dangling link, for which exists is false.
    if (info.exists() || info.isSymLink()) {
      const QString canonical = info.canonicalFilePath();
      return canonical.isEmpty() ? QString() : canonical; // a dangling link resolves to nothing
    }
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0) return QStringLiteral("/");
    path = path.left(slash);
  }
  return QString();
}

} // namespace

std::optional<QString> PlainFileNameOfUrl(const QString &url) {
  // With no slash, lastIndexOf gives -1, so the whole string is the name.
  const QString name = url.mid(url.lastIndexOf('/') + 1);
  if (!IsPlainName(name)) return std::nullopt;
  return name;
}

bool StaysInside(const QString &folder, const QString &path) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return false;
  const QString resolved = CanonicalExistingPart(QDir::cleanPath(path));
  if (resolved.isEmpty()) return false;
  // The trailing '/' keeps a root of /opt/orv from accepting /opt/orvanel/x.
  return resolved == root || resolved.startsWith(root == "/" ? root : root + '/');
}

std::optional<QString> ResolveDestination(const QString &programFolder,
                                          const QString &destinationLine, const QString &url) {
  const std::optional<QString> name = PlainFileNameOfUrl(url);
  if (!name) return std::nullopt;

  // Backslashes become slashes, so a remainder of "\data\x" becomes "/data/x" and then "data/x".
  QString folder = destinationLine.mid(8);
  folder.replace('\\', '/');
  if (folder.startsWith('/')) folder.remove(0, 1);
  // A second separator, a drive letter or a home folder would all name a place outside.
  if (folder.startsWith('/') || folder.startsWith('~') || folder.contains(':')) return std::nullopt;
  QStringList parts;
  for (const QString &part : folder.split('/', Qt::SkipEmptyParts)) {
    if (part == ".") continue;
    // ".." is refused rather than collapsed, as are NUL, CR and LF inside a part.
    if (part == ".." || part.contains(QChar(0)) || part.contains('\r') || part.contains('\n'))
      return std::nullopt;
    parts << part;
  }
  QString base = programFolder;
  if (!base.endsWith('/')) base += '/';
  // A program folder of /opt/orv, parts [data] and the name a.bin give /opt/orv/data/a.bin.
  const QString path = base + (parts.isEmpty() ? QString() : parts.join('/') + '/') + *name;
  // The text checks above cannot see links already on disk; StaysInside catches a folder that
  // leads out through one.
  if (!StaysInside(base, path)) return std::nullopt;
  return path;
}

} // namespace orv
