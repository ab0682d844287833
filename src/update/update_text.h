#pragma once

#include <QString>
#include <QStringList>

namespace orv {

// The update text as the server publishes it: the newest version on the first line, a
// message (optionally ending in "<link>" + address + one more character), "<download>" and
// pairs of lines (file URL, destination line) up to "<end>". Lines end in a line feed only;
// a carriage return stays part of its line.
struct UpdateText {
  double version = 0;       // 0 when the first line is not a number
  bool hasDownload = false; // "<download>" found after the first line
  QString message;          // shown to the user, without the link part
  QString link;             // the address after "<link>", empty when there is none
  QStringList urls;         // one entry per file, in file order
  QStringList folders;      // the destination lines, unchanged (first 8 characters included)
};

// A decimal number with "." as separator, surrounding white space ignored; 0 otherwise.
double ReadVersionNumber(const QString &text);

UpdateText ParseUpdateText(const QString &text);

// Only a strictly greater version is offered: an equal one, or an older text replayed by a
// server, never is.
inline bool IsNewerVersion(double offered, double running) {
  return offered > running;
}

} // namespace orv
