#include "update/update_text.h"

#include <algorithm>

namespace orv {

namespace {

const QString kDownloadTag = QStringLiteral("<download>");
const QString kLinkTag = QStringLiteral("<link>");
const QString kEndTag = QStringLiteral("<end>");
const QString kExpiresPrefix = QStringLiteral("expires ");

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

std::optional<Version> ReadVersion(const QString &text) {
  constexpr qsizetype kMaxDigits = 9;
  constexpr qsizetype kMaxParts = 8;
  const QStringList parts = text.split('.');
  if (parts.size() > kMaxParts) return std::nullopt;
  Version version;
  for (const QString &part : parts) {
    if (part.isEmpty() || part.size() > kMaxDigits) return std::nullopt;
    for (const QChar c : part)
      if (c < '0' || c > '9') return std::nullopt;
    version.parts << part.toUInt();
  }
  return version;
}

int CompareVersions(const Version &a, const Version &b) {
  const qsizetype n = std::max(a.parts.size(), b.parts.size());
  for (qsizetype i = 0; i < n; ++i) {
    const quint32 x = a.parts.value(i, 0);
    const quint32 y = b.parts.value(i, 0);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool IsUsableText(const UpdateText &text, const QDate &today) {
  return text.version && text.expires.isValid() && today.isValid() && today <= text.expires;
}

bool ReadDigestLine(const QString &line, QByteArray *sha256, qint64 *size) {
  constexpr qsizetype kHexDigits = 64;
  if (line.size() < kHexDigits + 2 || line[kHexDigits] != ' ') return false;
  for (qsizetype i = 0; i < kHexDigits; ++i) {
    const QChar c = line[i];
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return false;
  }
  const QString count = line.mid(kHexDigits + 1);
  // Digits only: no sign, no spaces, no exponent; at most 18 so that it fits.
  if (count.size() > 18) return false;
  for (const QChar c : count)
    if (c < '0' || c > '9') return false;
  *sha256 = QByteArray::fromHex(line.left(kHexDigits).toLatin1());
  *size = count.toLongLong();
  return true;
}

UpdateText ParseUpdateText(const QString &text) {
  UpdateText result;
  qsizetype at = 0;
  QString line;
  TakeLine(text, &at, &line);
  result.version = ReadVersion(line);
  const qsizetype afterFirst = at;
  if (TakeLine(text, &at, &line) && line.startsWith(kExpiresPrefix)) {
    const QString day = line.mid(kExpiresPrefix.size());
    if (day.size() == 10) result.expires = QDate::fromString(day, Qt::ISODate);
  } else {
    at = afterFirst; // no expiry line: the message starts here and the text is unusable
  }

  const QString rest = text.mid(at);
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
  at = download + kDownloadTag.size() + 1;
  QString url;
  while (TakeLine(rest, &at, &url) && url != kEndTag) {
    QString folder;
    QString digest;
    TakeLine(rest, &at, &folder);
    TakeLine(rest, &at, &digest);
    QByteArray sha256;
    qint64 size = -1;
    if (!ReadDigestLine(digest, &sha256, &size)) {
      result.filesValid = false;
      sha256.clear();
      size = -1;
    }
    result.urls << url;
    result.folders << folder;
    result.sha256s << sha256;
    result.sizes << size;
  }
  return result;
}

} // namespace orv
