#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// A version: dot-separated non-negative whole numbers ("5.1", "5.10", "5.1.1"), compared part
// by part; a missing part counts as 0, so "5.1" and "5.1.0" are the same version.
struct Version {
  QList<quint32> parts;
};

// Digits and single dots only, at most 9 digits a part and 8 parts; nothing for anything else
// (signs, exponents, commas, spaces, carriage returns).
std::optional<Version> ReadVersion(const QString &text);
// Negative, zero or positive as a is older than, the same as or newer than b.
int CompareVersions(const Version &a, const Version &b);

// Only a strictly greater version is offered: an equal one, or an older text replayed by a
// server, never is.
inline bool IsNewerVersion(const Version &offered, const Version &running) {
  return CompareVersions(offered, running) > 0;
}

// The update text as the server publishes it: the newest version on the first line, the last
// day it may be acted on as "expires YYYY-MM-DD" on the second, a
// message (optionally ending in "<link>" + address + one more character), "<download>" and
// for each file three lines (file URL, destination line, digest line) up to "<end>". Lines end
// in a line feed only; a carriage return stays part of its line.
struct UpdateText {
  std::optional<Version> version; // nothing when the first line is not a version
  QDate expires;                  // invalid when the second line is not an expiry line
  bool hasDownload = false;       // "<download>" found after the first line
  QString message;                // shown to the user, without the link part
  QString link;                   // the address after "<link>", empty when there is none
  QStringList urls;               // one entry per file, in file order
  QStringList folders;            // the destination lines, unchanged (first 8 characters included)
  QList<QByteArray> sha256s;      // the raw digest each file must have; empty when unreadable
  QList<qint64> sizes;            // the byte count each file must have; -1 when unreadable
  // Every file has a readable digest line. Without one a file could be any file the maker
  // ever signed, so such a text is never acted on.
  bool filesValid = true;
};

// The bytes as the update text and the release step publish them, with the detached signature
// of the text; what the updater checks again before it moves anything.
struct SignedUpdateText {
  QByteArray text;
  QByteArray signature;
};

// A digest line: the SHA-256 of the file in 64 lower-case hexadecimal digits, one space and its
// size in bytes. False for anything else.
bool ReadDigestLine(const QString &line, QByteArray *sha256, qint64 *size);

UpdateText ParseUpdateText(const QString &text);

// A text may be acted on only with a version and up to the end of its expiry day: a replayed
// old text goes stale instead of holding the program at an old version for ever.
bool IsUsableText(const UpdateText &text, const QDate &today);

} // namespace orv
