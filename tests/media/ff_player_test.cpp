/*
 * Drives TFFPlayer through real playback of clips made by the fixture. A PlayerLog records every
 * signal, and tests poll that log with long time-outs. The cases cover playing to the end with and
 * without sound, a sound-only file, pause and resume, seeks while paused, a video hook that paints
 * on decoded frames, files that fail to open, and silence after Stop. Each PlayerTest owns one
 * player with a log connected to it; Reset clears the log between cases that reuse the player. The
 * free helpers ApplyAudioVolume and HalvePicture are checked against exact sample and pixel
 * values.
 */
#include "media/ff_player.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVector>
#include <cstdint>

#include "media_fixture.h"

namespace orv {
namespace {

using test::ClipOptions;

// What a player said, in order, as the window thread saw it.
struct PlayerLog {
  // Each lambda captures this, so the log must stay at one address while the player can still
  // emit.
  explicit PlayerLog(TFFPlayer &player) {
    QObject::connect(&player, &TFFPlayer::StateChanged, [this](PlayState s) { states << s; });
    QObject::connect(&player, &TFFPlayer::PositionChanged,
                     [this](qint64 pts) { positions << pts; });
    // Besides keeping duration and size, each FileOpened is counted, so a test can require exactly
    // one per Open.
    QObject::connect(&player, &TFFPlayer::FileOpened, [this](qint64 us, QSize size) {
      durationUs = us;
      frameSize = size;
      ++opened;
    });
    QObject::connect(&player, &TFFPlayer::OpenFailed,
                     [this](const QString &why) { failures << why; });
    QObject::connect(&player, &TFFPlayer::FrameShown, [this] { ++shown; });
  }
  // Returns every field to its starting value; durationUs of -1 means no FileOpened has been seen
  // yet.
  void Reset() {
    states.clear();
    positions.clear();
    failures.clear();
    durationUs = -1;
    frameSize = {};
    opened = shown = 0;
  }
  QVector<PlayState> states;
  QVector<qint64> positions;
  QStringList failures;
  qint64 durationUs = -1;
  QSize frameSize;
  int opened = 0;
  int shown = 0;
};

// Sanitizer builds decode slowly; waits are long, and nothing asserts on speed.
constexpr int kWaitMs = 20000;

class PlayerTest : public test::MediaFixture {
protected:
  // Every clip it makes lasts two seconds and uses the fixture's VideoEncoder; the tests expect
  // 320 × 240 pictures.
  QString TwoSeconds(const QString &name, bool audio = true) {
    ClipOptions opts;
    opts.durationSec = 2.0;
    opts.audio = audio;
    opts.videoCodec = VideoEncoder();
    return Clip(name, opts);
  }
  TFFPlayer player;
  // Declared after the player, so it is built once the player exists and its constructor can
  // connect to it.
  PlayerLog log{player};
};

TEST_F(PlayerTest, PlaysAFileToItsEndWithPositionsMovingForward) {
  for (const bool audio : {true, false}) {
    SCOPED_TRACE(audio ? "with sound" : "without sound");
    const QString clip = TwoSeconds(audio ? "sound.mp4" : "silent.mp4", audio);
    log.Reset();
    player.Open(clip);
    QTRY_VERIFY_WITH_TIMEOUT(log.states.contains(PlayState::End), kWaitMs);
    EXPECT_EQ(log.opened, 1);
    // The reported duration must be within 0.1 s of two seconds.
    EXPECT_NEAR(static_cast<double>(log.durationUs), 2e6, 1e5);
    EXPECT_EQ(log.frameSize, QSize(320, 240));
    EXPECT_EQ(log.states.front(), PlayState::Play);
    EXPECT_TRUE(log.failures.isEmpty());
    // With or without sound, a video stream is always found; an audio stream is found only when
    // sound was encoded.
    EXPECT_EQ(player.VideoStreamIndex() >= 0, true);
    EXPECT_EQ(player.AudioStreamIndex() >= 0, audio);
    ASSERT_GE(log.positions.size(), 5);
    EXPECT_TRUE(std::is_sorted(log.positions.begin(), log.positions.end()));
    // At 25 fps a picture lasts 40,000 µs, so the last position must be at least 2,000,000 −
    // 80,000 = 1,920,000 µs.
    EXPECT_GE(log.positions.back(), 2'000'000 - 2 * 40'000); // the last picture was shown
    EXPECT_FALSE(player.ScreenFrame().isNull());
    player.Stop();
  }
}

// With no picture stream, positions must still pass half a second, driven by the sound, and no
// screen frame exists.
TEST_F(PlayerTest, SoundOnlyFilePlaysOnItsClock) {
  ClipOptions opts;
  opts.video = false;
  opts.durationSec = 1.0;
  player.Open(Clip("sound.wav", opts));
  QTRY_VERIFY_WITH_TIMEOUT(log.states.contains(PlayState::End), kWaitMs);
  EXPECT_EQ(player.VideoStreamIndex(), -1);
  EXPECT_GE(player.AudioStreamIndex(), 0);
  ASSERT_FALSE(log.positions.isEmpty());
  EXPECT_GT(log.positions.back(), 500'000);
  EXPECT_TRUE(player.ScreenFrame().isNull());
}

TEST_F(PlayerTest, PauseHoldsThePictureAndResumeGoesOn) {
  ClipOptions opts;
  opts.durationSec = 4.0;
  opts.videoCodec = VideoEncoder();
  player.Open(Clip("long.mp4", opts));
  QTRY_VERIFY_WITH_TIMEOUT(log.positions.size() >= 2, kWaitMs);
  player.Pause();
  EXPECT_EQ(log.states.back(), PlayState::Pause);
  EXPECT_TRUE(player.IsPausedOrIdle());
  QTest::qWait(200); // what was on its way arrives
  // Counted after the settling wait; a further 400 ms of pause must add no positions.
  const qsizetype held = log.positions.size();
  const qint64 heldAt = log.positions.back();
  QTest::qWait(400);
  EXPECT_EQ(log.positions.size(), held) << "pictures went on while paused";
  player.Resume();
  EXPECT_EQ(log.states.back(), PlayState::Resume);
  EXPECT_FALSE(player.IsPausedOrIdle());
  QTRY_VERIFY_WITH_TIMEOUT(log.positions.back() > heldAt, kWaitMs);
}

TEST_F(PlayerTest, SeekShowsTheFirstPictureAtOrAfterTheTargetAlsoWhilePaused) {
  ClipOptions opts;
  opts.durationSec = 4.0;
  opts.gopSize = 50; // key pictures every 2 s: the seek must decode forward from one
  opts.maxBFrames = 2;
  opts.videoCodec = VideoEncoder();
  player.Open(Clip("seek.mp4", opts));
  QTRY_VERIFY_WITH_TIMEOUT(!log.positions.isEmpty(), kWaitMs);
  player.Pause();
  // One picture at 25 fps.
  const int64_t frameUs = 40'000;
  struct Case {
    int64_t target;
    int64_t earliest, latest;
  };
  const int64_t d = log.durationUs;
  // For a four-second clip, (4,000,000 / 370) × 369 = 10,810 × 369 = 3,988,890 µs, which is just
  // before the end. A target far past the end must show one of the last two pictures.
  for (const Case &c :
       {Case{1'500'000, 1'500'000, 1'500'000 + frameUs}, Case{(d / 370) * 369, d - 3 * frameUs, d},
        Case{120'000, 120'000, 120'000 + frameUs}, Case{0, 0, frameUs},
        Case{60'000'000, d - 2 * frameUs, d}}) { // past the end: the last picture
    SCOPED_TRACE(c.target);
    // Letting earlier pictures arrive before clearing ensures the first position logged belongs to
    // this seek.
    QTest::qWait(100);
    log.positions.clear();
    player.Seek(c.target);
    QTRY_VERIFY_WITH_TIMEOUT(!log.positions.isEmpty(), kWaitMs);
    EXPECT_GE(log.positions.front(), c.earliest);
    EXPECT_LT(log.positions.front(), c.latest);
    QTest::qWait(300);
    // While paused, a seek shows exactly one picture and nothing after it.
    EXPECT_EQ(log.positions.size(), 1) << "a paused player played on after a seek";
  }
}

TEST_F(PlayerTest, HookDrawsOnTheFrameOnScreenAndTheScaledCopy) {
  QVector<int64_t> hooked;
  // The hook always receives update set to true and an ARGB32 frame. It paints the top-left 80 ×
  // 60 block red on the decoding thread.
  player.SetVideoHook([&hooked](QImage &frame, int64_t pts, bool &update) {
    EXPECT_TRUE(update);
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32);
    hooked << pts; // the decoding thread; read only after Stop below
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) frame.setPixel(x, y, qRgb(255, 0, 0));
  });
  // The picture keeps its 4:3 shape inside the 160 × 160 screen.
  player.SetScreenSize(160, 160); // a 4:3 picture fits as 160 × 120
  player.Open(TwoSeconds("hook.mp4"));
  QTRY_VERIFY_WITH_TIMEOUT(log.shown >= 3, kWaitMs);
  player.Pause();
  const QImage screen = player.ScreenFrame();
  const QImage display = player.DisplayFrame();
  // The screen frame is full size and carries the paint: (10,10) lies inside the red block,
  // (200,200) does not. The display copy is half size, so the block there is 40 × 30 and covers
  // (5,5).
  ASSERT_EQ(screen.size(), QSize(320, 240));
  EXPECT_EQ(screen.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_NE(screen.pixel(200, 200), qRgb(255, 0, 0));
  ASSERT_EQ(display.size(), QSize(160, 120));
  EXPECT_EQ(display.pixel(5, 5), qRgb(255, 0, 0));
  player.Stop();
  // The hook runs at least once for every frame shown; Stop also clears the screen frame.
  EXPECT_GE(hooked.size(), log.shown);
  EXPECT_TRUE(player.ScreenFrame().isNull());
}

TEST_F(PlayerTest, FilesThatCannotBeOpenedSayWhyAndLeaveThePlayerStopped) {
  // A missing path, an empty file, random bytes and a folder must each emit OpenFailed with a
  // reason.
  const struct {
    const char *name;
    QString path;
  } cases[] = {
      {"missing", PathOf("nothing-here.mp4")},
      {"empty", Bytes("empty.mp4", {})},
      {"noise", Bytes("noise.avi", RandomBytes(64 * 1024))},
      {"folder", dir_.path()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    player.Open(c.path);
    QTRY_VERIFY_WITH_TIMEOUT(!log.failures.isEmpty(), kWaitMs);
    EXPECT_FALSE(log.failures.front().isEmpty());
    // A failed open must emit no state change at all.
    EXPECT_TRUE(log.states.isEmpty());
    EXPECT_EQ(player.State(), PlayState::Stop);
    EXPECT_EQ(player.VideoStreamIndex(), -1);
    EXPECT_EQ(player.AudioStreamIndex(), -1);
  }
}

TEST_F(PlayerTest, NothingOfAStoppedFileArrivesAfterStop) {
  const QString clip = TwoSeconds("stop.mp4");
  for (const int playMs : {0, 5, 300}) { // while opening, at once, while playing
    SCOPED_TRACE(playMs);
    log.Reset();
    player.Open(clip);
    QTest::qWait(playMs);
    player.Stop();
    // Snapshots taken at Stop; 300 ms later neither the states nor the number of positions may
    // have grown.
    const auto statesAtStop = log.states;
    const qsizetype positionsAtStop = log.positions.size();
    QTest::qWait(300);
    EXPECT_EQ(log.states, statesAtStop);
    EXPECT_EQ(log.positions.size(), positionsAtStop);
    EXPECT_TRUE(player.FileName().isEmpty());
    EXPECT_EQ(player.VideoStreamIndex(), -1);
    EXPECT_TRUE(player.IsPausedOrIdle());
  }
  // Reopening plays from the start.
  log.Reset();
  player.Open(clip);
  QTRY_VERIFY_WITH_TIMEOUT(!log.positions.isEmpty(), kWaitMs);
  // Below one picture's 40,000 µs: a reopened file starts at the beginning, not where it was
  // stopped.
  EXPECT_LT(log.positions.front(), 40'000);
}

// Volume 128 leaves samples unchanged and 64 halves them, so 32767 becomes 16383. At 240, 1000 ×
// 240 / 128 = 1875, while 20000 × 240 / 128 = 37500 is clipped to 32767 instead of wrapping
// negative.
TEST(PlayerVolume, GainAboveUnityClipsInsteadOfWrapping) {
  const int16_t in[] = {0, 1000, -1000, 20000, -20000, 32767, -32768};
  struct Case {
    int volume;
    int16_t expected[7];
  };
  for (const Case &c :
       {Case{0, {0, 0, 0, 0, 0, 0, 0}}, Case{64, {0, 500, -500, 10000, -10000, 16383, -16384}},
        Case{128, {0, 1000, -1000, 20000, -20000, 32767, -32768}},
        Case{240, {0, 1875, -1875, 32767, -32768, 32767, -32768}}}) {
    SCOPED_TRACE(c.volume);
    int16_t out[7];
    ApplyAudioVolume(in, out, 7, c.volume);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
  }
}

// Each 2 × 2 block becomes one pixel, averaged per channel with 2 added before dividing by 4.
TEST(PlayerScreen, HalvingAveragesEachBlockPerChannelWithRounding) {
  QImage picture(5, 3, QImage::Format_ARGB32); // the odd last column and row are left out
  picture.fill(qRgba(9, 9, 9, 9));
  picture.setPixel(0, 0, qRgba(255, 0, 1, 255));
  picture.setPixel(1, 0, qRgba(255, 0, 2, 255));
  picture.setPixel(0, 1, qRgba(255, 0, 2, 255));
  // A pixel with zero alpha still adds its colour, which is why the red sum is 255 + 255 + 255 +
  // 254 = 1019.
  picture.setPixel(1, 1, qRgba(254, 0, 2, 0));
  const QImage half = HalvePicture(picture);
  ASSERT_EQ(half.size(), QSize(2, 1));
  EXPECT_EQ(half.pixel(0, 0), qRgba(255, 0, 2, 191)); // (1019+2)/4, 0, (7+2)/4, (765+2)/4
  EXPECT_EQ(half.pixel(1, 0), qRgba(9, 9, 9, 9));
  // A picture one pixel wide has no whole block, and a format other than ARGB32 is not accepted;
  // both give a null image.
  EXPECT_TRUE(HalvePicture(QImage(1, 8, QImage::Format_ARGB32)).isNull());
  EXPECT_TRUE(HalvePicture(QImage(4, 4, QImage::Format_RGB888)).isNull());
}

} // namespace
} // namespace orv
