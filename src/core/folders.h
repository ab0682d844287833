#pragma once

#include <QString>

namespace orv {

// The two folders every Part relies on. Both always end in "/".
struct Folders {
  QString programFolder; // the executable's folder
  QString userFolder;    // Documents + "Quillmere/Orvanel/", or programFolder as a fallback
};

// Adds a trailing "/" when missing.
QString WithTrailingSlash(const QString &folder);

// The executable's folder, or PREFIX/share/orvanel for programs installed in PREFIX/bin.
// ORVANEL_PROGRAM_DIR overrides it (tests run from build folders).
QString ProgramFolder();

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
