#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/sound.h"

namespace orv {
namespace {

TEST(SoundTest, PlaysTheShippedSoundAndRefusesWhatIsNotAWave) {
  const QString shipped = qEnvironmentVariable("ORVANEL_BIN_DIR") + "/Complete.wav";
  ASSERT_TRUE(QFile::exists(shipped));
  SoundPlayer player;
  EXPECT_FALSE(player.HoldsDevice());
  EXPECT_TRUE(player.PlayAsync(shipped)); // the dummy audio driver accepts it
  EXPECT_TRUE(player.HoldsDevice());

  QTemporaryDir tmp;
  QFile bogus(tmp.path() + "/bogus.wav");
  ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
  bogus.write("RIFF....WAVEnot really");
  bogus.close();
  EXPECT_FALSE(player.PlayAsync(bogus.fileName()));
  EXPECT_FALSE(player.PlayAsync(tmp.path() + "/missing.wav"));
  // A sound that cannot be played does not cut short the one playing.
  EXPECT_TRUE(player.HoldsDevice());

  player.Stop();
  EXPECT_FALSE(player.HoldsDevice());
  player.Stop(); // a second stop finds nothing to release
  EXPECT_FALSE(player.HoldsDevice());
  EXPECT_TRUE(player.PlayAsync(shipped)); // the player plays again after a stop
}

// The dummy audio driver of the tests opens one device at a time, so a second player plays
// only once the first one has let its device go.
// SIGTERM and SIGINT must still end the program after a sound played.
TEST(SoundTest, PlayingLeavesTheTerminationSignalsAlone) {
  SoundPlayer player;
  ASSERT_TRUE(player.PlayAsync(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/Complete.wav"));
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
  }
}

TEST(SoundTest, DestroyingAPlayerReleasesItsDevice) {
  const QString shipped = qEnvironmentVariable("ORVANEL_BIN_DIR") + "/Complete.wav";
  {
    SoundPlayer first;
    ASSERT_TRUE(first.PlayAsync(shipped));
  }
  SoundPlayer second;
  EXPECT_TRUE(second.PlayAsync(shipped));
}

} // namespace
} // namespace orv
