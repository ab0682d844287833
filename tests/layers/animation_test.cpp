/*
 * Checks the keyframe and clock functions of the layer animation code: EvaluateKeys interpolating
 * text, image and shape settings between timed keys, the scroll offset and animation frame clocks,
 * and AdvanceAnimation loading GIF frames from disk. Keys are built by AddKey from copies of
 * settings with their KeyTime overwritten, and times are in microseconds. Each test runs fixed
 * cases with hand-traced results, including which rounding each field uses and what happens before
 * the first key, after the last and between keys that share a time.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "layers/animation.h"

namespace orv {
namespace {

// Times are in microseconds, so this is one second and kSecond / 4 is 250 ms; the scroll test
// bears this out, since 1000 ms at 50 ms per pixel is its 20 px.
constexpr int64_t kSecond = 1000000;

// Takes r by value, stamps the copy with time t and appends it, so list order is call order, which
// the twin-key test uses to tell the later key.
template <typename Record> void AddKey(KeyList<Record> &keys, int64_t t, Record r) {
  r.KeyTime = t;
  keys.push_back(std::make_unique<Record>(r));
}

// Sets only the four fields these tests vary; every other field keeps its default.
TextLayerSettings Text(int opacity, int64_t rotation, double x = 0, int dial = 0) {
  TextLayerSettings r;
  r.Opacity = uint8_t(opacity);
  r.Rotation = rotation;
  r.PosX = x;
  r.RotationDial = dial;
  return r;
}

TEST(EvaluateKeys, TextOpacityRotationAndPosition) {
  // Each case is two keys at t0 and t1 and the values expected at time t; for example "backwards
  // in time" puts t a quarter of the way from 0 to 4, so opacity is 200 - 100 / 4 = 175, rotation
  // -8 + 16 / 4 = -4 and PosX 3 - 4 / 4 = 2.
  struct Case {
    const char *name;
    int64_t t0, t1;
    TextLayerSettings k0, k1;
    int64_t t;
    int opacity;
    int64_t rotation;
    double posX;
  } cases[] = {
      {"opacity half-way", 0, kSecond, Text(255, 0), Text(0, 0), kSecond / 2, 127, 0, 0},
      {"two turns in 2 s", 0, 2 * kSecond, Text(255, 0), Text(255, 720), kSecond / 4, 255, 90, 0},
      {"at the first key", kSecond, 2 * kSecond, Text(40, 30, 10), Text(90, 60, 20), kSecond, 40,
       30, 10},
      {"a quarter along", 0, kSecond, Text(0, 0, 10), Text(0, 0, 20), kSecond / 4, 0, 0, 12.5},
      {"backwards in time", 0, 4, Text(200, -8, 3), Text(100, 8, -1), 1, 175, -4, 2},
  };
  for (const Case &c : cases) {
    KeyList<TextLayerSettings> keys;
    AddKey(keys, c.t0, c.k0);
    AddKey(keys, c.t1, c.k1);
    // The starting 1s are overwritten in every case, while the dial of 77 shows whether evaluation
    // between keys writes RotationDial.
    TextLayerSettings s = Text(1, 1, 1, 77);
    ASSERT_TRUE(EvaluateKeys(keys, c.t, s)) << c.name;
    EXPECT_EQ(s.Opacity, c.opacity) << c.name;
    EXPECT_EQ(s.Rotation, c.rotation) << c.name;
    EXPECT_DOUBLE_EQ(s.PosX, c.posX) << c.name;
    EXPECT_EQ(s.RotationDial, 77) << c.name; // only the last key sets the dial
  }
}

TEST(EvaluateKeys, TheTwoRoundingForms) {
  // delta = (11 - 6) / 2 s * 1 s = 2.5: round(11 - 2.5) = 8, but 11 - round(2.5) = 9.
  KeyList<ImageLayerSettings> image;
  ImageLayerSettings a, b;
  a.ScaleW = a.ScaleH = a.Opacity = 11, a.Rotation = 11;
  b.ScaleW = b.ScaleH = b.Opacity = 6, b.Rotation = 6;
  AddKey(image, 0, a);
  AddKey(image, 2 * kSecond, b);
  ImageLayerSettings s;
  ASSERT_TRUE(EvaluateKeys(image, kSecond, s));
  // ScaleW, ScaleH and Rotation follow the first form and give 8, Opacity the second and gives 9,
  // with ties rounded to even in both.
  EXPECT_EQ(s.ScaleW, 8);
  EXPECT_EQ(s.ScaleH, 8);
  EXPECT_EQ(s.Rotation, 8);
  EXPECT_EQ(s.Opacity, 9);

  KeyList<ShapeLayerSettings> shape;
  ShapeLayerSettings p, q;
  // These keys are 2 microseconds apart and evaluated at 1, again exactly half-way; Rotation and
  // Opacity both take the second form and give 9.
  p.Opacity = 11, p.Rotation = 11, p.Points = {{11 * 65536, 3 * 65536 + 1}};
  q.Opacity = 6, q.Rotation = 6, q.Points = {{6 * 65536, 3 * 65536}};
  AddKey(shape, 0, p);
  AddKey(shape, 2, q);
  ShapeLayerSettings z;
  ASSERT_TRUE(EvaluateKeys(shape, 1, z));
  EXPECT_EQ(z.Rotation, 9);
  EXPECT_EQ(z.Opacity, 9);
  // Points take the first form: Y is round(3 * 65536 + 1 - 0.5), a tie that goes to the even 3 *
  // 65536, where the second form would have kept 3 * 65536 + 1.
  ASSERT_EQ(z.Points.size(), 1u);
  EXPECT_EQ(z.Points[0].X, 8 * 65536 + 32768); // exact, no rounding needed
  EXPECT_EQ(z.Points[0].Y, 3 * 65536);         // 3 * 65536 + 0.5 goes to even
}

TEST(EvaluateKeys, SingleKeyHidesTheLayerBeforeItAndRulesAfter) {
  KeyList<TextLayerSettings> keys;
  AddKey(keys, 3 * kSecond, Text(99, 45, 30, 45));
  TextLayerSettings s = Text(1, 2, 3, 4);
  // One microsecond before the only key EvaluateKeys returns false, meaning the layer is hidden,
  // and writes nothing into s.
  EXPECT_FALSE(EvaluateKeys(keys, 3 * kSecond - 1, s));
  EXPECT_EQ(s.Opacity, 1); // untouched
  EXPECT_EQ(s.RotationDial, 4);
  // At the key and at any time after it, every field, the dial included, is a plain copy of that
  // key.
  for (int64_t t : {3 * kSecond, 9 * kSecond}) {
    TextLayerSettings r = Text(1, 2, 3, 4);
    ASSERT_TRUE(EvaluateKeys(keys, t, r));
    EXPECT_EQ(r.Opacity, 99);
    EXPECT_EQ(r.Rotation, 45);
    EXPECT_EQ(r.PosX, 30);
    EXPECT_EQ(r.RotationDial, 45);
  }
  KeyList<TextLayerSettings> none;
  TextLayerSettings r = Text(5, 6, 7, 8);
  // With no keys at all, even at a negative time, the result is true and s keeps its own values.
  EXPECT_TRUE(EvaluateKeys(none, -5, r));
  EXPECT_EQ(r.Opacity, 5);
}

TEST(EvaluateKeys, ZeroLengthSegmentsLetTheLaterKeyGovern) {
  KeyList<ImageLayerSettings> keys;
  // Keys 1 and 2 share the time kSecond, a zero-length segment; each key's dial records its index
  // k.
  const int opacities[] = {0, 100, 200, 0};
  const int64_t times[] = {0, kSecond, kSecond, 2 * kSecond};
  for (int k = 0; k < 4; ++k) {
    ImageLayerSettings r;
    r.Opacity = opacities[k];
    r.RotationDial = k;
    AddKey(keys, times[k], r);
  }
  // At 1.5 s the segment runs from the later 1 s key (200) to 0, so half-way gives 100; at 0.5 s
  // it runs from 0 to 100 and gives 50.
  const struct {
    int64_t t;
    int opacity;
  } cases[] = {{kSecond / 2, 50}, {kSecond, 200}, {3 * kSecond / 2, 100}, {2 * kSecond, 0}};
  for (const auto &c : cases) {
    ImageLayerSettings s;
    ASSERT_TRUE(EvaluateKeys(keys, c.t, s));
    EXPECT_EQ(s.Opacity, c.opacity) << c.t;
    // The dial keeps the value a fresh ImageLayerSettings has, which the test expects to be 0,
    // even at kSecond where keys with dials 1 and 2 sit; only reaching the last key, index 3,
    // copies its dial.
    EXPECT_EQ(s.RotationDial, c.t == 2 * kSecond ? 3 : 0) << c.t;
  }

  KeyList<ImageLayerSettings> twins; // two keys at the same, last time
  ImageLayerSettings r;
  r.Opacity = 10;
  AddKey(twins, kSecond, r);
  r.Opacity = 20;
  AddKey(twins, kSecond, r);
  ImageLayerSettings s;
  ASSERT_TRUE(EvaluateKeys(twins, kSecond, s));
  EXPECT_EQ(s.Opacity, 20);
}

TEST(EvaluateKeys, ShapeTakesPositionAndDialOnlyFromTheLastKey) {
  KeyList<ShapeLayerSettings> keys;
  ShapeLayerSettings a, b;
  a.PosX = 10, a.RotationDial = 5, a.Points = {{0, 0}, {65536, 0}, {7, 7}};
  b.PosX = 90, b.RotationDial = 50, b.Points = {{10 * 65536, -4 * 65536}, {65536, 65536}};
  AddKey(keys, 0, a);
  AddKey(keys, 4, b);
  ShapeLayerSettings s;
  s.PosX = 33, s.RotationDial = 3;
  // t = 1 is a quarter of the way to 4: point 0 goes a quarter from (0, 0) toward (10, -4) *
  // 65536, point 1 a quarter from Y 0 toward 65536, giving 16384, and PosX and the dial keep the
  // values set just before.
  ASSERT_TRUE(EvaluateKeys(keys, 1, s));
  EXPECT_EQ(s.PosX, 33);
  EXPECT_EQ(s.RotationDial, 3);
  ASSERT_EQ(s.Points.size(), 3u); // the extra point of the first key stays
  EXPECT_EQ(s.Points[0], (TFixedPoint{int32_t(2.5 * 65536), -65536}));
  EXPECT_EQ(s.Points[1], (TFixedPoint{65536, 16384}));
  EXPECT_EQ(s.Points[2], (TFixedPoint{7, 7}));
  // At the last key the shape copies that key whole, so its two-point list replaces the three
  // points.
  ASSERT_TRUE(EvaluateKeys(keys, 4, s));
  EXPECT_EQ(s.PosX, 90);
  EXPECT_EQ(s.RotationDial, 50);
  EXPECT_EQ(s.Points.size(), 2u);
}

TEST(Clocks, ScrollingStartsAtTheFirstKey) {
  // The layer is made with new and ended by Dispose at the end, not by delete.
  TTextLayer *layer = new TTextLayer({"scroll"});
  layer->Settings.ScrollMsPerPixel = 50;
  layer->DrawTime = kSecond;
  // With no keys the clock runs from time 0: 1000 ms at 50 ms per pixel is 20 px.
  EXPECT_DOUBLE_EQ(*ScrollOffsetPx(*layer), 20); // no keys: from 0
  layer->Settings.KeyTime = 5 * kSecond;
  // Once a key exists at Settings.KeyTime of 5 s, the offset counts from that key, and before it
  // there is no offset at all.
  layer->AddKey();
  // 5 s + 125000 us is 125 ms past the key, and 125 / 50 = 2.5 px, returned unrounded.
  const struct {
    int64_t t;
    std::optional<double> px;
  } cases[] = {{4 * kSecond, std::nullopt},
               {5 * kSecond, 0.0},
               {6 * kSecond, 20.0},
               {5 * kSecond + 125000, 2.5}};
  for (const auto &c : cases) {
    layer->DrawTime = c.t;
    EXPECT_EQ(ScrollOffsetPx(*layer), c.px) << c.t;
  }
  // A duration and a rate in ms per pixel give pixels: 1000 ms / 100 = 10, and a rate of 0 gives
  // 0.
  EXPECT_DOUBLE_EQ(ScrollDisplacementPx(kSecond, 100), 10);
  EXPECT_EQ(ScrollDisplacementPx(kSecond, 0), 0);
  layer->Dispose();
}

TEST(Clocks, AnimationFrameWithAndWithoutLooping) {
  // AnimationFrame is called with 10 and 5 below; the cases fit frames of 100000 us, 10 hundredths
  // of a second, and five frames, so 450000 is 4.5 frames and rounds, ties to even, to 4.
  const struct {
    int64_t elapsed;
    bool loop;
    std::optional<int32_t> frame;
  } cases[] = {
      {0, false, 0},
      {450000, false, 4}, // round(4.5) = 4
      {449999, false, 4},
      {500000, false, 4}, // past the last frame: the last one stays, whatever came before
      {2000000, false, 4},
      {600000, true, 1},
      {550000, true, 1}, // round(5.5) = 6
      {-1, true, std::nullopt},
  };
  // Looping takes the rounded frame count modulo the frame count, so 600000 gives 6 mod 5 = 1, and
  // so does 550000 once rounded; a negative elapsed time gives no frame.
  for (const auto &c : cases)
    EXPECT_EQ(AnimationFrame(c.elapsed, 10, 5, c.loop), c.frame) << c.elapsed << " " << c.loop;
}

// A 1 x 1 GIF of three frames (red, green, blue), 10 hundredths each.
QByteArray ThreeFrameGif() {
  // Built from fixed hex fragments: a leading block, then one block for each string in the loop,
  // each string set inside the same surrounding bytes, then the one-byte ";" ending.
  QByteArray gif("GIF89a");
  gif += QByteArray::fromHex("01000100810000"
                             "ff000000ff000000ffffffff"
                             "21ff0b4e45545343415045322e300301000000");
  for (const char *lzw : {"024401", "024c01", "025401"})
    gif +=
        QByteArray::fromHex(QByteArray("21f904000a000000") + "2c00000000010001000002" + lzw + "00");
  gif += ";";
  return gif;
}

TEST(Clocks, AdvanceAnimationLoadsTheFrameOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("three.gif");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ThreeFrameGif());
  }
  // Runs Dispose through the unique_ptr, so the layer is ended even when an ASSERT returns early.
  struct Disposer {
    void operator()(TImageLayer *l) const { l->Dispose(); }
  };
  std::unique_ptr<TImageLayer, Disposer> owner(new TImageLayer(QImage(), path, QImage()));
  TImageLayer *layer = owner.get();
  ASSERT_TRUE(layer->Animated);
  ASSERT_EQ(layer->FrameCount, 3);
  ASSERT_EQ(layer->FrameDelay, 10);
  layer->LoopAnimation = false;
  // The animation clock starts at this key time of 1 s, so the times below are offsets from it:
  // 250000 us is 2.5 frames of 100000 us.
  layer->Settings.KeyTime = kSecond;
  layer->AddKey();

  // Reads byte 0 of the only row; the test expects 255 there for the third frame and 0 for the
  // second.
  auto blue = [&] { return layer->Picture.constScanLine(0)[0]; };
  EXPECT_FALSE(AdvanceAnimation(*layer, kSecond));         // frame 0 is already there
  EXPECT_TRUE(AdvanceAnimation(*layer, kSecond + 250000)); // round(2.5) = 2
  EXPECT_EQ(layer->CurrentFrame, 2);
  EXPECT_EQ(blue(), 255);
  EXPECT_FALSE(AdvanceAnimation(*layer, kSecond + 260000)); // same frame, no reload
  EXPECT_FALSE(AdvanceAnimation(*layer, kSecond + 400000)); // past the end: the last stays
  EXPECT_EQ(layer->CurrentFrame, 2);
  layer->LoopAnimation = true;
  EXPECT_TRUE(AdvanceAnimation(*layer, kSecond + 400000)); // 4 mod 3 = 1
  EXPECT_EQ(layer->CurrentFrame, 1);
  EXPECT_EQ(blue(), 0);

  QFile::remove(path); // unreadable now: the previous frame stays
  // Time 1 s asks for frame 0 again, but with the file gone the load fails, so AdvanceAnimation
  // returns false and CurrentFrame stays 1.
  EXPECT_FALSE(AdvanceAnimation(*layer, kSecond));
  EXPECT_EQ(layer->CurrentFrame, 1);
}

} // namespace
} // namespace orv
