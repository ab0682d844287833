/*
 * Finds the gallery's category folders, lists their pictures, and removes or hides pictures.
 * AddNumberedPicture copies new pictures in under free numbers. GalleryFolders keeps both folders
 * with a trailing slash, and an empty data folder stands for "none". The hidden list lives in the
 * data folder; HiddenPictures reads it afresh on each call, which List uses, and Hide rewrites it
 * whole, so nothing is cached between calls. Paths are compared only after QDir::cleanPath on both
 * sides.
 */
#include "editors/gallery_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "core/folders.h"
#include "core/replace_file.h"

namespace orv {

namespace {

const QString kHiddenListName = QStringLiteral("hidden-pictures.txt");

// A folder that exists (made when missing) and takes new files.
bool UsableFolder(const QString &folder) {
  // mkpath also succeeds for a folder that already exists; the writable check then decides whether
  // it can take new files.
  if (!QDir().mkpath(folder)) return false;
  const QFileInfo info(folder);
  return info.isDir() && info.isWritable();
}

} // namespace

const std::array<GalleryCategoryInfo, kGalleryCategoryCount> &GalleryCategories() {
  // Built once on first use. In each pair the first string is the tab caption and the second the
  // folder under Example/, so "Animated GIF" lives in "Animated".
  static const std::array<GalleryCategoryInfo, kGalleryCategoryCount> categories{{
      {"Protection", "Protection"},
      {"Business", "Business"},
      {"Love", "Love"},
      {"Festival", "Festival"},
      {"Icon", "Icon"},
      {"Feature", "Feature"},
      {"Digital", "Digital"},
      {"Cute", "Cute"},
      {"Life", "Life"},
      {"Animated GIF", "Animated"},
      {"User-defined", "User"},
  }};
  return categories;
}

const QStringList &GalleryExtensions() {
  static const QStringList extensions{
      ".bay",   ".bmp", ".cr2", ".crw",  ".cur", ".dcm", ".dcr",  ".dcx", ".dib",
      ".dic",   ".emf", ".fax", ".g3f",  ".g3n", ".gif", ".icb",  ".ico", ".j2k",
      ".jp2",   ".jpc", ".jpe", ".jpeg", ".jpg", ".mrw", ".nef",  ".orf", ".pcx",
      ".pef",   ".pgm", ".png", ".ppm",  ".psd", ".pxm", ".raf",  ".raw", ".srf",
      ".targa", ".tga", ".tif", ".tiff", ".vda", ".vst", ".wbmp", ".wmf", ".x3f"};
  return extensions;
}

bool IsGalleryPicture(const QString &fileName) {
  const QString suffix = QFileInfo(fileName).suffix();
  // A name with no extension, or one ending in a dot, has an empty suffix and never counts as a
  // picture.
  if (suffix.isEmpty()) return false;
  // Lower-casing lets "PHOTO.JPG" match ".jpg".
  return GalleryExtensions().contains(QLatin1Char('.') + suffix.toLower());
}

QString GalleryOpenFilter() {
  QStringList patterns;
  for (const QString &e : GalleryExtensions()) patterns << QLatin1Char('*') + e;
  // Gives "All pictures|*.bay;*.bmp;...;*.x3f", in list order.
  return QStringLiteral("All pictures|") + patterns.join(QLatin1Char(';'));
}

QString GalleryDataFolder() {
  QString folder = qEnvironmentVariable("ORVANEL_DATA_DIR");
  // If both the variable and the platform location are empty, the result is empty; that turns off
  // hiding and the data-folder fallback.
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder.isEmpty() ? QString() : WithTrailingSlash(folder);
}

GalleryFolders::GalleryFolders(QString programFolder, QString dataFolder, FileRemover remover)
    : programFolder_(WithTrailingSlash(programFolder)),
      dataFolder_(dataFolder.isEmpty() ? QString() : WithTrailingSlash(dataFolder)) {
  SetFileRemover(std::move(remover));
}

void GalleryFolders::SetFileRemover(FileRemover remover) {
  // An empty remover is replaced by plain QFile::remove, so remover_ is always callable.
  remover_ = remover ? std::move(remover) : [](const QString &path) { return QFile::remove(path); };
}

QString GalleryFolders::CategoryFolder(GalleryCategory category) const {
  const QString name = QString::fromLatin1(GalleryCategories()[int(category)].folder);
  const QString inProgram = programFolder_ + QStringLiteral("Example/") + name + '/';
  // The ready-made categories are always in the program folder and are never created here.
  if (category != GalleryCategory::User) return inProgram;
  // The program folder is also kept when there is no data folder to fall back on, and it is then
  // returned even if it cannot be used.
  if (UsableFolder(inProgram) || dataFolder_.isEmpty()) return inProgram;
  const QString inData = dataFolder_ + QStringLiteral("Example/") + name + '/';
  // A failed mkpath is not reported; listing a missing folder yields no items.
  QDir().mkpath(inData);
  return inData;
}

QStringList GalleryFolders::List(const QString &folder) const {
  const QStringList hidden = HiddenPictures();
  QStringList items;
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &entry : entries) {
    const QString path = WithTrailingSlash(folder) + entry.fileName();
    // The candidate is cleaned too, because the hidden list stores cleaned paths.
    if (!hidden.contains(QDir::cleanPath(path))) items << path;
  }
  return items;
}

GalleryFolders::Removal GalleryFolders::Remove(const QString &path) {
  if (remover_(path)) return Removal::Deleted;
  // If removal failed but the file is already gone, there is nothing to hide, and Failed is
  // reported.
  if (!QFileInfo::exists(path)) return Removal::Failed;
  return Hide(path) ? Removal::Hidden : Removal::Failed;
}

QString GalleryFolders::HiddenListPath() const {
  return dataFolder_.isEmpty() ? QString() : dataFolder_ + kHiddenListName;
}

QStringList GalleryFolders::HiddenPictures() const {
  QFile file(HiddenListPath());
  // No data folder or no list file means nothing is hidden.
  if (dataFolder_.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  QStringList paths;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) paths << QDir::cleanPath(QString::fromUtf8(line));
  return paths;
}

bool GalleryFolders::Hide(const QString &path) {
  if (dataFolder_.isEmpty() || !QDir().mkpath(dataFolder_)) return false;
  QStringList paths = HiddenPictures();
  const QString clean = QDir::cleanPath(path);
  // A path that is already listed counts as success, and the file is not rewritten.
  if (paths.contains(clean)) return true;
  paths << clean;
  // Written whole and renamed into place, so a crash never leaves half a list.
  QByteArray bytes;
  // Every entry ends with a newline, matching the split on '\n' in HiddenPictures.
  for (const QString &p : paths) bytes += p.toUtf8() + '\n';
  return ReplaceFileWhole(HiddenListPath(), bytes);
}

QString AddNumberedPicture(const QString &source, const QString &folder, int firstNumber,
                           QString *error) {
  const auto fail = [error](const QString &why) {
    if (error) *error = why;
    return QString();
  };
  // Only a source with a gallery extension is decoded as a test. Other files are copied unchecked,
  // so a broken ".png" is refused but an unknown type is not.
  if (IsGalleryPicture(source)) {
    QImageReader reader(source);
    QImage picture;
    if (!reader.read(&picture)) return fail(reader.errorString());
  }
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  const QString suffix = QFileInfo(source).suffix();
  // A source without an extension gives a target without one, such as "07".
  const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  const QString base = WithTrailingSlash(folder);
  QDir().mkpath(base);

  // A negative firstNumber starts at 0. Example: firstNumber 3 with "03.png" taken and "04.png"
  // free gives "04.png".
  for (int n = std::max(firstNumber, 0); n < std::numeric_limits<int>::max(); ++n) {
    // Field width 2 with zero fill: 3 becomes "03" and 123 stays "123".
    const QString target = base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + extension;
    // exists() follows symlinks and reports a dangling link as absent, so isSymLink is checked as
    // well to leave such names alone.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
    QFile out(target);
    // NewOnly makes the open fail if the name appeared since the check above, so an existing file
    // is never overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // When the failure comes from the name having been taken, the next number is tried; any
      // other failure ends the copy.
      if (QFileInfo::exists(target)) continue; // taken meanwhile
      return fail(out.errorString());
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
      // Copied in 64 KiB blocks; a read error or a short write stops the loop.
      const QByteArray block = in.read(1 << 16);
      ok = in.error() == QFileDevice::NoError && out.write(block) == block.size();
    }
    ok = ok && out.flush();
    out.close();
    // The error is checked after close as well, because closing flushes. A partial copy is deleted
    // so no broken numbered file is left behind.
    if (!ok || out.error() != QFileDevice::NoError) {
      out.remove();
      return fail(QStringLiteral("The picture could not be copied."));
    }
    return target;
  }
  // Reached only when every number up to INT_MAX - 1 is taken.
  return fail(QStringLiteral("No free number is left."));
}

} // namespace orv
