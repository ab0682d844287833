/*
 * Reads values out of the decoder's probe text by finding a key at the start of a line and copying
 * characters up to a line end, or also up to a comma. ProbeKeyPosition anchors every lookup, and
 * ProbeField limits how far the copy runs. ProbeCodecWord and ProbeBitRateField build on
 * ProbeField, and PointDecimal writes numbers with a point.
 */
#include "media/probe_text.h"

namespace orv {

int ProbeKeyPosition(const QString &text, const QString &key) {
  if (key.isEmpty()) return -1;
  int from = 0;
  while (from <= text.size()) {
    const int pos = text.indexOf(key, from);
    if (pos < 0) return -1;
    if (pos == 0 || text[pos - 1] == QLatin1Char('\r') || text[pos - 1] == QLatin1Char('\n'))
      return pos;
    // A match inside a line is skipped, and the search resumes one character later.
    from = pos + 1;
  }
  return -1;
}

QString ProbeField(const QString &text, const QString &key, int maxScan, ProbeStop stop) {
  const int pos = ProbeKeyPosition(text, key);
  if (pos < 0) return {};
  // For example, a key found at 10 with maxScan 51 reads no further than index 60, and never past
  // the end of the text.
  const int end = static_cast<int>(std::min<qsizetype>(text.size(), qsizetype{pos} + maxScan));
  QString value;
  for (int i = pos + static_cast<int>(key.size()); i < end; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) break;
    if (stop == ProbeStop::CommaOrLineEnd && c == QLatin1Char(',')) break;
    value += c;
  }
  return value;
}

QString ProbeCodecWord(const QString &text, const QString &key) {
  const QString description = ProbeField(text, key, 51, ProbeStop::CommaOrLineEnd);
  const int space = static_cast<int>(description.indexOf(QLatin1Char(' ')));
  return space >= 0 ? description.left(space) : description;
}

QString PointDecimal(double value) {
  QString text = QString::number(value, 'g', 15);
  for (int i = 1; i < text.size(); ++i)
    if (!text[i].isDigit()) text[i] = QLatin1Char('.');
  return text;
}

} // namespace orv

namespace orv {

QString ProbeBitRateField(const QString &text) {
  const int line = ProbeKeyPosition(text, QStringLiteral("Duration: "));
  if (line < 0) return {};
  // The line is cut only at a carriage return; with none, the rest of the text is kept.
  const int lineEnd = static_cast<int>(text.indexOf(QLatin1Char('\r'), line));
  const QString durationLine = text.mid(line, lineEnd < 0 ? -1 : lineEnd - line);
  const QString key = QStringLiteral("bitrate: ");
  const int pos = static_cast<int>(durationLine.indexOf(key));
  if (pos < 0) return {};
  // The key is at the start of this slice, so ProbeField finds it even though it sits mid-line.
  return ProbeField(durationLine.mid(pos), key, 51, ProbeStop::CommaOrLineEnd);
}

} // namespace orv
