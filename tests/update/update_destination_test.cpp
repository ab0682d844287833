/*
 * Tests that ResolveDestination joins the folder part of a destination line with the file name
 * taken from a URL into a path inside the program folder. It must refuse anything that could land
 * outside that folder or is ill-formed.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "update/update_destination.h"

namespace orv {
namespace {

class UpdateDestinationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(program_ + "Data"));
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/outside"));
    // escape and dangling.bin are links that lead out of the program folder; inner leads to its
    // Data folder.
    ASSERT_TRUE(QFile::link(dir_.path() + "/outside", program_ + "escape"));
    ASSERT_TRUE(QFile::link(program_ + "Data", program_ + "inner"));
    ASSERT_TRUE(QFile::link(dir_.path() + "/outside/x.bin", program_ + "dangling.bin"));
  }
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
};

TEST_F(UpdateDestinationTest, ConfinedToProgramFolder) {
  // The first eight characters of a line are skipped, and both slash kinds separate folders.
  // "12345678\Data" and "12345678Data\" both give Data, and a four-character line gives the
  // program folder itself.
  const struct {
    const char *line;
    const char *url;
    const char *expected; // relative to the program folder; nullptr: refused
  } cases[] = {
      {"12345678", "https://h/up/orvanel", "orvanel"},
      {"12345678\\", "https://h/a.bin", "a.bin"},
      {"12345678\\Data", "https://h/a.bin", "Data/a.bin"},
      {"12345678Data\\", "https://h/a.bin", "Data/a.bin"},
      {"12345678/Data/new/deeper", "https://h/a.bin", "Data/new/deeper/a.bin"},
      {"12345678./Data", "https://h/a.bin", "Data/a.bin"},
      {"1234", "https://h/a.bin", "a.bin"},
      {"12345678inner", "https://h/a.bin", "inner/a.bin"},
      {"12345678\\\\etc", "https://h/passwd", nullptr},
      {"12345678C:\\Windows", "https://h/a.bin", nullptr},
      {"12345678..", "https://h/a.bin", nullptr},
      {"12345678\\..\\..\\tmp", "https://h/a.bin", nullptr},
      {"12345678Data/../../x", "https://h/a.bin", nullptr},
      {"12345678~/bin", "https://h/a.bin", nullptr},
      {"12345678escape", "https://h/a.bin", nullptr},
      {"12345678escape/sub", "https://h/a.bin", nullptr},
      {"12345678", "https://h/dangling.bin", nullptr},
      {"12345678", "https://h/", nullptr},
      {"12345678", "https://h/..", nullptr},
      {"12345678", "https://h/a.bin?x=1", nullptr},
      {"12345678", "https://h/a%2F..", nullptr},
      {"12345678", "https://h/a\\..\\b", nullptr},
      {"12345678", "https://h/a.bin\r", nullptr},
  };
  // Only the URL's last path segment names the file. An empty name, "..", a query, an encoded
  // slash, backslashes or a trailing carriage return each cause a refusal.
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " " << c.url);
    const std::optional<QString> path = ResolveDestination(program_, c.line, c.url);
    if (c.expected == nullptr) {
      EXPECT_FALSE(path.has_value()) << path.value_or(QString()).toStdString();
    } else {
      ASSERT_TRUE(path.has_value());
      // Paths compare as written, so inner/a.bin is not resolved to Data/a.bin.
      EXPECT_EQ(*path, program_ + c.expected);
    }
  }
}

TEST_F(UpdateDestinationTest, ProgramFolderWithoutTrailingSlash) {
  QString folder = program_;
  // Drops the trailing slash to check that the join still inserts one.
  folder.chop(1);
  EXPECT_EQ(ResolveDestination(folder, "12345678Data", "https://h/a").value_or(""),
            program_ + "Data/a");
}

} // namespace
} // namespace orv
