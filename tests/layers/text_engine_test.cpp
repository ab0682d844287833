/*
 * Checks TextEngine and GlyphOutlineCache: angle reduction, colour conversion, clamping of scale
 * and spacing, and measurement by outlines. It also covers even-odd antialiased fills, hollow
 * outlines, drawing along a path, elliptical arc paths and falling back to Arial for an empty
 * face. Most cases use a fixture with a 40-size Arial cache and an engine built from it. A
 * separate engine built on the same font serves as the reference whenever reused state must draw
 * as if new.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "layers/text_engine.h"

namespace orv {
namespace {

// Opaque white in ARGB.
constexpr uint32_t kWhite = 0xFFFFFFFF;

QImage Black(int w, int h) {
  // With RGB32 every pixel reads back with alpha 0xFF, which is why Ink masks with 0xFFFFFF.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

// The box of the pixels that are not black; null when there are none.
QRect Ink(const QImage &image) {
  // A null QRect united with a pixel's rectangle becomes that rectangle, so the box grows from the
  // first ink pixel.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

// Results stay between -180 and 180: 181 gives -179, 359 gives -1, and ±540 keep their sign as
// ±180. Even 10^12 reduces into int32.
TEST(TextEngineTest, AnglesReduceIntoHalfTurns) {
  const struct {
    int64_t in;
    int32_t out;
  } cases[] = {{0, 0},     {180, 180},   {181, -179}, {-181, 179}, {359, -1},
               {540, 180}, {-540, -180}, {720, 0},    {-90, -90},  {1000000000000, 280 - 360}};
  for (const auto &c : cases) EXPECT_EQ(ReduceAngle(c.in), c.out) << c.in;
}

TEST(TextEngineTest, ColoursBecomeArgbWithTheGivenAlpha) {
  // The low byte of a stored colour is red and ends up in ARGB's red byte: 0x0000FF with alpha 255
  // gives 0xFFFF0000.
  EXPECT_EQ(ColorToArgb(0x0000FF, 255), 0xFFFF0000u); // red
  EXPECT_EQ(ColorToArgb(0x00FFFF, 128), 0x80FFFF00u); // yellow
  // The byte order is swapped (0x123456 to 0x563412), and alpha 0 stays 0.
  EXPECT_EQ(ColorToArgb(0x123456, 0), 0x00563412u);
  // A value with the top bit set is not read as bytes; here it comes out opaque white.
  EXPECT_EQ(ColorToArgb(static_cast<int32_t>(0x80000005), 255), 0xFFFFFFFFu); // window
}

class TextEngineFont : public ::testing::Test {
protected:
  // font is declared before engine, so it is already built when engine is given it.
  GlyphOutlineCache font{"Arial", false, false, 40};
  TextEngine engine{font};
};

TEST_F(TextEngineFont, ScaleAndSpacingAreClamped) {
  // A scale of 0 is raised to 0.001 and 1000 is cut to 200. Spacing is held between -5 and 20.
  engine.SetScale(0, 1000);
  EXPECT_DOUBLE_EQ(engine.ScaleX(), 0.001);
  EXPECT_DOUBLE_EQ(engine.ScaleY(), 200);
  engine.SetSpacing(-10);
  EXPECT_DOUBLE_EQ(engine.Spacing(), -5);
  engine.SetSpacing(30);
  EXPECT_DOUBLE_EQ(engine.Spacing(), 20);
}

// An empty string measures 0 by 0.
TEST_F(TextEngineFont, MeasuresOutlinesWithTheTrailingSpaceRule) {
  EXPECT_EQ(engine.TextWidth(""), 0);
  EXPECT_EQ(engine.TextHeight(""), 0);
  const double ab = engine.TextWidth("AB");
  EXPECT_GT(ab, 20);
  // The box reaches the pen position where the trailing space begins.
  const QRectF ink = engine.Outline(0, 0, "AB").boundingRect();
  const double pen = font.Find(U'A')->advance + font.Find(U'B')->advance;
  EXPECT_GT(pen, ink.right());
  // With a trailing space, the width runs from the floored left ink edge to the ceiling of the pen
  // position after the glyph advances, rather than to the ink's right edge.
  EXPECT_EQ(engine.TextWidth("AB "), std::ceil(pen) - std::floor(ink.left()));
  EXPECT_EQ(engine.TextWidth("AB  "),
            std::ceil(pen + font.Find(U' ')->advance) - std::floor(ink.left()));
  EXPECT_EQ(engine.TextWidth("AB"), std::ceil(ink.right()) - std::floor(ink.left()));
  EXPECT_GT(engine.TextWidth("A A"), engine.TextWidth("AA")) << "a space advances";
  // Only spaces still stand as high as the font.
  EXPECT_GT(engine.TextHeight(" "), 20);
}

TEST_F(TextEngineFont, SpacingIsScaledWithTheGlyphs) {
  engine.SetScale(2, 1);
  const double plain = engine.TextWidth("AAA");
  engine.SetSpacing(10);
  // Three glyphs leave two gaps; each gap of 10 is scaled by the X scale of 2, adding about 40.
  EXPECT_NEAR(engine.TextWidth("AAA") - plain, 2 * 10 * 2, 1); // two gaps, doubled
  engine.SetScale(1, 3);
  engine.SetSpacing(0);
  // Height follows the Y scale: three times the unscaled H outline's height.
  EXPECT_NEAR(
      engine.TextHeight("H"),
      3 * GlyphOutlineCache("Arial", false, false, 40).Find(U'H')->path.boundingRect().height(), 1);
}

TEST_F(TextEngineFont, ARefusedCharacterEndsTheString) {
  // 0xD800 without its pair is refused, and everything from it onward is neither measured nor
  // drawn.
  const QString broken = QString("AB") + QChar(0xD800) + "CD"; // unpaired surrogate
  EXPECT_DOUBLE_EQ(engine.TextWidth(broken), engine.TextWidth("AB"));
  QImage a = Black(300, 80), b = Black(300, 80);
  engine.Draw(a, 10, 60, broken, kWhite);
  engine.Draw(b, 10, 60, "AB", kWhite);
  EXPECT_EQ(a, b);
}

TEST_F(TextEngineFont, PositiveAnglesTurnCounterclockwise) {
  engine.SetAngle(90);
  QImage image = Black(120, 300);
  // The origin is (60, 280); at 90 degrees the line runs upward from there.
  engine.Draw(image, 60, 280, "MMMM", kWhite);
  const QRect ink = Ink(image);
  EXPECT_GT(ink.height(), 3 * ink.width()) << "the line stands upright";
  EXPECT_LT(ink.bottom(), 281) << "and runs upward from its origin";
  EXPECT_LT(ink.top(), 200);
  // TextWidth follows the set angle: it matches the horizontal extent of the turned ink, not the
  // length of the line.
  EXPECT_NEAR(engine.TextWidth("MMMM"), ink.width(), 2);
}

TEST_F(TextEngineFont, FillsEvenOddWithAntialiasedEdges) {
  GlyphOutlineCache big("Arial", true, false, 120);
  TextEngine e(big);
  QImage image = Black(140, 140);
  e.Draw(image, 10, 120, "O", kWhite);
  const QRect ink = Ink(image);
  // An even-odd fill leaves the counter of the O empty.
  EXPECT_EQ(qRed(image.pixel(ink.center())), 0) << "the counter of the O stays empty";
  int partial = 0, full = 0;
  for (int x = ink.left(); x <= ink.right(); ++x) {
    const int v = qRed(image.pixel(x, ink.center().y()));
    partial += v > 0 && v < 255;
    full += v == 255;
  }
  EXPECT_GT(full, 10);
  // Along the centre row, at least two edge pixels carry partial coverage.
  EXPECT_GE(partial, 2) << "edges are antialiased";
}

TEST_F(TextEngineFont, OutlineIsHollowWithoutAFillColour) {
  GlyphOutlineCache big("Arial", true, false, 120);
  TextEngine e(big);
  QImage hollow = Black(120, 140), filled = Black(120, 140);
  // With a pen width of 2, a white outline and a fill of 0, only the outline is drawn.
  e.DrawAndOutline(hollow, 20, 120, "I", 2, kWhite, 0);
  e.DrawAndOutline(filled, 20, 120, "I", 2, kWhite, 0xFF0000FF);
  const QRect ink = Ink(filled);
  const QPoint centre = ink.center();
  EXPECT_EQ(hollow.pixel(centre) & 0xFFFFFF, 0u);
  // ARGB 0xFF0000FF fill shows as blue 0x0000FF.
  EXPECT_EQ(filled.pixel(centre) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(hollow.pixel(ink.left() + 1, centre.y()) & 0xFFFFFF, 0xFFFFFFu) << "the outline";
}

// A run drawn again a whole number of pixels away (a shadow) reuses its coverage; it must
// look as if drawn afresh, also when the first drawing was cut at the bitmap's edge.
TEST_F(TextEngineFont, RunsMovedByWholePixelsDrawAsIfAfresh) {
  // The last case's first word lies beyond the bitmap at first while the rest is inside:
  // glyphs that cannot show are skipped, and the run must not be reused once the word moves
  // into view.
  const QString far = "Far" + QString(5, ' ') + "Shade";
  // The cases are: a fractional start moved by whole pixels; a start partly beyond the left edge;
  // a half-pixel move, which cannot reuse coverage; and the word that comes into view.
  const struct {
    QPointF first, second;
    QString text;
  } cases[] = {{{10.25, 50.5}, {13.25, 53.5}, "Shade"},
               {{-30.5, 50}, {5.5, 50}, "Shade"},
               {{10, 50}, {10.5, 50}, "Shade"},
               {{-80, 50}, {20, 50}, far}};
  for (const auto &c : cases)
    for (const double pen : {0.0, 2.0}) {
      // scratch primes engine with the first drawing, reused is drawn by the same engine, and
      // fresh by a new engine on the same font.
      QImage scratch = Black(300, 100), reused = Black(300, 100), fresh = Black(300, 100);
      engine.DrawAndOutline(scratch, c.first.x(), c.first.y(), c.text, pen, kWhite, 0xFF0000FF);
      engine.DrawAndOutline(reused, c.second.x(), c.second.y(), c.text, pen, kWhite, 0xFF0000FF);
      TextEngine other(font);
      other.DrawAndOutline(fresh, c.second.x(), c.second.y(), c.text, pen, kWhite, 0xFF0000FF);
      EXPECT_EQ(reused, fresh) << c.first.x() << " pen " << pen;
    }
}

TEST_F(TextEngineFont, AlongAPathTheTextSpansItsWholeLength) {
  const QPolygonF path({QPointF(20, 40), QPointF(320, 40)});
  QImage image = Black(360, 120);
  engine.DrawAlongPath(image, path, "HH", kWhite);
  const QRect ink = Ink(image);
  EXPECT_NEAR(ink.left(), 20, 5) << "the first character begins at the start";
  EXPECT_NEAR(ink.right(), 320, 5) << "the last ends at the end";
  // The text hangs below the path, with its top on it.
  EXPECT_NEAR(ink.top(), 40, 1) << "the top of the text lies on the path";
  EXPECT_NEAR(ink.height(), engine.TextHeight("HH"), 2);
}

TEST(TextEngineArcTest, ArcsRunCounterclockwiseFromStartToEnd) {
  const QRectF rect(0, 0, 200, 100);
  // Angle 0 is the right point (200, 50) and 90 is the top (100, 0): counterclockwise on screen
  // means y decreases.
  const QPolygonF quarter = EllipticalArcPath(rect, 0, 90);
  EXPECT_NEAR(quarter.front().x(), 200, 1e-6);
  EXPECT_NEAR(quarter.front().y(), 50, 1e-6);
  EXPECT_NEAR(quarter.back().x(), 100, 1e-6);
  EXPECT_NEAR(quarter.back().y(), 0, 1e-6);
  for (const QPointF &p : quarter) {
    const double u = (p.x() - 100) / 100, v = (p.y() - 50) / 50;
    EXPECT_NEAR(u * u + v * v, 1, 0.01) << "cubic pieces of 90 degrees stay on the ellipse";
  }

  // From just below the left point through the bottom, the right and the top.
  const QPolygonF around = EllipticalArcPath(rect, -179, 180);
  int bottom = 0, right = 0, top = 0;
  for (int i = 0; i < around.size(); ++i) {
    if (around[i].y() > around[bottom].y()) bottom = i;
    if (around[i].x() > around[right].x()) right = i;
    if (around[i].y() < around[top].y()) top = i;
  }
  EXPECT_LT(around.front().x(), 1);
  EXPECT_GT(around.front().y(), 50);
  // Reaching the bottom, then the right, then the top in that order shows the arc runs
  // counterclockwise from -179.
  EXPECT_LT(bottom, right);
  EXPECT_LT(right, top);

  // Equal start and end angles give a whole ellipse, so the path holds more than three quarter
  // arcs' worth of points.
  const QPolygonF full = EllipticalArcPath(rect, 30, 30);
  EXPECT_NEAR(full.front().x(), full.back().x(), 1e-6) << "equal angles make a full turn";
  EXPECT_NEAR(full.front().y(), full.back().y(), 1e-6);
  EXPECT_GT(full.size(), quarter.size() * 3);
}

TEST(TextEngineFontTest, AFaceWithoutOutlinesFallsBackToArial) {
  // The empty face name resolves to the same family as Arial and measures the same width.
  GlyphOutlineCache none("", false, false, 30), arial("Arial", false, false, 30);
  EXPECT_EQ(none.Family(), arial.Family());
  EXPECT_DOUBLE_EQ(TextEngine(none).TextWidth("Watermark"),
                   TextEngine(arial).TextWidth("Watermark"));
}

} // namespace
} // namespace orv
