#pragma once

#include <QString>

namespace orv {

// The folders the program relies on. All end in "/".
struct Folders {
  QString programFolder; // the program's data: the executables' folder, or PREFIX/share/orvanel
  QString userFolder;    // Documents + "Quillmere/Orvanel/", or programFolder as a fallback
  QString executablesFolder = {}; // orvanel, orvanel-cli, orvanel-upgrade; empty: programFolder

  const QString &Executables() const {
    return executablesFolder.isEmpty() ? programFolder : executablesFolder;
  }
};

// The file an installed layout holds in its program folder: whoever installed it (a package
// manager, an administrator) updates it, never the program itself.
inline constexpr const char *kInstalledLayoutMarker = "installed-layout";

// Adds a trailing "/" when missing.
QString WithTrailingSlash(const QString &folder);

// The executable's folder, or PREFIX/share/orvanel for programs installed in PREFIX/bin.
// ORVANEL_PROGRAM_DIR overrides it (tests run from build folders).
QString ProgramFolder();
// The data folder of programs in executablesFolder, from their places alone (no override):
// executablesFolder/../share/orvanel when it is a folder, else executablesFolder itself.
QString ProgramFolderBeside(const QString &executablesFolder);
// The folder of the running executable.
QString ExecutablesFolder();

// The user's Documents folder. ORVANEL_DOCUMENTS_DIR overrides it so that tests and
// scripted runs never touch the real one.
QString DocumentsFolder();

// Creates documents + "Quillmere/Orvanel/" with all missing parents when it does not exist,
// and then its "OutputVideo/" and "OutputPicture/". An existing folder is left as it is,
// even with its subfolders missing. Falls back to programFolder when it cannot be created.
QString ResolveUserFolder(const QString &documentsFolder, const QString &programFolder);

// ResolveUserFolder on the real (or overridden) locations.
Folders ResolveFolders();

// The folders as they stand, creating nothing: for front ends that only read settings.
Folders ExistingFolders();

} // namespace orv
