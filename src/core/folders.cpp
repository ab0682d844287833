/*
 * Works out the program, executables and user folders, each ending in "/", from environment
 * overrides, the executable's place and the Documents folder; ResolveFolders may create the user
 * folder tree, while ExistingFolders only looks.
 */
#include "core/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv {

QString WithTrailingSlash(const QString &folder) {
  if (folder.endsWith('/')) return folder;
  return folder + '/';
}

QString ProgramFolderBeside(const QString &executablesFolder) {
  // Installed, the programs sit in PREFIX/bin and what they read in PREFIX/share/orvanel.
  const QString installed =
      WithTrailingSlash(executablesFolder) + QStringLiteral("../share/orvanel");
  // absolutePath drops the "..", so an installed layout yields PREFIX/share/orvanel/ rather than a
  // path through bin.
  if (QFileInfo(installed).isDir()) return WithTrailingSlash(QDir(installed).absolutePath());
  return WithTrailingSlash(executablesFolder);
}

QString ExecutablesFolder() {
  return WithTrailingSlash(QCoreApplication::applicationDirPath());
}

QString ProgramFolder() {
  const QString overridden = qEnvironmentVariable("ORVANEL_PROGRAM_DIR");
  // The override is made absolute against the current directory at the time of the call.
  if (!overridden.isEmpty()) return WithTrailingSlash(QDir(overridden).absolutePath());
  return ProgramFolderBeside(ExecutablesFolder());
}

QString DocumentsFolder() {
  const QString overridden = qEnvironmentVariable("ORVANEL_DOCUMENTS_DIR");
  // Unlike the program override, this one is used as given, relative or not.
  if (!overridden.isEmpty()) return WithTrailingSlash(overridden);
  return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString ResolveUserFolder(const QString &documentsFolder, const QString &programFolder) {
  const QString user = WithTrailingSlash(documentsFolder) + "Quillmere/Orvanel/";
  const QFileInfo info(user);
  if (info.isDir()) return user;
  // A file already holding the name, or a failed mkpath, sends user data to the program folder
  // instead.
  if (info.exists() || !QDir().mkpath(user)) return WithTrailingSlash(programFolder);
  QDir dir(user);
  dir.mkdir("OutputVideo");
  dir.mkdir("OutputPicture");
  return user;
}

Folders ResolveFolders() {
  Folders f;
  f.programFolder = ProgramFolder();
  f.executablesFolder = ExecutablesFolder();
  f.userFolder = ResolveUserFolder(DocumentsFolder(), f.programFolder);
  return f;
}

Folders ExistingFolders() {
  Folders f;
  f.programFolder = ProgramFolder();
  f.executablesFolder = ExecutablesFolder();
  const QString user = DocumentsFolder() + "Quillmere/Orvanel/";
  f.userFolder = QFileInfo(user).isDir() ? user : f.programFolder;
  return f;
}

} // namespace orv
