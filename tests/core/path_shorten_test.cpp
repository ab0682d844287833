/*
 * Tests ShortenPath, which fits a path into a character limit. It replaces the folders nearest the
 * file name with a single "..", one folder at a time. When no folder is left to drop, it cuts the
 * end and finishes with "..". A table of small cases is followed by two realistic limits, 45 and
 * 63.
 */
#include "core/path_shorten.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

struct ShortenCase {
  const char *path;
  int limit;
  const char *expected;
};

// At limit 13, "ccc" becomes ".." and the path is 13 characters. At 12, "b" joins the same "..",
// giving "/a/../x.avi" of 11 characters rather than a second "..".
TEST(PathShortenTest, FoldersNextToTheFileGiveWayOneByOne) {
  const ShortenCase cases[] = {
      {"/a/b/ccc/x.avi", 14, "/a/b/ccc/x.avi"}, // fits
      {"/a/b/ccc/x.avi", 13, "/a/b/../x.avi"},
      {"/a/b/ccc/x.avi", 12, "/a/../x.avi"},
      {"/a/b/ccc/x.avi", 9, "/../x.avi"},
      {"/a/b/ccc/x.avi", 8, "/../x..."},       // nothing left to drop: cut, ".." within the limit
      {"C:/a/b/ccc/x.avi", 12, "C:/../x.avi"}, // a drive keeps its own "/.."
      {"/home/me/.cache/clips/x.avi", 20, "/home/../x.avi"}, // dot folders go as a whole
      {"x.avi", 3, "x.."},
      {"/a//b.avi", 6, "/a//.."}, // no folder between separators: no endless ".."
  };
  // The streamed path and limit name the failing case.
  for (const ShortenCase &c : cases)
    EXPECT_EQ(ShortenPath(QString::fromUtf8(c.path), c.limit), QString::fromUtf8(c.expected))
        << c.path << " limit " << c.limit;
}

TEST(PathShortenTest, ListAndProgressLimits) {
  const QString path = QStringLiteral(
      "/home/someone/Videos/Family/Holidays 2023/Summer in the mountains/day one clip.mp4");
  const QString forList = ShortenPath(path, 45);
  // This is 40 characters. Keeping "/Family" as well would make 47, which is over 45, so Family is
  // dropped too.
  EXPECT_EQ(forList, QStringLiteral("/home/someone/Videos/../day one clip.mp4"));
  const QString forProgress = ShortenPath(path, 63);
  // This is 61 characters. Keeping "/Summer in the mountains" would pass 63.
  EXPECT_EQ(forProgress,
            QStringLiteral("/home/someone/Videos/Family/Holidays 2023/../day one clip.mp4"));

  // The only folder is dropped first, then the 84-character name is cut so the result is exactly
  // the limit.
  const QString longName = QStringLiteral("/v/") + QString(80, QLatin1Char('n')) + ".mp4";
  for (int limit : {45, 63}) {
    const QString shown = ShortenPath(longName, limit);
    EXPECT_EQ(shown.size(), limit);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/../nnn")));
  }
}

} // namespace
} // namespace orv
