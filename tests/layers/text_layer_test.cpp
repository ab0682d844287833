/*
 * Checks how a text layer lays out, draws and caches its lines by drawing it on black frames and
 * comparing the pixels with what the text engine draws directly at the expected places. Reference
 * builds its own font cache and engine from a layer's settings, so expected frames use the same
 * glyph shapes, and its sizes are rounded half to even like the sizes the layer stores. Most tests
 * draw through DrawLayer, which gives every call a fresh LayerRenderer. The caching and thread
 * tests keep one renderer across draws and watch CachedText, RasterisedRuns and TextRenderersMade
 * to see what is reused.
 */
#include <gtest/gtest.h>
#include <thread>

#include "core/rounding.h"
#include "layers/text_engine.h"
#include "text_layer_support.h"

namespace orv {
namespace {

using test::BlackFrame;
using test::DrawLayer;
using test::Ink;
using test::NewTextLayer;

// The engine the layer uses, for drawing what the layer should have drawn.
struct Reference {
  // Declared before engine so it is built first, since the engine is constructed from it in the
  // initialiser list.
  GlyphOutlineCache font;
  TextEngine engine;
  // A nonzero px replaces the settings' font size, for layers whose size comes from the frame as
  // in the auto-size test; ScaleX and ScaleY are percentages, so 100 means unscaled.
  explicit Reference(const TextLayerSettings &s, int px = 0)
      : font(s.FontName, s.Bold, s.Italic, px ? px : s.FontSize), engine(font) {
    engine.SetScale(s.ScaleX / 100.0, s.ScaleY / 100.0);
    engine.SetSpacing(s.CharSpacing);
  }
  // Rounded half to even, so a width of 52.5 becomes 52, which is what the layer's stored widths
  // and heights are compared against.
  int Width(const QString &t) const { return RoundHalfEvenInt(engine.TextWidth(t)); }
  int Height(const QString &t) const { return RoundHalfEvenInt(engine.TextHeight(t)); }
};

TEST(TextLayerTest, FirstLineStartsAtThePositionInPercent) {
  auto layer = NewTextLayer({"Hello watermark"});
  QImage frame = BlackFrame(640, 480);
  DrawLayer(*layer, frame, DrawMode::Final, 0);

  // The expected origin (64, 144) is 10% of the 640-pixel width and 30% of the 480-pixel height;
  // the y given to Draw is the line's bottom, which is why Bounds runs from 144 - h0 down to 144.
  Reference ref(layer->Settings);
  const int h0 = ref.Height("Hello watermark"), d = ref.Width("Hello watermark");
  QImage expected = BlackFrame(640, 480);
  ref.engine.Draw(expected, 64, 144, "Hello watermark", 0xFFFFFFFF);
  EXPECT_EQ(frame, expected) << "origin (64, 144)";
  EXPECT_EQ(layer->Settings.LineHeight, h0);
  EXPECT_EQ(layer->Settings.BlockWidth, d);
  EXPECT_EQ(layer->Settings.BlockHeight, h0);
  EXPECT_EQ(layer->Settings.Bounds, (TRect32{64, 144 - h0, 64 + d, 144}));
  EXPECT_EQ(layer->DrawTime, 0);
}

TEST(TextLayerTest, AlignmentMovesShorterLinesInsideTheBlock) {
  struct Case {
    bool right;
  };
  // Runs once for right alignment and once for centre alignment, each with a fresh layer.
  for (const bool right : {true, false}) {
    // Centre alignment halves the difference with integer division: find an odd one.
    QStringList lines;
    auto layer = NewTextLayer({});
    Reference ref(layer->Settings);
    // Keeps the first candidate whose width differs from the long line's by an odd number; if none
    // does, the last candidate stays in lines and the ASSERT below stops the test.
    for (const QString candidate : {"short", "shorter", "shortest", "tiny", "mid", "abc"}) {
      lines = {"A much longer first line", candidate};
      if ((ref.Width(lines[0]) - ref.Width(candidate)) % 2 != 0) break;
    }
    const int d = ref.Width(lines[0]), w = ref.Width(lines[1]);
    ASSERT_NE((d - w) % 2, 0);
    layer->Lines = lines;
    layer->Settings.AlignLeft = false;
    (right ? layer->Settings.AlignRight : layer->Settings.AlignCenter) = true;
    QImage frame = BlackFrame(640, 480);
    DrawLayer(*layer, frame, DrawMode::Final, 0);

    // Offset of the shorter line: the whole difference for right alignment, half of it truncated
    // for centre, so a difference of 37 shifts it by 18.
    const int q = right ? d - w : (d - w) / 2;
    // The second line's baseline lies one line height plus LineGap below the first.
    const int pitch = ref.Height(lines[0]) + layer->Settings.LineGap;
    QImage expected = BlackFrame(640, 480);
    ref.engine.Draw(expected, 64, 144, lines[0], 0xFFFFFFFF);
    ref.engine.Draw(expected, 64 + q, 144 + pitch, lines[1], 0xFFFFFFFF);
    EXPECT_EQ(frame, expected) << (right ? "right" : "centre");
    // Bounds stays as wide as the longest line, whatever the alignment.
    EXPECT_EQ(layer->Settings.Bounds.Right - layer->Settings.Bounds.Left, d);
  }
}

TEST(TextLayerTest, TurnedLinesStandUpAndFollowEachOtherRightwards) {
  auto both = NewTextLayer({"MMMMMM", "MMMMMM"});
  // An empty second line adds no ink, so comparing with the two-line layer isolates where the
  // second line lands.
  auto first = NewTextLayer({"MMMMMM", ""});
  for (auto *layer : {both.get(), first.get()}) {
    layer->Settings.Rotation = 90;
    layer->Settings.PosX = 50;
    layer->Settings.PosY = 50;
  }
  QImage frameBoth = BlackFrame(640, 480), frameFirst = BlackFrame(640, 480);
  DrawLayer(*both, frameBoth, DrawMode::Final, 0);
  DrawLayer(*first, frameFirst, DrawMode::Final, 0);
  const QRect inkBoth = Ink(frameBoth), inkFirst = Ink(frameFirst);
  // Six Ms are far wider than tall, so ink more than three times taller than wide shows the
  // 90-degree turn.
  EXPECT_GT(inkFirst.height(), 3 * inkFirst.width()) << "the glyphs stand vertically";
  EXPECT_GT(inkBoth.right(), inkFirst.right() + 20) << "the second line lies to the right";
  // Adding the second line leaves the first where it was; only the right edge grows.
  EXPECT_EQ(inkBoth.left(), inkFirst.left());

  // Bounds is the box of the turned corners: block height wide, block width high.
  const TextLayerSettings &s = both->Settings;
  // A tolerance of 2 pixels allows for rounding of the turned corners.
  EXPECT_NEAR(s.Bounds.Right - s.Bounds.Left, s.BlockHeight, 2);
  EXPECT_NEAR(s.Bounds.Bottom - s.Bounds.Top, s.BlockWidth, 2);
  EXPECT_TRUE(QRect(QPoint(s.Bounds.Left, s.Bounds.Top), QPoint(s.Bounds.Right, s.Bounds.Bottom))
                  .adjusted(-5, -5, 5, 5) // the block box ignores the glyphs' side bearings
                  .contains(inkBoth))
      << "the text lies inside its Bounds " << s.Bounds.Left << "," << s.Bounds.Top << ","
      << s.Bounds.Right << "," << s.Bounds.Bottom << " ink " << inkBoth.left() << ","
      << inkBoth.top() << "," << inkBoth.right() << "," << inkBoth.bottom();
}

TEST(TextLayerTest, ArcTextRunsCounterclockwiseFromTheLeftThroughTheBottom) {
  // One visible character at a time, at each quarter of the arc.
  const QPoint centre(320, 240);
  // Each entry puts the only visible character at one index of a five-character line and names the
  // side of the arc it should land on.
  const struct {
    int index;
    const char *where;
  } quarters[] = {{0, "left"}, {1, "bottom"}, {2, "right"}, {3, "top"}};
  for (const auto &q : quarters) {
    // Spaces draw no ink, so the ink box is the box of that one T.
    QString text(5, QChar(' '));
    text[q.index] = 'T';
    auto layer = NewTextLayer({text});
    layer->Settings.ArcText = true;
    layer->Settings.PosX = 50;
    layer->Settings.PosY = 50;
    layer->Settings.FontSize = 30;
    QImage frame = BlackFrame(640, 480);
    DrawLayer(*layer, frame, DrawMode::Final, 0);
    const QRect ink = Ink(frame);
    ASSERT_FALSE(ink.isNull()) << q.where;
    // Offset of the T from the frame centre, where PosX = PosY = 50 places the arc; 80 pixels is
    // the least distance the checks accept.
    const QPoint c = ink.center() - centre;
    if (q.index == 0) EXPECT_LT(c.x(), -80) << q.where;
    if (q.index == 1) EXPECT_GT(c.y(), 80) << q.where;
    if (q.index == 2) EXPECT_GT(c.x(), 80) << q.where;
    if (q.index == 3) EXPECT_LT(c.y(), -80) << q.where;
    if (q.index == 1) {
      // Upright at the bottom: the bar of the T is at its top.
      const int topRow = test::InkCount(frame, QRect(ink.left(), ink.top() + 1, ink.width(), 1));
      const int lowRow = test::InkCount(frame, QRect(ink.left(), ink.bottom() - 1, ink.width(), 1));
      EXPECT_GT(topRow, 2 * lowRow);
    }
    // The arc's Bounds is a 200-pixel square about (320, 240), the same whichever character is
    // visible.
    EXPECT_EQ(layer->Settings.Bounds, (TRect32{220, 140, 420, 340})) << q.where;
  }
}

TEST(TextLayerTest, OutlinedTextIgnoresTheArcAndStaysHollowWithoutFill) {
  auto layer = NewTextLayer({"Hollow"});
  // s refers to the layer's own settings, so the StrokeFill change below reaches the second draw.
  TextLayerSettings &s = layer->Settings;
  s.ArcText = true;
  s.Stroke = true;
  s.StrokeWidth = 2;
  s.Shadow = true;
  s.ShadowOffset = 4;
  s.ShadowColor = 0x0000FF;
  s.Bold = true;
  s.FontSize = 80;
  QImage frame = BlackFrame(640, 480);
  DrawLayer(*layer, frame, DrawMode::Final, 0);

  // Straight outlines at the origin, the shadow in half opacity and both unfilled.
  Reference ref(s);
  QImage expected = BlackFrame(640, 480);
  // The last argument 0 draws the outline unfilled; ArcText has no effect here, so the text is
  // drawn straight from the plain-text origin.
  ref.engine.DrawAndOutline(expected, 68, 148, "Hollow", 2, ColorToArgb(0x0000FF, 128), 0);
  ref.engine.DrawAndOutline(expected, 64, 144, "Hollow", 2, 0xFFFFFFFF, 0);
  EXPECT_EQ(frame, expected);

  // With StrokeFill both are filled: the text yellow, the shadow in its colour.
  s.StrokeFill = true;
  frame = BlackFrame(640, 480);
  DrawLayer(*layer, frame, DrawMode::Final, 0);
  expected = BlackFrame(640, 480);
  ref.engine.DrawAndOutline(expected, 68, 148, "Hollow", 2, ColorToArgb(0x0000FF, 128),
                            ColorToArgb(0x0000FF, 128));
  ref.engine.DrawAndOutline(expected, 64, 144, "Hollow", 2, 0xFFFFFFFF, 0xFFFFFF00);
  EXPECT_EQ(frame, expected);
}

TEST(TextLayerTest, ShadowTakesHalfTheOpacityRoundedToEven) {
  auto layer = NewTextLayer({"Shade"});
  layer->Settings.Shadow = true;
  layer->Settings.Opacity = 3; // the shadow gets round(1.5) = 2
  layer->Settings.ShadowColor = 0xFFFFFF;
  layer->Settings.Color = 0x000000;
  QImage frame = BlackFrame(640, 480);
  DrawLayer(*layer, frame, DrawMode::Final, 0);
  Reference ref(layer->Settings);
  QImage expected = BlackFrame(640, 480);
  // The shadow lies 2 pixels right and down of the text with alpha 2; the black text itself has
  // alpha 3.
  ref.engine.Draw(expected, 66, 146, "Shade", 0x02FFFFFF);
  ref.engine.Draw(expected, 64, 144, "Shade", 0x03000000);
  EXPECT_EQ(frame, expected);
}

TEST(TextLayerTest, AutoSizeFollowsTheFrameWidth) {
  // RelFontSize 0.05 of the frame width gives 720 × 0.05 = 36 and 1920 × 0.05 = 96 pixels, the
  // sizes the reference font is built at.
  for (const auto &[width, px] : {std::pair{720, 36}, std::pair{1920, 96}}) {
    auto layer = NewTextLayer({"Sized"});
    layer->Settings.AutoSize = true;
    layer->Settings.RelFontSize = 0.05;
    layer->Settings.RelLineGap = 0.01;
    QImage frame = BlackFrame(width, 200);
    DrawLayer(*layer, frame, DrawMode::Final, 0);
    Reference ref(layer->Settings, px);
    EXPECT_EQ(layer->Settings.LineHeight, ref.Height("Sized")) << width;
    EXPECT_EQ(layer->Settings.BlockWidth, ref.Width("Sized")) << width;
  }
}

TEST(TextLayerTest, NothingIsDrawnWithoutLinesOpacityOrBeforeTheFirstKey) {
  const QImage untouched = BlackFrame(320, 240);
  auto empty = NewTextLayer({});
  auto clear = NewTextLayer({"x"});
  clear->Settings.Opacity = 0;
  auto keyed = NewTextLayer({"x"});
  // A first key at 3 s hides the layer before that time, so the draw at 2 s must show nothing.
  keyed->Settings.KeyTime = 3'000'000;
  keyed->AddKey();
  for (TTextLayer *layer : {empty.get(), clear.get(), keyed.get()}) {
    QImage frame = untouched;
    // Bounds is preset to a marker so the test can see that a draw showing nothing leaves it
    // unchanged.
    layer->Settings.Bounds = {1, 2, 3, 4};
    DrawLayer(*layer, frame, DrawMode::Final, 2'000'000);
    EXPECT_EQ(frame, untouched);
    EXPECT_EQ(layer->Settings.Bounds, (TRect32{1, 2, 3, 4}));
    EXPECT_EQ(layer->DrawTime, 0);
  }
  QImage frame = untouched;
  DrawLayer(*keyed, frame, DrawMode::Final, 3'000'000);
  EXPECT_NE(frame, untouched) << "from the key's time on it shows";
  EXPECT_EQ(keyed->DrawTime, 3'000'000);
}

TEST(TextLayerTest, EveryFrameFormatGetsTheSamePixels) {
  auto layer = NewTextLayer({"Formats", "of frames"});
  layer->Settings.Shadow = true;
  layer->Settings.Rotation = 20;
  QImage reference = BlackFrame(320, 240);
  DrawLayer(*layer, reference, DrawMode::Final, 0);
  // Each format starts black and is converted back to RGB32 after drawing; the pixels must match
  // the RGB32 draw, and the frame keeps both its format and its buffer.
  for (const auto format :
       {QImage::Format_ARGB32, QImage::Format_BGR888, QImage::Format_ARGB32_Premultiplied}) {
    QImage frame = BlackFrame(320, 240, format);
    const uchar *buffer = frame.constBits();
    DrawLayer(*layer, frame, DrawMode::Final, 0);
    EXPECT_EQ(frame.format(), format);
    EXPECT_EQ(frame.constBits(), buffer) << "drawn in place";
    EXPECT_EQ(frame.convertToFormat(QImage::Format_RGB32), reference) << format;
  }
}

// A layer that does not change between frames is not laid out and rasterised again, and
// draws exactly what a fresh layer draws; a change of text, place or style draws anew.
TEST(TextLayerTest, UnchangedLayersReuseTheirRunsWithTheSamePixels) {
  test::TextLayerPtr layer = NewTextLayer({"Cached", "two lines"});
  layer->Settings.Shadow = true;
  layer->Settings.Stroke = true;
  layer->Settings.StrokeFill = true;
  // One renderer kept across draws, unlike DrawLayer, so its cache can be inspected between them.
  LayerRenderer renderer;
  const auto draw = [&renderer](TTextLayer &l) {
    QImage frame = BlackFrame(320, 240);
    l.Draw(frame, DrawMode::Final, 0, renderer);
    return frame;
  };
  // Draws a copy with the same lines and settings through a new renderer: the pixels the layer
  // must give when nothing is cached.
  const auto fresh = [](const TTextLayer &l) {
    test::TextLayerPtr copy = NewTextLayer(l.Lines);
    copy->Settings = l.Settings;
    QImage frame = BlackFrame(320, 240);
    DrawLayer(*copy, frame, DrawMode::Final, 0);
    return frame;
  };
  const QImage first = draw(*layer);
  ASSERT_TRUE(renderer.CachedText(*layer));
  // RasterisedRuns counts the runs the cached engine has rasterised; an unchanged count after a
  // redraw means the runs were reused.
  const uint64_t runs = renderer.CachedText(*layer)->engine.RasterisedRuns();
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(draw(*layer), first);
  EXPECT_EQ(renderer.CachedText(*layer)->engine.RasterisedRuns(), runs) << "nothing changed";
  EXPECT_EQ(fresh(*layer), first);

  struct Change {
    const char *what;
    void (*apply)(TTextLayer &);
  };
  // Each change is applied on top of the earlier ones. PosX += 0.1 moves the text 0.1% of 320,
  // only 0.32 of a pixel, so even a subpixel move must draw anew; PosY += 10 moves it 24 pixels.
  const Change changes[] = {
      {"text", [](TTextLayer &l) { l.Lines[1] = "other line"; }},
      {"place", [](TTextLayer &l) { l.Settings.PosX += 0.1; }},
      {"whole pixels", [](TTextLayer &l) { l.Settings.PosY += 10; }},
      {"stroke", [](TTextLayer &l) { l.Settings.StrokeWidth = 3; }},
      {"scale", [](TTextLayer &l) { l.Settings.ScaleX = 120; }},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.what);
    // before comes from the cache left by the previous step, so each change is compared with the
    // cached state.
    const QImage before = draw(*layer);
    change.apply(*layer);
    const QImage after = draw(*layer);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh(*layer));
  }
}

// A text renderer belongs to the thread that made it (the fonts' data goes with that
// thread): a later thread drawing through the same layer renderer makes its own, even when it
// gets the ended thread's id again.
TEST(TextLayerTest, RenderersStayWithTheThreadThatMadeThem) {
  test::TextLayerPtr layer = NewTextLayer({"Threads"});
  LayerRenderer renderer;
  const auto draw = [&](QImage &frame) { layer->Draw(frame, DrawMode::Final, 0, renderer); };
  // Each call runs the draw on a new thread and joins it before returning, so the threads never
  // overlap.
  const auto drawOn = [&](QImage &frame) { std::thread([&] { draw(frame); }).join(); };
  QImage first = BlackFrame(200, 120), second = BlackFrame(200, 120), here = BlackFrame(200, 120);
  drawOn(first);
  EXPECT_EQ(renderer.TextRenderersMade(), 1u);
  drawOn(second);
  EXPECT_EQ(renderer.TextRenderersMade(), 2u) << "a later thread makes its own";
  // The test's own thread makes a third renderer, though two already exist in the same
  // LayerRenderer.
  draw(here);
  EXPECT_EQ(renderer.TextRenderersMade(), 3u);
  // Taken after this thread's first draw, so a second draw on the same thread must leave it
  // unchanged.
  const uint64_t runs = renderer.CachedText(*layer)->engine.RasterisedRuns();
  draw(here);
  EXPECT_EQ(renderer.TextRenderersMade(), 3u) << "the same thread keeps its renderer";
  EXPECT_EQ(renderer.CachedText(*layer)->engine.RasterisedRuns(), runs) << "and its runs";
  // Renderers on different threads still give identical pixels.
  EXPECT_EQ(second, first);
  EXPECT_FALSE(Ink(first).isNull());
}

} // namespace
} // namespace orv
