/*
 * Tests the reading of the signed update text. The text is a version line, an "expires YYYY-MM-DD"
 * line and message lines with an optional <link>. A <download> section may follow, holding groups
 * of URL, destination and digest lines, with an optional <end>. ParseUpdateText turns the text
 * into an UpdateText. IsUsableText then judges that result against a given day, and ReadDigestLine
 * reads the single "hex size" line that pins each file. ReadVersion and CompareVersions cover the
 * version line on its own.
 */
#include <gtest/gtest.h>

#include "core/version.h"
#include "update/update_text.h"

namespace orv {
namespace {

// The digest line of an empty file.
#define EMPTY_DIGEST "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 0"

TEST(UpdateTextTest, VersionsAreWholeNumbersComparedPartByPart) {
  const struct {
    const char *offered;
    const char *running;
    int order; // of offered against running; 2: the offered text is refused
  } cases[] = {
      {"5.10", "5.9", 1},
      {"5.9", "5.10", -1},
      {"5.1.1", "5.1", 1},
      {"5.1", "5.1.0", 0},
      {"5.2", "5.1", 1},
      {"5.1", "5.1", 0},
      {"4.9", "5.1", -1},
      {"6", "5.99.99", 1},
      {"05.1", "5.1", 0},
      {"1e9", "5.1", 2},
      {"+7", "5.1", 2},
      {"5,2", "5.1", 2},
      {" 5.2", "5.1", 2},
      {"5.2 ", "5.1", 2},
      {"5.2x", "5.1", 2},
      {"5.2\r", "5.1", 2},
      {"-1", "5.1", 2},
      {"", "5.1", 2},
      {"5..2", "5.1", 2},
      {"5.", "5.1", 2},
      {".5", "5.1", 2},
      {"inf", "5.1", 2},
      {"1.2.3.4.5.6.7.8.9", "5.1", 2},
      {"9999999999", "5.1", 2},
  };
  // Each row is compared both ways round, so CompareVersions must be antisymmetric, and
  // IsNewerVersion must agree with a positive order. For example, "5.10" against "5.9" gives 1
  // because parts compare as numbers (10 > 9), not as text.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offered);
    const std::optional<Version> offered = ReadVersion(c.offered);
    const std::optional<Version> running = ReadVersion(c.running);
    ASSERT_TRUE(running.has_value());
    // Rows marked 2 must give no Version at all. That covers signs, spaces, commas, exponents, a
    // carriage return, an empty part as in "5." or "5..2", and the over-long rows. "05.1" still
    // reads.
    ASSERT_EQ(offered.has_value(), c.order != 2);
    if (!offered) continue;
    // "5.1" equal to "5.1.0" shows that a missing trailing part counts as zero.
    EXPECT_EQ(CompareVersions(*offered, *running), c.order);
    EXPECT_EQ(CompareVersions(*running, *offered), -c.order);
    EXPECT_EQ(IsNewerVersion(*offered, *running), c.order > 0);
  }
  // kVersion must itself parse, otherwise no offered version could be compared with the running
  // one.
  EXPECT_TRUE(ReadVersion(kVersion).has_value()) << "the running version itself reads";
}

TEST(UpdateTextTest, TextIsUsableUntilTheEndOfItsExpiryDay) {
  // A fixed day keeps the expiry rows independent of the clock.
  const QDate today(2026, 12, 17);
  const struct {
    const char *text;
    bool usable;
  } cases[] = {
      {"5.2\nexpires 2026-12-17\nM\n", true},
      {"5.2\nexpires 2030-01-01\n", true},
      {"5.2\nexpires 2026-12-16\nM\n", false},
      {"5.2\nM\n", false},
      {"5.2\nexpires 2026-2-1\nM\n", false},
      {"5.2\nexpires 2026-12-17 \nM\n", false},
      {"5.2\nExpires 2026-12-17\n", false},
      {"5.2x\nexpires 2030-01-01\n", false},
      {"5.2\n", false},
  };
  // A text is usable only with a readable version and an exact lowercase "expires" line with
  // zero-padded date parts and nothing trailing, dated today or later. On 2026-12-17, "expires
  // 2026-12-17" is still usable.
  for (const auto &c : cases)
    EXPECT_EQ(IsUsableText(ParseUpdateText(c.text), today), c.usable) << c.text;
  // The message begins after the expiry line and stops before <download>.
  EXPECT_EQ(ParseUpdateText("5.2\nexpires 2026-12-17\nHello\n<download>\n<end>\n").message,
            "Hello\n")
      << "the expiry line is not part of the message";
}

TEST(UpdateTextTest, ParsesEveryPartOfTheText) {
  const struct {
    const char *name;
    const char *text;
    bool hasDownload;
    const char *message;
    const char *link;
    QStringList urls;
    QStringList folders;
  } cases[] = {
      {"no download tag", "5.2\nexpires 2027-01-31\nNew things.\n", false, "", "", {}, {}},
      {"message over lines, one file",
       "5.2\nexpires 2027-01-31\nLine one\nLine "
       "two\n<download>\nhttps://h/a.bin\nDEST....\n" EMPTY_DIGEST "\n<end>\n",
       true,
       "Line one\nLine two\n",
       "",
       {"https://h/a.bin"},
       {"DEST...."}},
      {"two files",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/a\n12345678\\sub\n" EMPTY_DIGEST
       "\nhttps://h/b\n12345678\n" EMPTY_DIGEST "\n<end>\n",
       true,
       "M\n",
       "",
       {"https://h/a", "https://h/b"},
       {"12345678\\sub", "12345678"}},
      {"link with one more character",
       "5.2\nexpires 2027-01-31\nSee the "
       "page.<link>https://orvanel.example/new\n<download>\n<end>\n",
       true,
       "See the page.",
       "https://orvanel.example/new",
       {},
       {}},
      {"link directly before the tag loses its last character",
       "5.2\nexpires 2027-01-31\nM<link>https://x/ab<download>\n<end>\n",
       true,
       "M",
       "https://x/a",
       {},
       {}},
      {"empty link", "5.2\nexpires 2027-01-31\nM<link><download>\n<end>\n", true, "M", "", {}, {}},
      {"list without end",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/a\nXXXXXXXXdir\n" EMPTY_DIGEST,
       true,
       "M\n",
       "",
       {"https://h/a"},
       {"XXXXXXXXdir"}},
      {"url without destination line",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/a",
       true,
       "M\n",
       "",
       {"https://h/a"},
       {""}},
      {"carriage returns: first url empty",
       "5.2\r\nexpires 2027-01-31\r\nM\r\n<download>\r\nhttps://h/a\r\nDEST....\r\n<end>\r\n",
       true,
       "M\r\n",
       "",
       {"", "<end>\r"},
       {"https://h/a\r", ""}},
  };
  // These two rows have a file group without a digest line, so their filesValid must be false.
  // Every other row gives each file EMPTY_DIGEST or has no files at all, and counts as valid.
  const QStringList withoutDigest = {"url without destination line",
                                     "carriage returns: first url empty"};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateText parsed = ParseUpdateText(QString::fromUtf8(c.text));
    // With CRLF line ends, the version and expiry lines keep their "\r" and are refused, just as
    // "5.2\r" is refused in the version test.
    const bool carriageReturns = QString(c.name).startsWith("carriage");
    EXPECT_EQ(parsed.version.has_value(), !carriageReturns);
    EXPECT_EQ(parsed.expires.isValid(), !carriageReturns);
    EXPECT_EQ(parsed.hasDownload, c.hasDownload);
    EXPECT_EQ(parsed.message, QString::fromUtf8(c.message));
    EXPECT_EQ(parsed.link, QString::fromUtf8(c.link));
    EXPECT_EQ(parsed.urls, c.urls);
    EXPECT_EQ(parsed.folders, c.folders);
    EXPECT_EQ(parsed.filesValid, !withoutDigest.contains(c.name));
    // The sha256s and sizes lists stay the same length as urls even when a digest is missing, so
    // all three can be indexed together.
    EXPECT_EQ(parsed.sha256s.size(), parsed.urls.size());
    EXPECT_EQ(parsed.sizes.size(), parsed.urls.size());
  }
}

TEST(UpdateTextTest, DigestLines) {
  // This is the same hex as EMPTY_DIGEST, without its size.
  const QByteArray hex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const struct {
    QByteArray line;
    qint64 size; // -1: refused
  } cases[] = {
      {hex + " 0", 0},
      {hex + " 123456789", 123456789},
      {hex + " 999999999999999999", 999999999999999999},
      {hex.toUpper() + " 5", -1},
      {hex.left(63) + " 5", -1},
      {hex + "0 5", -1},
      {hex + "  5", -1},
      {hex + " +5", -1},
      {hex + " -5", -1},
      {hex + " 5 ", -1},
      {hex + " 5\r", -1},
      {hex + " 1e9", -1},
      {hex + " 9999999999999999999", -1},
      {hex + " ", -1},
      {hex, -1},
      {"", -1},
  };
  // A line is accepted only as exactly 64 lowercase hex digits, a single space and an unsigned
  // decimal size with nothing after it. Eighteen nines fit a qint64, but nineteen nines exceed its
  // maximum and are refused.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    QByteArray sha256;
    // The size starts at -1, and refused rows skip the value checks, so nothing depends on what a
    // refused read leaves behind.
    qint64 size = -1;
    ASSERT_EQ(ReadDigestLine(QString::fromLatin1(c.line), &sha256, &size), c.size >= 0);
    if (c.size < 0) continue;
    EXPECT_EQ(size, c.size);
    // The digest comes back as raw bytes, so toHex must reproduce the lowercase input exactly.
    EXPECT_EQ(sha256.toHex(), hex);
  }
  // Both files have URL and destination lines but no digest line.
  const UpdateText text = ParseUpdateText(
      "5.2\nexpires "
      "2027-01-31\nM\n<download>\nhttps://h/a\nXXXXXXXX\nhttps://h/b\nXXXXXXXX\n<end>\n");
  EXPECT_FALSE(text.filesValid) << "a text whose files carry no digest is never acted on";
}

} // namespace
} // namespace orv
