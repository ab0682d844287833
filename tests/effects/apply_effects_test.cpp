/*
 * Tests ApplyEffects, which runs the enabled effects on a frame while holding a shared mutex, and
 * the old-film compositing of a clip, scratch lines and speckle onto a frame. Each expected result
 * is rebuilt by calling the primitives directly on a copy of the frame and comparing bytes.
 * TestClip serves fixed pictures in order and counts decodes and seeks, so the tests can check how
 * the compositor steps through and rewinds a clip. The fixture's mutex and EffectContext are
 * shared by successive calls in one test, and that shared state carries the random generator, clip
 * and scratch list between frames.
 */
#include <gtest/gtest.h>
#include <thread>

#include <QImage>
#include <cmath>
#include <random>
#include <set>

#include "effects/apply_effects.h"
#include "effects/effect_primitives.h"
#include "effects/old_film.h"
#include "layers/compositing.h"

namespace orv {
namespace {

// Reads byte ch of pixel x in row y, assuming three bytes per pixel as in the pictures from
// NewWorkPicture and Solid24.
uint8_t At(const QImage &p, int x, int y, int ch) {
  return p.constScanLine(y)[3 * x + ch];
}

// The alpha byte is forced to 0xFF, so the frame is opaque. A seeded mt19937 makes the same seed
// give the same frame in every run.
QImage RandomFrame(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  QImage frame(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  return frame;
}

// All three channels get v, so any byte of the result can be checked against one number.
QImage Solid24(int w, int h, int v) {
  QImage p = NewWorkPicture(w, h);
  p.fill(QColor(v, v, v));
  return p;
}

// A clip of fixed pictures: Decode steps through them and fails past the last.
class TestClip : public OldFilmClip {
public:
  explicit TestClip(std::vector<QImage> pictures) : pictures_(std::move(pictures)) {}
  // Every call is counted, including the failing ones past the end, so a test can bound how often
  // an empty clip is tried.
  bool Decode() override {
    ++decodes;
    if (next_ >= pictures_.size()) return false;
    current_ = pictures_[next_++];
    return true;
  }
  bool AtEnd() override { return next_ >= pictures_.size(); }
  // Only a seek to time 0 rewinds; any other time leaves the read position where it was.
  void Seek(int64_t timeUs) override {
    ++seeks;
    next_ = timeUs == 0 ? 0 : next_;
  }
  // Before the first successful Decode current_ is null, so this reports failure.
  bool CopyPicture(QImage &picture) override {
    picture = current_;
    return !current_.isNull();
  }
  int decodes = 0, seeks = 0;

private:
  std::vector<QImage> pictures_;
  size_t next_ = 0;
  QImage current_;
};

// busy is the lock ApplyEffects takes for each run. context keeps the random generator, clip and
// scratches from one call to the next.
struct Fixture : ::testing::Test {
  std::mutex busy;
  EffectContext context;
};

using ApplyEffectsTest = Fixture;

// With every setting at its default, InPlace returns an engaged optional holding a null image and
// leaves the frame alone. Preview returns a BGR888 copy that converts back to the same pixels.
TEST_F(ApplyEffectsTest, AllOffLeavesTheFrameUntouched) {
  QImage frame = RandomFrame(33, 17, 1);
  const QImage before = frame.copy();
  const auto result = ApplyEffects(frame, EffectMode::InPlace, EffectSettings{}, busy, context);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->isNull());
  EXPECT_EQ(frame, before);

  const auto preview = ApplyEffects(frame, EffectMode::Preview, EffectSettings{}, busy, context);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->format(), QImage::Format_BGR888);
  EXPECT_EQ(preview->convertToFormat(QImage::Format_ARGB32), before);
  // try_lock only succeeds if ApplyEffects unlocked busy before returning.
  EXPECT_TRUE(busy.try_lock()) << "released";
  busy.unlock();
}

TEST_F(ApplyEffectsTest, ModeZeroReturnsThePictureAndKeepsTheFrame) {
  QImage frame = RandomFrame(20, 10, 2);
  const QImage before = frame.copy();
  EffectSettings s;
  s.Brightness = 255;
  const auto preview = ApplyEffects(frame, EffectMode::Preview, s, busy, context);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(frame, before);
  QImage want = ToWorkPicture(before);
  Brightness(want, 255);
  EXPECT_EQ(*preview, want);
}

// Checks the fixed order of all effects and that InPlace writes into the frame's own buffer.
TEST_F(ApplyEffectsTest, EffectsRunInTheirOrderAndWriteBackInPlace) {
  QImage frame = RandomFrame(41, 23, 3);
  const QImage before = frame.copy();
  const uchar *buffer = frame.constBits();
  EffectSettings s;
  s.MirrorHorizontal = 1, s.FlipVertical = 1, s.Brightness = -40, s.Contrast = 70;
  s.Saturation = 30, s.Mosaic = 2, s.Blur = 2, s.Sharpen = 1, s.Emboss = 1, s.Noise = 9;
  context.Random.Seed(5);
  ASSERT_TRUE(ApplyEffects(frame, EffectMode::InPlace, s, busy, context).has_value());
  // An unchanged bits pointer shows the result was written back into the same buffer, not into a
  // newly allocated image.
  EXPECT_EQ(frame.constBits(), buffer);

  QImage want = ToWorkPicture(before);
  EffectRandom random(5);
  // The Saturation setting of 30 reaches the primitive as 285, that is 255 + setting (setting 1
  // gives 256, the neutral factor, and -255 gives 0). Seeding context.Random and EffectRandom with
  // 5 makes the Noise step draw the same values.
  Mirror(want), Flip(want), Brightness(want, -40), Contrast(want, 70), Saturation(want, 285);
  Mosaic(want, 2), Blur(want, 2), Sharpen(want, 1), Emboss(want), Noise(want, 9, random);
  EXPECT_EQ(ToWorkPicture(frame), want);
}

// Setting 1 maps to factor 256, which leaves every byte as it was. Setting -255 maps to 0, which
// gives every channel the truncated mean of the three.
TEST_F(ApplyEffectsTest, SaturationSettingOneIsNeutralAndMinusFullIsGrey) {
  QImage frame = RandomFrame(16, 8, 4);
  const QImage before = frame.copy();
  EffectSettings s;
  s.Saturation = 1;
  ApplyEffects(frame, EffectMode::InPlace, s, busy, context);
  EXPECT_EQ(frame, before);
  s.Saturation = -255;
  // This runs on the frame left by the neutral pass, which still equals before, so before can
  // serve as the reference.
  ApplyEffects(frame, EffectMode::InPlace, s, busy, context);
  const QRgb p = frame.pixel(5, 5), q = before.pixel(5, 5);
  const int g = (qRed(q) + qGreen(q) + qBlue(q)) / 3;
  EXPECT_EQ(qRed(p), g);
  EXPECT_EQ(qGreen(p), g);
  EXPECT_EQ(qBlue(p), g);
}

// By default a held lock makes ApplyEffects return nullopt without touching the frame. With
// WhenBusy::Wait it blocks until the lock is released.
TEST_F(ApplyEffectsTest, WhileAnotherRunHoldsTheLockSkipReturnsAndWaitWaits) {
  QImage frame = RandomFrame(8, 8, 6);
  const QImage before = frame.copy();
  EffectSettings s;
  s.Brightness = 100;
  busy.lock(); // another run is in progress
  EXPECT_FALSE(ApplyEffects(frame, EffectMode::InPlace, s, busy, context).has_value());
  EXPECT_EQ(frame, before);

  std::optional<QImage> waited;
  // The thread starts while busy is still held, so it must wait; waited is read only after join.
  std::thread converter(
      [&] { waited = ApplyEffects(frame, EffectMode::InPlace, s, busy, context, WhenBusy::Wait); });
  busy.unlock();
  converter.join();
  EXPECT_TRUE(waited.has_value());
  EXPECT_NE(frame, before) << "applied once the other run ended";
  EXPECT_TRUE(busy.try_lock()) << "released";
  busy.unlock();
}

// Maps the old-film setting to the saturation factor used for it: 0 keeps 255, each case fits 255
// minus 25 per step, and 11 ends at 0.
TEST(OldFilm, FinalSaturationFactor) {
  const int cases[][2] = {{1, 230}, {10, 5}, {11, 0}, {0, 255}};
  for (const auto &c : cases) EXPECT_EQ(OldFilmSaturation(c[0]), c[1]) << c[0];
}

// A white clip multiplies each byte by 255 and divides by 255, which changes nothing. With an
// empty scratch list only the desaturation by OldFilmSaturation(10) = 5 is left.
TEST_F(ApplyEffectsTest, OldFilmWithWhiteClipAndNoScratchesIsTheDesaturatedFrame) {
  TestClip clip({Solid24(8, 6, 255), Solid24(8, 6, 255)});
  context.Clip = &clip;
  QImage frame = RandomFrame(30, 20, 7);
  const QImage before = frame.copy();
  EffectSettings s;
  s.OldFilm = 10;
  ApplyEffects(frame, EffectMode::InPlace, s, busy, context);
  QImage want = ToWorkPicture(before);
  Saturation(want, 5);
  EXPECT_EQ(ToWorkPicture(frame), want);
}

// Each composite decodes twice. On the first frame that ends at the dark picture; later frames
// find the clip at its end, seek to 0 and decode both again. 200 * 128 / 255 = 25600 / 255 = 100
// after truncation.
TEST(OldFilm, ClipMultipliesAfterResizingAndRewindsAtItsEnd) {
  // Two pictures: decoding twice per frame drops the first, so every frame shows the second.
  QImage dark = Solid24(4, 4, 128);
  TestClip clip({Solid24(4, 4, 0), dark});
  EffectContext context;
  context.Clip = &clip;
  const QImage frame = Solid24(10, 6, 200);
  for (int round = 0; round < 3; ++round) {
    const QImage out = OldFilmComposite(frame, context);
    EXPECT_EQ(At(out, 7, 3, 1), 200 * 128 / 255) << round;
  }
  EXPECT_EQ(clip.seeks, 2); // the second and third frames found the clip at its end
}

// A grey clip takes a one-channel path; every clip must give the bytes of the plain rule:
// the clip resized bilinearly to the frame, then O = A * B div 255 on each byte.
TEST(OldFilm, ClipOverlayMatchesThePlainRuleForGreyAndColouredClips) {
  struct Case {
    const char *name;
    int clipW, clipH, frameW, frameH;
    bool grey;
  } cases[] = {
      {"grey, enlarged", 16, 12, 97, 53, true},  {"grey, one row", 9, 1, 40, 7, true},
      {"grey, same size", 20, 10, 20, 10, true}, {"grey, shrunk", 50, 40, 13, 9, true},
      {"grey, one column", 1, 8, 30, 20, true},  {"coloured, enlarged", 16, 12, 97, 53, false},
      {"grey, wide frame", 3, 3, 301, 2, true},
  };
  std::mt19937 rng(99);
  for (const Case &c : cases) {
    QImage clipPicture = NewWorkPicture(c.clipW, c.clipH);
    for (int y = 0; y < c.clipH; ++y)
      for (int x = 0; x < c.clipW; ++x) {
        uint8_t *px = clipPicture.scanLine(y) + 3 * x;
        px[0] = uint8_t(rng());
        // Grey cases copy channel 0 into the other two, so all three bytes of a pixel match and
        // the one-channel path is taken.
        px[1] = c.grey ? px[0] : uint8_t(rng());
        px[2] = c.grey ? px[0] : uint8_t(rng());
      }
    const QImage frame = ToWorkPicture(RandomFrame(c.frameW, c.frameH, 5));
    QImage want = frame.copy();
    ResizeRows(clipPicture, c.frameW, c.frameH, [&](int y, const uint8_t *b) {
      uint8_t *a = want.scanLine(y);
      for (int k = 0; k < 3 * c.frameW; ++k) a[k] = uint8_t(a[k] * b[k] / 255);
    });
    // The clip holds the picture twice because each composite decodes twice.
    TestClip clip({clipPicture, clipPicture});
    EffectContext context;
    context.Clip = &clip;
    EXPECT_EQ(OldFilmComposite(frame.copy(), context), want) << c.name;
  }
}

// Decode never succeeds, and rewinding to 0 does not help, so the compositor must give up after a
// bounded number of tries and return the frame unchanged.
TEST(OldFilm, ClipWithoutPicturesDoesNotHang) {
  TestClip clip({});
  EffectContext context;
  context.Clip = &clip;
  const QImage frame = Solid24(10, 6, 90);
  EXPECT_EQ(OldFilmComposite(frame, context), frame);
  EXPECT_LE(clip.decodes, 6);
}

TEST(OldFilm, ScratchesDrawMoveAndAreReplacedWhenFinished) {
  EffectContext context;
  auto line = std::make_unique<ScratchLine>();
  // std::nearbyint rounds halves to even under the default rounding mode.
  line->X = 2.5; // rounds to 2
  line->Drift = 0.8;
  // Life 1 ends with this frame, so the line is dropped afterwards and a new one appended.
  line->Life = 1;
  context.ScratchList.push_back(std::move(line));
  auto keep = std::make_unique<ScratchLine>();
  keep->X = 6;
  keep->Life = 5;
  ScratchLine *kept = keep.get();
  context.ScratchList.push_back(std::move(keep));

  const QImage out = OldFilmComposite(Solid24(9, 400, 255), context);
  // Column 2 is black except where the speckle showed the frame again.
  int black = 0;
  for (int y = 0; y < 400; ++y) black += At(out, 2, y, 0) == 0;
  EXPECT_GT(black, 200);
  EXPECT_LT(black, 400);
  // The finished scratch is gone and a new one appended; the one that moved into its place
  // was not drawn on this frame.
  ASSERT_EQ(context.ScratchList.size(), 2u);
  EXPECT_EQ(context.ScratchList[0].get(), kept);
  // Life 5 unchanged shows this line was not stepped on this frame.
  EXPECT_EQ(kept->Life, 5);
  const ScratchLine &fresh = *context.ScratchList[1];
  // The fresh line was drawn once and has already moved by Drift, so it was drawn at X - Drift.
  // Column 6 is checked only if that is not 6.
  if (std::nearbyint(fresh.X - fresh.Drift) != 6) {
    EXPECT_EQ(At(out, 6, 100, 0), 255);
  }
  // New lives range from 10 to 99, and one frame has been counted off.
  EXPECT_GE(fresh.Life, 9); // drawn once already
  EXPECT_LE(fresh.Life, 98);
}

// Each byte under a scratch is drawn black unless the speckle shows the frame through. On a white
// frame every 255 byte is shown frame: 200 rows times 3 channels gives 600 bytes. The expected
// share is 1 - e^(-1/3), about 0.283, within 0.07.
TEST(OldFilm, SpeckleShowsTheFrameThroughAboutTwentyEightPercentOfScratchBytes) {
  EffectContext context;
  // A width of 1 leaves only column 0 for X.
  NewScratches(context.ScratchList, 10, 1, context.Random); // all on column 0
  const QImage out = OldFilmComposite(Solid24(300, 200, 255), context);
  int shown = 0;
  for (int y = 0; y < 200; ++y)
    for (int ch = 0; ch < 3; ++ch) shown += At(out, 0, y, ch) == 255;
  const double share = shown / 600.0, expected = 1 - std::exp(-1.0 / 3);
  EXPECT_NEAR(share, expected, 0.07);
}

TEST(OldFilm, NewScratchesCoverTheirRanges) {
  EffectContext context;
  NewScratches(context.ScratchList, 3, 50, context.Random);
  // Only 400 lines remain after both calls, so each call replaces the list rather than appending
  // to it.
  NewScratches(context.ScratchList, 400, 50, context.Random);
  ASSERT_EQ(context.ScratchList.size(), 400u);
  std::set<double> drifts;
  for (const auto &line : context.ScratchList) {
    EXPECT_GE(line->X, 0);
    EXPECT_LE(line->X, 49);
    EXPECT_EQ(line->X, std::floor(line->X));
    EXPECT_GE(line->Life, 10);
    EXPECT_LE(line->Life, 99);
    EXPECT_EQ(line->PenColor, 0u);
    EXPECT_FALSE(line->Finished);
    drifts.insert(line->Drift);
  }
  // With 400 draws all ten drift steps appear, from -1.0 to 0.8.
  EXPECT_EQ(drifts.size(), 10u);
  EXPECT_EQ(*drifts.begin(), -1.0);
  EXPECT_EQ(*drifts.rbegin(), 0.8);
}

} // namespace
} // namespace orv
