#pragma once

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

  QString path() const;
  const Folders &folders() const { return folders_; }

  // Raw access. Booleans are stored as "1"/"0" and read as "any non-zero integer".
  QString readString(const QString &key, const QString &defaultValue) const;
  int readInt(const QString &key, int defaultValue) const;
  bool readBool(const QString &key, bool defaultValue) const;
  // False when the file could not be written; the old file is then left as it was.
  bool writeString(const QString &key, const QString &value) const;
  bool writeInt(const QString &key, int value) const;
  bool writeBool(const QString &key, bool value) const;

  // The program's keys with their defaults.
  QString outputDir() const;         // "OutputDIR"
  QString snapDir() const;           // "SnapDIR"
  QString snap() const;              // "Snap": "JPEG" or anything else (BMP)
  bool snapIsJpeg() const;           // exact comparison with "JPEG"
  bool snapTips() const;             // "SnapTips"
  QString soundFile() const;         // "SoundFile"
  bool sound() const;                // "Sound"
  int threadMode() const;            // "ThreadMode" 0..5
  bool updata() const;               // "Updata"
  int autoupdata() const;            // "Autoupdata" 0..2
  QString date() const;              // "Date"
  int dateCount() const;             // "Date_count"
  QString logo() const;              // "logo"
  QString scrollTip() const;         // "ScrollTip"
  QString supportMail() const;       // "SupportMail"
  QString homePage() const;          // "HomePage"
  QString latestVersionPage() const; // "LatestVersionPage"

private:
  QString defaultFolder(const QString &subfolder) const;

  Folders folders_;
};

} // namespace orv
