/*
 * Reads and writes key=value lines of the [Setup] section of Setup.ini in the user folder, leaving
 * other lines alone. Every call rereads the file, so nothing is cached; a missing or unreadable
 * file reads as empty and each getter returns its default. Writes edit the parsed lines and hand
 * the whole text to ReplaceFileWhole.
 */
#include "core/setup_ini.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/replace_file.h"

namespace orv {

namespace {

const QString kSection = QStringLiteral("Setup");

bool IsSectionLine(const QString &trimmed) {
  return trimmed.startsWith('[') && trimmed.endsWith(']');
}

QStringList ReadLines(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  text.replace("\r\n", "\n");
  QStringList lines = text.split('\n');
  // A final newline would otherwise leave an empty last element, which a write would carry as an
  // extra blank line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Where key sits in section: its line index, or -1; *sectionEnd receives the index after the
// section's last line (-1 when the section is absent). Names compare without regard to case,
// as profile files always have.
int FindKey(const QStringList &lines, const QString &section, const QString &key,
            int *sectionEnd = nullptr) {
  bool inSection = false;
  int found = -1;
  int end = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const QString trimmed = lines[i].trimmed();
    if (IsSectionLine(trimmed)) {
      // Each header re-decides membership, so a repeated [Setup] section is searched too and
      // sectionEnd follows the last one.
      inSection =
          trimmed.mid(1, trimmed.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      if (inSection) end = i + 1;
      continue;
    }
    if (!inSection) continue;
    // Only non-blank lines extend the section, so a new key lands after its last entry, before
    // blank lines that separate the next section.
    if (!trimmed.isEmpty()) end = i + 1;
    const int eq = trimmed.indexOf('=');
    // eq > 0 skips lines starting with "="; the first match wins, so a later duplicate is neither
    // read nor rewritten.
    if (found < 0 && eq > 0 && trimmed.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      found = i;
  }
  if (sectionEnd != nullptr) *sectionEnd = end;
  return found;
}

} // namespace

SetupIni::SetupIni(Folders folders) : folders_(std::move(folders)) {}

QString SetupIni::Path() const {
  return folders_.userFolder + "Setup.ini";
}

QString SetupIni::ReadString(const QString &key, const QString &defaultValue) const {
  const QStringList lines = ReadLines(Path());
  const int at = FindKey(lines, kSection, key);
  if (at < 0) return defaultValue;
  const QString &line = lines[at];
  // The value is everything after the first "=", trimmed: "Snap = PNG " gives "PNG".
  return line.mid(line.indexOf('=') + 1).trimmed();
}

int SetupIni::ReadInt(const QString &key, int defaultValue) const {
  const QString text = ReadString(key, QString());
  bool ok = false;
  // Empty or non-integer text, such as "yes", falls back to defaultValue.
  const int v = text.toInt(&ok);
  return ok ? v : defaultValue;
}

bool SetupIni::ReadBool(const QString &key, bool defaultValue) const {
  // Any nonzero integer reads as true.
  return ReadInt(key, defaultValue ? 1 : 0) != 0;
}

bool SetupIni::WriteString(const QString &key, const QString &value, QString *error) const {
  return WriteStrings({{key, value}}, error);
}

bool SetupIni::WriteStrings(const QList<QPair<QString, QString>> &values, QString *error) const {
  QStringList lines = ReadLines(Path());
  for (const auto &[key, value] : values) {
    int sectionEnd = -1;
    // Each key is looked up again in the lines as already changed, so earlier insertions are
    // accounted for.
    const int at = FindKey(lines, kSection, key, &sectionEnd);
    // A line break in a value would split it into a key of its own.
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' ');
    const QString line = key + '=' + clean;
    if (at >= 0) {
      lines[at] = line;
    } else if (sectionEnd >= 0) {
      lines.insert(sectionEnd, line);
    } else {
      // Without a [Setup] section one is appended, after a blank line unless the file is empty or
      // already ends in one.
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
      lines << '[' + kSection + ']' << line;
    }
  }
  QString reason;
  // The whole file is rewritten each time, with "\n" line ends and a final newline.
  if (ReplaceFileWhole(Path(), (lines.join('\n') + '\n').toUtf8(), &reason)) return true;
  const QString text = QStringLiteral("Cannot save the settings to '%1': %2").arg(Path(), reason);
  qWarning().noquote() << text;
  if (error) *error = text;
  return false;
}

bool SetupIni::WriteInt(const QString &key, int value, QString *error) const {
  return WriteString(key, QString::number(value), error);
}

bool SetupIni::WriteBool(const QString &key, bool value, QString *error) const {
  return WriteString(key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}

QString SetupIni::DefaultFolder(const QString &subfolder) const {
  const QString candidate = folders_.userFolder + subfolder;
  // A missing user subfolder falls back to the program folder itself, not a subfolder of it.
  return QFileInfo(candidate).isDir() ? candidate : folders_.programFolder;
}

QString SetupIni::OutputDir() const {
  return ReadString("OutputDIR", DefaultFolder("OutputVideo/"));
}
QString SetupIni::SnapDir() const {
  return ReadString("SnapDIR", DefaultFolder("OutputPicture/"));
}
QString SetupIni::Snap() const {
  return ReadString("Snap", "JPEG");
}
bool SetupIni::SnapIsJpeg() const {
  // Compared case-sensitively, unlike key names: "jpeg" is not JPEG.
  return Snap() == QLatin1String("JPEG");
}
bool SetupIni::SnapTips() const {
  return ReadBool("SnapTips", true);
}
QString SetupIni::SoundFile() const {
  return ReadString("SoundFile", folders_.programFolder + "Complete.wav");
}
bool SetupIni::Sound() const {
  return ReadBool("Sound", true);
}
int SetupIni::ThreadMode() const {
  return ReadInt("ThreadMode", 3);
}
bool SetupIni::Updata() const {
  return ReadBool("Updata", true);
}
int SetupIni::Autoupdata() const {
  return ReadInt("Autoupdata", 1);
}
QString SetupIni::Date() const {
  return ReadString("Date", "2010-02-02");
}
int SetupIni::DateCount() const {
  return ReadInt("Date_count", 0);
}
QString SetupIni::Logo() const {
  return ReadString("logo", QString());
}
QString SetupIni::ScrollTip() const {
  return ReadString("ScrollTip", "0");
}
QString SetupIni::SupportMail() const {
  return ReadString("SupportMail", "support@orvanel.example");
}
QString SetupIni::HomePage() const {
  return ReadString("HomePage", "https://orvanel.example/");
}
QString SetupIni::LatestVersionPage() const {
  return ReadString("LatestVersionPage", "https://orvanel.example/download.html");
}

} // namespace orv
