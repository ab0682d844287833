#pragma once

#include <QString>
#include <optional>

#include "update/update_downloader.h"
#include "update/update_signature.h"
#include "update/update_text.h"

namespace orv {

inline const QString kUpdaterName = QStringLiteral("orvanel-upgrade");

inline const QString kStagedTextName = QStringLiteral("update.txt");

// After every file is staged and verified: writes "Update.dat" and the signed update text with
// its signature beside them, and creates the destination folders that are missing. False when
// any of it fails.
bool CompleteStaging(const QString &stagingFolder, const QString &programName,
                     const QList<UpdateFile> &files, const SignedUpdateText &signedText);

// Starts executablesFolder + "orvanel-upgrade" by its absolute path for this process and the
// staged update; it checks the update with the key in the program folder beside it. False when
// it could not start.
bool StartUpdater(const QString &executablesFolder, const QString &stagingFolder);

// The updater's work, after the program has gone.
struct UpgradeJob {
  qint64 pid = 0;        // the program to wait for; 0: nobody
  QString stagingFolder; // holds "Update.dat" and the staged files with their signatures
  QString programFolder;
  QString executablesFolder; // where the program is started again; empty: programFolder
  std::optional<UpdateKey> key;
  int waitMs = 60000; // the program gets this long to exit
};

enum class UpgradeResult {
  Done,
  ProgramStillRunning,
  BadList,     // "Update.dat" or the signed text missing, the text's signature not holding, or the
               // list naming other places than the text does
  BadFile,     // a staged file missing or not matching its digest, size or signature
  WriteFailed, // a file could not be put in place (every old file is back)
  RestartFailed, // everything in place, but the program did not start
  Refused,       // run as the superuser, or without a usable key in its own folder
};

// Waits for the program to end, checks the staged text's signature and every staged file
// against the text's digests and its own signature again (nothing is moved unless all hold),
// writes every file beside its destination and renames them all in one pass (putting the old
// ones back on any failure), removes the staging folder on every outcome, and starts the program
// by its absolute path.
UpgradeResult RunUpgrade(const UpgradeJob &job);

} // namespace orv
