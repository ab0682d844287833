#include "core/setup_ini.h"

#include <QFileInfo>
#include <QSettings>

namespace orv {

namespace {

const QString kSection = QStringLiteral("Setup/");

} // namespace

SetupIni::SetupIni(Folders folders) : folders_(std::move(folders)) {}

QString SetupIni::path() const {
  return folders_.userFolder + "Setup.ini";
}

QString SetupIni::readString(const QString &key, const QString &defaultValue) const {
  const QSettings ini(path(), QSettings::IniFormat);
  const QVariant v = ini.value(kSection + key);
  if (!v.isValid()) return defaultValue;
  return v.toString();
}

int SetupIni::readInt(const QString &key, int defaultValue) const {
  const QString text = readString(key, QString());
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : defaultValue;
}

bool SetupIni::readBool(const QString &key, bool defaultValue) const {
  return readInt(key, defaultValue ? 1 : 0) != 0;
}

void SetupIni::writeString(const QString &key, const QString &value) const {
  QSettings ini(path(), QSettings::IniFormat);
  ini.setValue(kSection + key, value);
  ini.sync();
}

void SetupIni::writeInt(const QString &key, int value) const {
  writeString(key, QString::number(value));
}

void SetupIni::writeBool(const QString &key, bool value) const {
  writeString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SetupIni::defaultFolder(const QString &subfolder) const {
  const QString candidate = folders_.userFolder + subfolder;
  return QFileInfo(candidate).isDir() ? candidate : folders_.programFolder;
}

QString SetupIni::outputDir() const {
  return readString("OutputDIR", defaultFolder("OutputVideo/"));
}
QString SetupIni::snapDir() const {
  return readString("SnapDIR", defaultFolder("OutputPicture/"));
}
QString SetupIni::snap() const {
  return readString("Snap", "JPEG");
}
bool SetupIni::snapIsJpeg() const {
  return snap() == QLatin1String("JPEG");
}
bool SetupIni::snapTips() const {
  return readBool("SnapTips", true);
}
QString SetupIni::soundFile() const {
  return readString("SoundFile", folders_.programFolder + "Complete.wav");
}
bool SetupIni::sound() const {
  return readBool("Sound", true);
}
int SetupIni::threadMode() const {
  return readInt("ThreadMode", 3);
}
bool SetupIni::updata() const {
  return readBool("Updata", true);
}
int SetupIni::autoupdata() const {
  return readInt("Autoupdata", 1);
}
QString SetupIni::date() const {
  return readString("Date", "2010-02-02");
}
int SetupIni::dateCount() const {
  return readInt("Date_count", 0);
}
QString SetupIni::logo() const {
  return readString("logo", QString());
}
QString SetupIni::scrollTip() const {
  return readString("ScrollTip", "0");
}
QString SetupIni::supportMail() const {
  return readString("SupportMail", "support@orvanel.example");
}
QString SetupIni::homePage() const {
  return readString("HomePage", "https://orvanel.example/");
}
QString SetupIni::latestVersionPage() const {
  return readString("LatestVersionPage", "https://orvanel.example/download.html");
}

} // namespace orv
