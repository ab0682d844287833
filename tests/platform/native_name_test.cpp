#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/native_name.h"
#include "support/byte_names.h"

namespace orv {
namespace {

// Every name goes back to the system as the bytes it came in; what is UTF-8 reads as its
// characters, and nothing turns into a replacement character.
TEST(NativeNameTest, EveryByteComesBackAndUtf8ReadsAsText) {
  const struct {
    const char *what;
    QByteArray bytes;
    bool utf8;
  } cases[] = {
      {"ASCII", "/v/clip 1.mp4", true},
      {"two-, three- and four-byte characters",
       "/v/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", true},
      // Its second half is U+DC80, which a lone byte 0x80 would also be.
      {"a character above the first plane", "/v/\xf0\x90\x82\x80.avi", true},
      {"a Latin-1 name", "/v/caf\xe9.avi", false},
      {"bytes that start nothing", "/v/\xff\xfe\x80.avi", false},
      {"a sequence cut short", "/v/\xe6\x97.avi", false},
      {"a sequence cut short at the end", "/v/x\xf0\x9f\x98", false},
      {"an overlong slash", "/v/\xc0\xaf.avi", false},
      {"an encoded surrogate", "/v/\xed\xb3\xbf.avi", false},
      {"beyond the last code point", "/v/\xf4\x90\x80\x80.avi", false},
      {"a lone byte before a real four-byte character", "/v/\x80\xf0\x90\x82\x80", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = NameFromNative(c.bytes);
    EXPECT_EQ(NativeName(name), c.bytes);
    EXPECT_FALSE(name.contains(QChar(QChar::ReplacementCharacter)));
    if (c.utf8) {
      EXPECT_EQ(name, QString::fromUtf8(c.bytes));
    }
    // What QString's own path handling does to the name keeps the bytes.
    EXPECT_EQ(NativeName(QDir::cleanPath(name + "/../" + name.mid(3))), c.bytes);
  }
  EXPECT_EQ(NativeName(QString::fromUtf8("t\xc3\xa9xt")), "t\xc3\xa9xt");
  EXPECT_EQ(NativeName(QString::fromLatin1("a\0b", 3)), QByteArray("a\0b", 3)) << "a NUL is kept";
}

// A name made absolute keeps its bytes, and the system finds the file by it.
TEST(NativeNameTest, AbsoluteNamesReachTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray folder = QFile::encodeName(dir.path());
  const QByteArray raw = "\xff\xfe clip.avi";
  const int fd = ::open((folder + '/' + raw).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);

  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const QString relative = AbsoluteName(NameFromNative("./sub/../" + raw));
  ASSERT_TRUE(QDir::setCurrent(saved));
  EXPECT_EQ(NativeName(relative), folder + '/' + raw);
  EXPECT_EQ(::access(NativeName(relative).constData(), F_OK), 0);
  test::EmptyFolder(dir.path());
  EXPECT_EQ(AbsoluteName(NameFromNative("/a//b/./c")), "/a/b/c");
  EXPECT_EQ(AbsoluteName({}), QString());
}

TEST(NativeNameTest, SystemErrorsInTheSystemsWords) {
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

} // namespace
} // namespace orv
