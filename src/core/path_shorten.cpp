#include "core/path_shorten.h"

#include <algorithm>

namespace orv {

namespace {

constexpr QChar kSep = QLatin1Char('/');
constexpr QChar kDot = QLatin1Char('.');

// Removes the folder just left of the file (or left of an earlier "/.."), leaving "..".
// False when no such folder is left. Every pass takes away at least one character other
// than a dot, so repeating it ends.
bool DropOneFolder(QString &path) {
  QString text = path;
  // A previous pass left "/.."; take it out again (but never the one right after the root,
  // which is all that is left to show) so the next folder joins the same "..".
  const int rootEnd = static_cast<int>(text.indexOf(kSep)); // 0 for "/home", 2 for "C:/"
  const int previous = static_cast<int>(text.indexOf(QStringLiteral("/..")));
  if (previous > rootEnd) text.remove(previous, 3);

  int right = -1;
  int left = -1;
  for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
    if (text[i] != kSep) continue;
    if (right < 0) {
      if (i == 0 || text[i - 1] != kDot) right = i;
    } else if (i + 1 >= text.size() || text[i + 1] != kDot) {
      left = i;
      break;
    }
  }
  // Two separators in a row leave no folder between them: stop rather than pile up "..".
  if (right < 0 || left < 0 || right == left + 1) return false;
  text.remove(left + 1, right - left - 1);
  text.insert(left + 1, QStringLiteral(".."));
  path = text;
  return true;
}

} // namespace

QString ShortenPath(const QString &path, int limit) {
  QString text = path;
  while (text.size() > limit) {
    if (!DropOneFolder(text)) break;
  }
  if (text.size() > limit) {
    const int keep = std::max(0, limit - 2);
    text = text.left(keep) + QStringLiteral("..");
  }
  return text;
}

} // namespace orv
