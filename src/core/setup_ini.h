#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "core/folders.h"

namespace orv {

// Access to UserFolder + "Setup.ini", section "Setup", a profile file of "key=value" lines.
// Every call reads the file afresh and a write replaces it whole (write, then rename), so
// nothing is cached: another window or process always sees the latest value, and a crash
// never leaves half a file. Absent or unreadable keys take their defaults.
class SetupIni {
public:
  explicit SetupIni(Folders folders);

  QString Path() const;
  const Folders &FolderPaths() const { return folders_; }

  // Raw access. Booleans are stored as "1"/"0" and read as "any non-zero integer".
  QString ReadString(const QString &key, const QString &defaultValue) const;
  int ReadInt(const QString &key, int defaultValue) const;
  bool ReadBool(const QString &key, bool defaultValue) const;
  // False when the file could not be written; the old file is then left as it was, the
  // failure is logged, and error (when given) says what the user can be told.
  bool WriteString(const QString &key, const QString &value, QString *error = nullptr) const;
  bool WriteInt(const QString &key, int value, QString *error = nullptr) const;
  bool WriteBool(const QString &key, bool value, QString *error = nullptr) const;
  // Several keys in one rewrite of the file: all of them or, on failure, none.
  bool WriteStrings(const QList<QPair<QString, QString>> &values, QString *error = nullptr) const;

  // The program's keys with their defaults.
  QString OutputDir() const;         // "OutputDIR"
  QString SnapDir() const;           // "SnapDIR"
  QString Snap() const;              // "Snap": "JPEG" or anything else (BMP)
  bool SnapIsJpeg() const;           // exact comparison with "JPEG"
  bool SnapTips() const;             // "SnapTips"
  QString SoundFile() const;         // "SoundFile"
  bool Sound() const;                // "Sound"
  int ThreadMode() const;            // "ThreadMode" 0..5
  bool Updata() const;               // "Updata"
  int Autoupdata() const;            // "Autoupdata" 0..2
  QString Date() const;              // "Date"
  int DateCount() const;             // "Date_count"
  QString Logo() const;              // "logo"
  QString ScrollTip() const;         // "ScrollTip"
  QString SupportMail() const;       // "SupportMail"
  QString HomePage() const;          // "HomePage"
  QString LatestVersionPage() const; // "LatestVersionPage"

private:
  QString DefaultFolder(const QString &subfolder) const;

  Folders folders_;
};

} // namespace orv
