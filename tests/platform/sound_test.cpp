#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/sound.h"

namespace orv {
namespace {

TEST(SoundTest, PlaysTheShippedSoundAndRefusesWhatIsNotAWave) {
  const QString shipped = qEnvironmentVariable("ORVANEL_BIN_DIR") + "/Complete.wav";
  ASSERT_TRUE(QFile::exists(shipped));
  EXPECT_TRUE(PlaySoundAsync(shipped)); // the dummy audio driver accepts it

  QTemporaryDir tmp;
  QFile bogus(tmp.path() + "/bogus.wav");
  ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
  bogus.write("RIFF....WAVEnot really");
  bogus.close();
  EXPECT_FALSE(PlaySoundAsync(bogus.fileName()));
  EXPECT_FALSE(PlaySoundAsync(tmp.path() + "/missing.wav"));
  StopSound();
}

} // namespace
} // namespace orv
