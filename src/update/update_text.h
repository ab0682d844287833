#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// The update text as the server publishes it: the newest version on the first line, a
// message (optionally ending in "<link>" + address + one more character), "<download>" and
// for each file three lines (file URL, destination line, digest line) up to "<end>". Lines end
// in a line feed only; a carriage return stays part of its line.
struct UpdateText {
  double version = 0;        // 0 when the first line is not a number
  bool hasDownload = false;  // "<download>" found after the first line
  QString message;           // shown to the user, without the link part
  QString link;              // the address after "<link>", empty when there is none
  QStringList urls;          // one entry per file, in file order
  QStringList folders;       // the destination lines, unchanged (first 8 characters included)
  QList<QByteArray> sha256s; // the raw digest each file must have; empty when unreadable
  QList<qint64> sizes;       // the byte count each file must have; -1 when unreadable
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

// A decimal number with "." as separator, surrounding white space ignored; 0 otherwise.
double ReadVersionNumber(const QString &text);

UpdateText ParseUpdateText(const QString &text);

// Only a strictly greater version is offered: an equal one, or an older text replayed by a
// server, never is.
inline bool IsNewerVersion(double offered, double running) {
  return offered > running;
}

} // namespace orv
