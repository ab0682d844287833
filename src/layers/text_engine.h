#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Vector text on 32-bit ARGB bitmaps: unhinted glyph outlines, even-odd fill with
// antialiasing, contour stroking and layout along a polyline. The text layers make one
// GlyphOutlineCache and one TextEngine per draw, so nothing lives longer than a frame.
// Neither class is thread-safe; fonts need a QGuiApplication.

namespace orv {

// 0x00BBGGRR (or a system-colour index in the low byte when the top bit is set) as
// 0xAARRGGBB with the given alpha.
uint32_t ColorToArgb(int32_t color, int alpha);

// The outlines and advances of one font at one pixel height, looked up once per character.
// A face that gives no outline for "!" (or no face at all) is replaced by "Arial".
class GlyphOutlineCache {
public:
  GlyphOutlineCache(const QString &face, bool bold, bool italic, int pixelHeight);

  struct Glyph {
    QPainterPath path; // at the baseline origin, y down, unscaled; empty for a space
    QRectF bounds;     // of the path's points, which hold its curves
    double advance = 0;
  };
  // The glyph of code point ch, or nullptr when the font refuses it (no glyph, or an
  // unpaired surrogate): layout stops there.
  const Glyph *Find(char32_t ch);

  QString Family() const { return font_.familyName(); }
  int PixelHeight() const { return pixelHeight_; }
  double Ascent() const { return font_.ascent(); }

private:
  QRawFont font_;
  int pixelHeight_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph refused_;
};

// How much of each pixel of `box` a run of text covers: 0..2048.
struct TextCoverage {
  QRect box;
  bool whole = false; // nothing was cut off at the bitmap's edges
  std::vector<uint16_t> cells;
};

// Degrees reduced into -180..180: modulo 360, then one turn taken off above 180 or added
// below -180.
int32_t ReduceAngle(int64_t degrees);

// The ellipse inscribed in rect from startDeg to endDeg (true directions from the centre,
// 0 pointing right, counterclockwise on screen), always run counterclockwise; equal angles
// make a full turn. Built from cubic pieces of at most 90 degrees, flattened.
QPolygonF EllipticalArcPath(const QRectF &rect, double startDeg, double endDeg);

class TextEngine {
public:
  explicit TextEngine(GlyphOutlineCache &cache) : cache_(cache) {}

  // Whole degrees, counterclockwise on screen; kept reduced into -180..180.
  void SetAngle(int64_t degrees) { angle_ = ReduceAngle(degrees); }
  int32_t Angle() const { return angle_; }
  // Each factor clamped to 0.001..200; stretches glyphs and advances.
  void SetScale(double sx, double sy);
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }
  // Extra advance after each character, clamped to -5..20, scaled with the glyphs.
  void SetSpacing(double spacing);
  double Spacing() const { return spacing_; }

  // Size of the box of the outlines of s laid out from (0, 0) with the current angle,
  // scale and spacing, its edges moved outward to whole pixels. A trailing space widens the box to
  // the pen position where that space begins; the empty string measures 0. A string without any
  // outline (spaces only) is as high as the font's ascent, so that an empty line still takes room.
  double TextWidth(const QString &s) const;
  double TextHeight(const QString &s) const;

  // Fills the glyphs of s with colour (0xAARRGGBB, blended by its alpha), the start of
  // the baseline at (x, y).
  void Draw(QImage &bitmap, double x, double y, const QString &s, uint32_t colour) const;
  // Fills with fillColour when its alpha is above 0, then strokes every contour as a
  // closed line penWidth wide in outlineColour.
  void DrawAndOutline(QImage &bitmap, double x, double y, const QString &s, double penWidth,
                      uint32_t outlineColour, uint32_t fillColour) const;
  // Spreads s evenly over the whole length of path: each character at the point of its
  // centre, its baseline along the path there, the top of the text's box on the path.
  // Ignores the angle (callers set it to 0).
  void DrawAlongPath(QImage &bitmap, const QPolygonF &path, const QString &s,
                     uint32_t colour) const;

  // The outlines Draw fills, in bitmap coordinates (even-odd fill rule). With `keep`, glyphs
  // that cannot reach it are left out (and *culled tells whether any was).
  QPainterPath Outline(double x, double y, const QString &s, const QRectF *keep = nullptr,
                       bool *culled = nullptr) const;

  // How many runs were laid out and rasterised so far (the rest came from the cache).
  uint64_t RasterisedRuns() const { return rasterised_; }

  // The part of the bitmaps drawn on since the last call, and starts over.
  QRect TakeTouched() const { return std::exchange(touched_, QRect()); }

private:
  struct Placed {
    const GlyphOutlineCache::Glyph *glyph;
    double penX; // unscaled start of the glyph along the baseline, spacing included
  };
  // The characters of s up to the first the font refuses, with their pen positions.
  std::vector<Placed> Layout(const QString &s, double *endPen, double *lastSpacePen) const;
  QRectF Box(const QString &s) const;
  const TextCoverage &RunCoverage(const QImage &bitmap, double x, double y, const QString &s,
                                  double penWidth, int *dx, int *dy) const;

  // Runs drawn lately, kept for the same run again or moved by whole pixels (a shadow, a
  // layer that did not change since the last frame). Bounded in count and in cells.
  struct CachedRun {
    QString text;
    double fracX = 0, fracY = 0, scaleX = 0, scaleY = 0, spacing = 0, penWidth = 0;
    int32_t angle = 0;
    int originX = 0, originY = 0;
    uint64_t lastUse = 0;
    TextCoverage coverage;
  };
  static constexpr size_t kMaxRuns = 16;
  static constexpr size_t kMaxCachedCells = size_t{4} << 20;
  mutable std::vector<CachedRun> runs_;
  mutable uint64_t useClock_ = 0;
  mutable uint64_t rasterised_ = 0;
  mutable QRect touched_;

  GlyphOutlineCache &cache_;
  int32_t angle_ = 0;
  double scaleX_ = 1, scaleY_ = 1;
  double spacing_ = 0;
};

// A font and its engine kept from one draw of a layer to the next, so that text that did not
// change is not laid out and rasterised again for every frame. Belongs to the thread that
// made it, as fonts do.
class TextRenderer {
public:
  TextRenderer(const QString &face, bool bold, bool italic, int pixelHeight);
  TextRenderer(const TextRenderer &) = delete;
  TextRenderer &operator=(const TextRenderer &) = delete;

  // Whether this renderer draws that font on the calling thread.
  bool Serves(const QString &face, bool bold, bool italic, int pixelHeight) const;

  GlyphOutlineCache font;
  TextEngine engine;

private:
  QString face_;
  bool bold_, italic_;
  int pixelHeight_;
  // The making thread's token: it expires with that thread, where a thread id may come back
  // for a later thread while the font's data went with the first.
  std::weak_ptr<const int> thread_;
};

} // namespace orv
