/*
 * Checks that the linked media libraries pass CheckMediaLibraries, which returns an empty string
 * when they fit. It also checks CheckVersions: the running library must have the built major
 * version and a minor version no older than the built one. Each refusal starts with the library's
 * name.
 */
#include <gtest/gtest.h>

#include "media/library_check.h"

extern "C" {
#include <libavutil/version.h>
}

namespace orv {
namespace {

TEST(LibraryCheckTest, TheLibrariesInUseAreFit) {
  EXPECT_EQ(CheckMediaLibraries().toStdString(), "");
  // At least seven libraries report their versions.
  EXPECT_GE(MediaLibraryVersions().size(), 7u);
}

TEST(LibraryCheckTest, VersionRules) {
  struct Case {
    unsigned built, running;
    bool ok;
  } cases[] = {
      {AV_VERSION_INT(59, 37, 100), AV_VERSION_INT(59, 37, 100), true},
      {AV_VERSION_INT(59, 37, 100), AV_VERSION_INT(59, 40, 0), true},    // newer minor
      {AV_VERSION_INT(59, 37, 100), AV_VERSION_INT(59, 36, 200), false}, // older minor
      {AV_VERSION_INT(59, 37, 100), AV_VERSION_INT(60, 3, 100), false},  // other major
      {AV_VERSION_INT(59, 37, 100), AV_VERSION_INT(58, 91, 100), false},
  };
  for (const Case &c : cases) {
    const QString why = CheckVersions({{"libavcodec", c.built, c.running}});
    EXPECT_EQ(why.isEmpty(), c.ok) << why.toStdString();
    if (!c.ok) {
      EXPECT_TRUE(why.startsWith("libavcodec ")) << why.toStdString();
    }
  }
}

} // namespace
} // namespace orv
