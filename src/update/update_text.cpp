#include "update/update_text.h"

#include <QLocale>
#include <cmath>

namespace orv {

namespace {

const QString kDownloadTag = QStringLiteral("<download>");
const QString kLinkTag = QStringLiteral("<link>");
const QString kEndTag = QStringLiteral("<end>");

// The line starting at *at, without its line feed; *at moves past the line feed. Nothing when
// *at is already past the end.
bool TakeLine(const QString &text, qsizetype *at, QString *line) {
  if (*at >= text.size()) return false;
  qsizetype end = text.indexOf('\n', *at);
  if (end < 0) end = text.size();
  *line = text.mid(*at, end - *at);
  *at = end + 1;
  return true;
}

} // namespace

double ReadVersionNumber(const QString &text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(value) ? value : 0;
}

UpdateText ParseUpdateText(const QString &text) {
  UpdateText result;
  qsizetype firstEnd = text.indexOf('\n');
  if (firstEnd < 0) firstEnd = text.size();
  result.version = ReadVersionNumber(text.left(firstEnd));

  const QString rest = text.mid(firstEnd + 1);
  const qsizetype download = rest.indexOf(kDownloadTag);
  if (download < 0) return result;
  result.hasDownload = true;

  QString message = rest.left(download);
  const qsizetype link = message.indexOf(kLinkTag);
  if (link >= 0) {
    // The address is followed by exactly one more character, normally the line feed.
    result.link = message.mid(link + kLinkTag.size())
                      .chopped(std::min<qsizetype>(1, message.size() - link - kLinkTag.size()));
    message = message.left(link);
  }
  result.message = message;

  // The tag and the one character after it; with "\r\n" the line feed is left over and the
  // first URL comes out empty.
  qsizetype at = download + kDownloadTag.size() + 1;
  QString url;
  while (TakeLine(rest, &at, &url) && url != kEndTag) {
    QString folder;
    TakeLine(rest, &at, &folder);
    result.urls << url;
    result.folders << folder;
  }
  return result;
}

} // namespace orv
