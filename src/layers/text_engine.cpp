/*
 * Turns strings into glyph outlines from a raw font and paints them onto QImage bitmaps.
 * TextEngine::Layout walks a string through GlyphOutlineCache::Find to place glyphs on a pen line.
 * Outline scales and turns the placed glyphs into one path. The drawing methods either rasterise
 * that path with the local coverage rasterizer and blend it into 32-bit bitmaps, or hand it to
 * QPainter for other formats. Coverage of recent runs is kept in runs_, keyed by text, sub-pixel
 * offset and settings, so a repeat shifted by whole pixels is blended again rather than
 * rasterised. touched_ gathers the area each draw may have changed.
 */
#include "layers/text_engine.h"

#include <QFont>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The classic default values of the system colours, 0x00BBGGRR, by index.
constexpr uint32_t kSystemColors[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xD77800, 0xF0F0F0};

// No kerning, no hinting and no font merging. The result can be invalid or lack outlines, which
// the constructor checks with HasOutlines.
QRawFont OpenFont(const QString &face, bool bold, bool italic, int pixelHeight) {
  QFont font(face);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  return QRawFont::fromFont(font);
}

// A font counts as usable only when it is valid, maps "!" to a nonzero glyph index (0 is the
// missing glyph) and that glyph has a non-empty path.
bool HasOutlines(const QRawFont &font) {
  if (!font.isValid()) return false;
  const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("!"));
  return !glyphs.isEmpty() && glyphs.front() != 0 && !font.pathForGlyph(glyphs.front()).isEmpty();
}

// Turns (x, y) counterclockwise on screen (y grows downward) by the angle whose cosine and
// sine are c and s.
QPointF Turn(double x, double y, double c, double s) {
  // Example: at 90 degrees (c = 0, s = 1), (1, 0) becomes (0, -1), which is upward on screen.
  return QPointF(x * c + y * s, -x * s + y * c);
}

} // namespace

// The colour is 0x00BBGGRR. With the top bit set, the low byte indexes kSystemColors, and an index
// past the table gives black. Alpha is clamped to 0..255. Example: 0x0000FF with alpha 300 gives r
// = 0xFF, a = 255, so the result is 0xFFFF0000.
uint32_t ColorToArgb(int32_t color, int alpha) {
  uint32_t bgr = static_cast<uint32_t>(color);
  if (bgr & 0x80000000u) {
    const uint32_t index = bgr & 0xFF;
    bgr = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---- glyph cache ----

GlyphOutlineCache::GlyphOutlineCache(const QString &face, bool bold, bool italic, int pixelHeight)
    : pixelHeight_(std::max(1, pixelHeight)) {
  // A face is tried only when one is named. Otherwise font_ stays default-constructed and fails
  // HasOutlines.
  if (!face.isEmpty()) font_ = OpenFont(face, bold, italic, pixelHeight_);
  // Falls back whenever the first font is unusable. If Arial fails as well, font_ stays invalid
  // and Find refuses every character.
  if (!HasOutlines(font_)) font_ = OpenFont(QStringLiteral("Arial"), bold, italic, pixelHeight_);
}

// A stored negative advance marks a character already refused, so it is answered with nullptr
// without a second font lookup.
const GlyphOutlineCache::Glyph *GlyphOutlineCache::Find(char32_t ch) {
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return it->second.advance < 0 ? nullptr : &it->second;

  Glyph glyph;
  quint32 index = 0;
  // Only Unicode scalar values are converted. Code points above 0x10FFFF and lone surrogates keep
  // index 0 and are refused.
  if (font_.isValid() && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF)) {
    const QString text = QString::fromUcs4(&ch, 1);
    int count = 1;
    // A failed lookup, or one character mapping to more than one glyph, also counts as missing.
    if (!font_.glyphIndexesForChars(text.constData(), text.size(), &index, &count) || count != 1)
      index = 0;
  }
  if (index == 0) {
    glyph.advance = -1; // refused; remembered so that it is looked up once
  } else {
    // The control-point box holds the whole curve, which is what Outline needs to cull glyphs off
    // the bitmap.
    glyph.path = font_.pathForGlyph(index);
    glyph.bounds = glyph.path.controlPointRect();
    const QList<QPointF> advances = font_.advancesForGlyphIndexes(
        QList<quint32>{index}, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
    // A negative advance is clamped to 0, so only refused entries carry a negative one.
    glyph.advance = advances.isEmpty() ? 0 : std::max(0.0, advances.front().x());
  }
  it = glyphs_.emplace(ch, std::move(glyph)).first;
  return it->second.advance < 0 ? nullptr : &it->second;
}

// ---- angles and arcs ----

int32_t ReduceAngle(int64_t degrees) {
  // C++ % keeps the sign of the dividend, giving -359..359, which is then folded into -180..180.
  // Example: -190 gives 170, 200 gives -160, and 540 gives 180.
  int64_t a = degrees % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return static_cast<int32_t>(a);
}

// Angles are in degrees, counterclockwise on screen, because `at` subtracts the sine from cy.
QPolygonF EllipticalArcPath(const QRectF &rect, double startDeg, double endDeg) {
  const double cx = (rect.left() + rect.right()) / 2, cy = (rect.top() + rect.bottom()) / 2;
  const double rx = (rect.right() - rect.left()) / 2, ry = (rect.bottom() - rect.top()) / 2;
  double sweep = endDeg - startDeg;
  // The sweep is reduced into [0, 360), and zero becomes a full turn, so equal start and end
  // angles draw the whole ellipse. Example: start 350, end 10 gives -340 - 360 * floor(-0.944) =
  // 20.
  sweep -= 360.0 * std::floor(sweep / 360.0);
  if (sweep <= 0) sweep = 360;

  const auto at = [&](double rad) {
    return QPointF(cx + rx * std::cos(rad), cy - ry * std::sin(rad));
  };
  // No piece spans more than 90 degrees. The 1e-9 keeps a sweep of exactly 90 or 180 from rounding
  // up to an extra piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90.0 - 1e-9)));
  const double step = sweep / pieces * M_PI / 180.0;
  // 4/3 * tan(theta / 4) is the usual control-arm length for fitting a cubic to an arc. For a
  // 90-degree piece it is about 0.5523 of the radius.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = startDeg * M_PI / 180.0;
  QPainterPath path(at(a));
  for (int i = 0; i < pieces; ++i, a += step) {
    const double b = a + step;
    // The tangent of the point at angle t is (-rx sin t, -ry cos t) on screen.
    const QPointF p0 = at(a), p3 = at(b);
    // Control points lie along the tangent, leaving p0 forward and entering p3 backward.
    const QPointF c1(p0.x() - k * rx * std::sin(a), p0.y() - k * ry * std::cos(a));
    const QPointF c2(p3.x() + k * rx * std::sin(b), p3.y() + k * ry * std::cos(b));
    path.cubicTo(c1, c2, p3);
  }
  // The path is one subpath, so the first polygon is the whole flattened arc.
  const QList<QPolygonF> polygons = path.toSubpathPolygons();
  return polygons.isEmpty() ? QPolygonF() : polygons.front();
}

// ---- engine ----

void TextEngine::SetScale(double sx, double sy) {
  scaleX_ = std::clamp(sx, 0.001, 200.0);
  scaleY_ = std::clamp(sy, 0.001, 200.0);
}

void TextEngine::SetSpacing(double spacing) {
  spacing_ = std::clamp(spacing, -5.0, 20.0);
}

// Each glyph advances the pen by (advance + spacing) * scaleX. Example: advance 10, spacing 1,
// scaleX 2 gives pens 0, 22, 44. Layout stops at the first refused character, so the rest of the
// string is dropped.
std::vector<TextEngine::Placed> TextEngine::Layout(const QString &s, double *endPen,
                                                   double *lastSpacePen) const {
  std::vector<Placed> placed;
  placed.reserve(s.size());
  double pen = 0;
  if (lastSpacePen) *lastSpacePen = -1;
  for (int i = 0; i < s.size(); ++i) {
    char32_t ch = s[i].unicode();
    // A valid surrogate pair becomes one code point. A lone surrogate reaches Find, is refused and
    // ends the layout.
    if (QChar::isHighSurrogate(ch) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      ch = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
      ++i;
    }
    const GlyphOutlineCache::Glyph *glyph = cache_.Find(ch);
    if (!glyph) break;
    // Rewritten for every placed glyph, so it ends as the pen of the last glyph only if that glyph
    // is a space, and -1 otherwise.
    if (lastSpacePen) *lastSpacePen = ch == U' ' ? pen : -1;
    placed.push_back({glyph, pen});
    pen += (glyph->advance + spacing_) * scaleX_;
  }
  if (endPen) *endPen = pen;
  return placed;
}

// Glyphs with empty paths, such as spaces, add nothing. Each glyph is scaled, moved along the
// turned baseline by its pen position and turned by angle_ about (x, y), matching Turn.
QPainterPath TextEngine::Outline(double x, double y, const QString &s, const QRectF *keep,
                                 bool *culled) const {
  const double rad = angle_ * M_PI / 180.0;
  const double c = std::cos(rad), sn = std::sin(rad);
  QPainterPath out;
  out.setFillRule(Qt::OddEvenFill);
  for (const Placed &p : Layout(s, nullptr, nullptr)) {
    if (p.glyph->path.isEmpty()) continue;
    // Scale the glyph, move it to its pen position, turn it about the origin.
    const QTransform t(scaleX_ * c, -scaleX_ * sn, scaleY_ * sn, scaleY_ * c, x + p.penX * c,
                       y - p.penX * sn);
    // A glyph's control points hold its curves: outside `keep` it has nothing to draw there,
    // so a long line costs what shows, not what it holds.
    if (keep && !t.mapRect(p.glyph->bounds).intersects(*keep)) {
      // Tells the caller the path is incomplete, so its coverage must not be reused elsewhere.
      if (culled) *culled = true;
      continue;
    }
    out.addPath(t.map(p.glyph->path));
  }
  return out;
}

// Measures the text laid out at the origin. The box is widened to the pen of a trailing space so
// that trailing spaces count, then rounded outward to whole pixels.
QRectF TextEngine::Box(const QString &s) const {
  double lastSpacePen = -1;
  Layout(s, nullptr, &lastSpacePen);
  QRectF box = Outline(0, 0, s).boundingRect();
  bool empty = box.isNull();
  // Reached when the string draws nothing but its last placed glyph is a space.
  if (empty && !s.isEmpty() && lastSpacePen >= 0) {
    // Only spaces: as high as the font stands above the baseline.
    const double rad = angle_ * M_PI / 180.0;
    const QPointF top = Turn(0, -cache_.Ascent() * scaleY_, std::cos(rad), std::sin(rad));
    box = QRectF(QPointF(std::min(0.0, top.x()), std::min(0.0, top.y())),
                 QPointF(std::max(0.0, top.x()), std::max(0.0, top.y())));
    empty = false;
  }
  // Widens the box to the start of the trailing space along the turned baseline.
  if (!empty && lastSpacePen >= 0) {
    const double rad = angle_ * M_PI / 180.0;
    const QPointF pen = Turn(lastSpacePen, 0, std::cos(rad), std::sin(rad));
    box.setLeft(std::min(box.left(), pen.x()));
    box.setRight(std::max(box.right(), pen.x()));
    box.setTop(std::min(box.top(), pen.y()));
    box.setBottom(std::max(box.bottom(), pen.y()));
  }
  // An empty string, or one drawing nothing and not ending in a space, measures as an empty
  // rectangle.
  if (empty) return QRectF();
  // Whole pixels outward, as a glyph's black box is counted.
  return QRectF(QPointF(std::floor(box.left()), std::floor(box.top())),
                QPointF(std::ceil(box.right()), std::ceil(box.bottom())));
}

// The axis-aligned box of the turned text, so at an angle this is not the advance. Example: a box
// from 0.3 to 12.2 is counted as 0..13, width 13.
double TextEngine::TextWidth(const QString &s) const {
  return Box(s).width();
}

double TextEngine::TextHeight(const QString &s) const {
  return Box(s).height();
}

namespace {

// The coverage of polygons with 8 sub-scanlines per pixel row and exact coverage along
// each of them.
class Rasterizer {
public:
  // Samples at the centres of 8 sub-rows per pixel row: y + 1/16, y + 3/16 and so on.
  static constexpr int kSubLines = 8;
  // Each sub-scanline adds at most 256 per pixel, so 8 of them make a full pixel of 2048.
  static constexpr int kFull = 256 * kSubLines; // coverage of a whole pixel

  // Contours whose pixel boxes do not touch share no pixel, so each group of touching ones
  // is filled on its own: the same coverage as one pass, with short crossing lists.
  void Fill(const QList<QPolygonF> &polygons, Qt::FillRule rule, const QRect &clip,
            TextCoverage &out) {
    // Clears any earlier contents too, since the same TextCoverage is refilled by RunCoverage.
    if (polygons.isEmpty()) { // nothing at all, not a pixel at the origin
      out.box = QRect();
      out.whole = true;
      out.cells.clear();
      return;
    }
    QRectF all;
    for (const QPolygonF &p : polygons) all |= p.boundingRect();
    // The pixel box of all contours. Coordinates are clamped to plus or minus 1e9 so the casts to
    // int stay in range.
    const QRect whole(QPoint(static_cast<int>(std::floor(std::max(all.left(), -1e9))),
                             static_cast<int>(std::floor(std::max(all.top(), -1e9)))),
                      QPoint(static_cast<int>(std::floor(std::min(all.right(), 1e9))),
                             static_cast<int>(std::floor(std::min(all.bottom(), 1e9)))));
    out.box = whole.intersected(clip);
    // True only when clipping removed nothing. RunCoverage reuses coverage for another position
    // only when this holds.
    out.whole = out.box == whole;
    // Row-major cells over out.box, zeroed because StoreRow adds to them.
    out.cells.assign(static_cast<size_t>(std::max(0, out.box.width())) *
                         static_cast<size_t>(std::max(0, out.box.height())),
                     0);
    if (out.box.isEmpty()) return;
    std::vector<QRect> boxes;
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < polygons.size(); ++i) {
      const QRectF r = polygons[i].boundingRect();
      if (!std::isfinite(r.left() + r.right() + r.top() + r.bottom())) continue;
      QRect box(
          QPoint(static_cast<int>(std::floor(r.left())), static_cast<int>(std::floor(r.top()))),
          QPoint(static_cast<int>(std::floor(r.right())),
                 static_cast<int>(std::floor(r.bottom()))));
      // A closed contour wholly beside the clip adds nothing to the winding inside it.
      if (!box.intersects(out.box)) continue;
      // Example: boxes A and C apart and B touching both. B swallows A, grows and then swallows C,
      // which is why the scan restarts after every merge.
      std::vector<int> members{i};
      // Swallow every group the box touches, until none is left.
      for (bool merged = true; merged;) {
        merged = false;
        for (size_t g = 0; g < groups.size(); ++g)
          if (boxes[g].intersects(box)) {
            box |= boxes[g];
            members.insert(members.end(), groups[g].begin(), groups[g].end());
            boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(g));
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
            merged = true;
            break;
          }
      }
      boxes.push_back(box);
      groups.push_back(std::move(members));
    }
    // Groups add into the same cells. StoreRow caps each cell at kFull.
    for (const std::vector<int> &group : groups) FillGroup(polygons, group, rule, out);
  }

private:
  // Edges from every contour of the group, each closed by wrapping back to its first point.
  // Horizontal edges are dropped because they never cross a sampling line. Each edge keeps its top
  // y, bottom y, x at the top, dx/dy and +1 when it runs downward.
  void FillGroup(const QList<QPolygonF> &polygons, const std::vector<int> &group, Qt::FillRule rule,
                 TextCoverage &out) {
    edges_.clear();
    double minY = 1e300, maxY = -1e300, minX = 1e300, maxX = -1e300;
    for (const int index : group) {
      const QPolygonF &poly = polygons[index];
      const int n = static_cast<int>(poly.size());
      for (int i = 0; i < n; ++i) {
        const QPointF a = poly[i], b = poly[(i + 1) % n]; // every contour is closed
        if (a.y() == b.y()) continue;
        const bool down = a.y() < b.y();
        const QPointF &top = down ? a : b, &bottom = down ? b : a;
        edges_.push_back({top.y(), bottom.y(), top.x(),
                          (bottom.x() - top.x()) / (bottom.y() - top.y()), down ? 1 : -1});
        minY = std::min(minY, top.y());
        maxY = std::max(maxY, bottom.y());
        minX = std::min({minX, a.x(), b.x()});
        maxX = std::max({maxX, a.x(), b.x()});
      }
    }
    if (edges_.empty()) return;
    // The rows and columns worked are limited to both the clip box and the edges' extent. x1 and
    // y1 are exclusive.
    const int x0 = std::max(out.box.left(), static_cast<int>(std::floor(minX)));
    const int x1 = std::min(out.box.right() + 1, static_cast<int>(std::ceil(maxX)) + 1);
    const int y0 = std::max(out.box.top(), static_cast<int>(std::floor(minY)));
    const int y1 = std::min(out.box.bottom() + 1, static_cast<int>(std::ceil(maxY)) + 1);
    if (x0 >= x1 || y0 >= y1) return;
    // Sorted by top so the row loop activates edges in order through next.
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge &l, const Edge &r) { return l.top < r.top; });

    const int span = x1 - x0;
    // Two spare cells, because AddSpan writes runs_ at index span and StoreRow clears span and
    // span + 1.
    cover_.assign(static_cast<size_t>(span) + 2, 0);
    runs_.assign(static_cast<size_t>(span) + 2, 0);
    size_t next = 0;
    active_.clear();
    for (int y = y0; y < y1; ++y) {
      const double rowBottom = y + 1.0;
      // Edges starting above this row's bottom join. Those ending at or above its top leave.
      while (next < edges_.size() && edges_[next].top < rowBottom)
        active_.push_back(&edges_[next++]);
      active_.erase(std::remove_if(active_.begin(), active_.end(),
                                   [y](const Edge *e) { return e->bottom <= y; }),
                    active_.end());
      if (active_.empty()) continue;
      // In the order of the edges at mid-row each sub-scanline's crossings come nearly
      // sorted, so that the insertion below moves little.
      const double mid = y + 0.5;
      std::sort(active_.begin(), active_.end(), [mid](const Edge *l, const Edge *r) {
        return l->x + (std::clamp(mid, l->top, l->bottom) - l->top) * l->slope <
               r->x + (std::clamp(mid, r->top, r->bottom) - r->top) * r->slope;
      });
      bool any = false;
      for (int k = 0; k < kSubLines; ++k) {
        const double sy = y + (k + 0.5) / kSubLines;
        crossings_.clear();
        for (const Edge *e : active_) {
          // Half-open in y, so a vertex shared by two edges is crossed once, not twice.
          if (!(e->top <= sy && sy < e->bottom)) continue;
          const Crossing c{e->x + (sy - e->top) * e->slope, e->dir};
          size_t j = crossings_.size();
          crossings_.push_back(c);
          // Insertion sort, cheap because the mid-row order leaves crossings almost sorted.
          for (; j > 0 && crossings_[j - 1].x > c.x; --j) crossings_[j] = crossings_[j - 1];
          crossings_[j] = c;
        }
        int winding = 0;
        // The span between crossings i and i + 1 is filled when the count after crossing i says
        // inside. The even-odd rule counts crossings; the nonzero rule sums their directions.
        for (size_t i = 0; i + 1 < crossings_.size(); ++i) {
          winding += rule == Qt::OddEvenFill ? 1 : crossings_[i].dir;
          const bool inside = rule == Qt::OddEvenFill ? (winding & 1) : winding != 0;
          if (inside) any |= AddSpan(crossings_[i].x - x0, crossings_[i + 1].x - x0, span);
        }
      }
      if (any) StoreRow(out, y, x0, span);
    }
  }

  struct Edge {
    double top, bottom, x, slope;
    int dir;
  };
  struct Crossing {
    double x;
    int dir;
  };

  // Adds one sub-scanline's coverage of [a, b) (pixels from x0).
  bool AddSpan(double a, double b, int span) {
    // Coverage is in 1/256 of a pixel per sub-scanline. Example: a = 2.25, b = 5.5 adds 192 to
    // cover_[2], +256 at runs_[3], -256 at runs_[5], and 128 to cover_[5]. Pixels 3 and 4 get 256
    // each through StoreRow's running sum.
    a = std::clamp(a, 0.0, static_cast<double>(span));
    b = std::clamp(b, 0.0, static_cast<double>(span));
    if (b <= a) return false;
    const int ia = static_cast<int>(a), ib = static_cast<int>(b);
    if (ia == ib) {
      // Within one pixel only the covered fraction counts. Example: 1.2..1.7 adds 128.
      cover_[ia] += static_cast<int>((b - a) * 256 + 0.5);
      return true;
    }
    cover_[ia] += static_cast<int>((ia + 1 - a) * 256 + 0.5);
    runs_[ia + 1] += 256; // whole pixels ia + 1 .. ib - 1
    runs_[ib] -= 256;
    cover_[ib] += static_cast<int>((b - ib) * 256 + 0.5);
    return true;
  }

  // Turns the run differences into coverage by a running sum, adds it into the row's cells capped
  // at kFull, and zeroes cover_ and runs_ for the next row.
  void StoreRow(TextCoverage &out, int y, int x0, int span) {
    uint16_t *cells = out.cells.data() + static_cast<size_t>(y - out.box.top()) * out.box.width() +
                      (x0 - out.box.left());
    int run = 0;
    for (int i = 0; i < span; ++i) {
      run += runs_[i];
      const int cov = cover_[i] + run;
      cover_[i] = 0;
      runs_[i] = 0;
      if (cov > 0) cells[i] = static_cast<uint16_t>(std::min(kFull, cells[i] + cov));
    }
    cover_[span] = cover_[span + 1] = runs_[span] = runs_[span + 1] = 0;
  }

  std::vector<Edge> edges_;
  std::vector<const Edge *> active_;
  std::vector<Crossing> crossings_;
  std::vector<int> cover_, runs_;
};

// Only these 32-bit formats are written directly. Every other format goes through QPainter.
bool Rasterizable(const QImage &bitmap) {
  const QImage::Format f = bitmap.format();
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
         f == QImage::Format_ARGB32_Premultiplied;
}

// Blends colour through the coverage, moved by (dx, dy), onto a 32-bit bitmap; destinations
// are taken as opaque where the format has no alpha.
void BlendCoverage(QImage &bitmap, const TextCoverage &coverage, int dx, int dy, uint32_t colour) {
  // Example: cov 1024 (half a pixel) with colour alpha 255 gives a = (261120 + 1024) / 2048 = 128.
  const int ca = static_cast<int>(qAlpha(colour));
  const int cr = qRed(colour), cg = qGreen(colour), cb = qBlue(colour);
  const QImage::Format format = bitmap.format();
  const QRect box = coverage.box.translated(dx, dy);
  const QRect target = box.intersected(bitmap.rect());
  for (int y = target.top(); y <= target.bottom(); ++y) {
    auto *row = reinterpret_cast<uint32_t *>(bitmap.scanLine(y));
    // Offset by -box.left so that cells[x] is indexed by bitmap x.
    const uint16_t *cells =
        coverage.cells.data() + static_cast<size_t>(y - box.top()) * box.width() - box.left();
    for (int x = target.left(); x <= target.right(); ++x) {
      const int cov = cells[x];
      if (cov == 0) continue;
      const int a = (cov * ca + Rasterizer::kFull / 2) / Rasterizer::kFull; // 0..255
      if (a == 0) continue;
      const uint32_t d = row[x];
      int dr = qRed(d), dg = qGreen(d), db = qBlue(d), da = qAlpha(d);
      if (format == QImage::Format_RGB32) da = 255;
      const int keep = 255 - a;
      // The destination is premultiplied while the colour is straight, so the colour is weighted
      // by a and the destination keeps (255 - a) of itself.
      if (format == QImage::Format_ARGB32_Premultiplied) {
        dr = (cr * a + dr * keep + 127) / 255;
        dg = (cg * a + dg * keep + 127) / 255;
        db = (cb * a + db * keep + 127) / 255;
        da = a + (da * keep + 127) / 255;
      } else if (da == 255) {
        dr = (cr * a + dr * keep + 127) / 255;
        dg = (cg * a + dg * keep + 127) / 255;
        db = (cb * a + db * keep + 127) / 255;
      } else {
        // Straight colours over a translucent destination.
        const int outA = a + (da * keep + 127) / 255;
        if (outA > 0) {
          const int wd = da * keep / 255;
          dr = (cr * a + dr * wd + outA / 2) / outA;
          dg = (cg * a + dg * wd + outA / 2) / outA;
          db = (cb * a + db * wd + outA / 2) / outA;
        }
        da = outA;
      }
      row[x] = qRgba(dr, dg, db, da);
    }
  }
}

// Any other bitmap format goes through the painter.
void PaintPath(QImage &bitmap, const QPainterPath &path, Qt::FillRule rule, uint32_t colour) {
  // An antialiased painter fill on a copy carrying the requested fill rule.
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath filled = path;
  filled.setFillRule(rule);
  painter.fillPath(filled, QColor::fromRgba(colour));
}

// The part of the bitmap it may have changed.
QRect FillPath(QImage &bitmap, const QPainterPath &path, Qt::FillRule rule, uint32_t colour) {
  // An empty path or a fully transparent colour changes nothing and returns an empty rectangle.
  if (path.isEmpty() || qAlpha(colour) == 0) return {};
  if (!Rasterizable(bitmap)) {
    PaintPath(bitmap, path, rule, colour);
    // The painter's reach is not measured, so the whole bitmap is reported.
    return bitmap.rect();
  }
  TextCoverage coverage;
  Rasterizer().Fill(path.toSubpathPolygons(), rule, bitmap.rect(), coverage);
  BlendCoverage(bitmap, coverage, 0, 0, colour);
  return coverage.box.intersected(bitmap.rect());
}

// The closed outline of every contour, penWidth wide.
QPainterPath StrokeOf(const QPainterPath &path, double penWidth) {
  // Flat caps and miter joins.
  QPainterPathStroker stroker;
  stroker.setWidth(penWidth);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  // Stroking the flattened contours spares the stroker its curve offsetting.
  QPainterPath flat;
  // Each flattened contour is added and closed, so the pen also goes over the closing segment.
  for (const QPolygonF &contour : path.toSubpathPolygons()) {
    flat.addPolygon(contour);
    flat.closeSubpath();
  }
  return stroker.createStroke(flat);
}

} // namespace

// A shadow is the same run moved by whole pixels, and a layer that did not change draws the
// same runs again: their coverage is reused, not rasterised anew.
const TextCoverage &TextEngine::RunCoverage(const QImage &bitmap, double x, double y,
                                            const QString &s, double penWidth, int *dx,
                                            int *dy) const {
  // Splits the position into a whole-pixel origin and a fraction. The fraction is part of the key,
  // so text at x 10.25 and x 13.25 shares coverage moved by 3 pixels.
  const int ox = static_cast<int>(std::floor(x)), oy = static_cast<int>(std::floor(y));
  const double fx = x - ox, fy = y - oy;
  const auto same = [&](const CachedRun &run) {
    // Exact comparison of doubles, so only identical settings and fractions match.
    return run.text == s && run.fracX == fx && run.fracY == fy && run.angle == angle_ &&
           run.scaleX == scaleX_ && run.scaleY == scaleY_ && run.spacing == spacing_ &&
           run.penWidth == penWidth;
  };
  auto it = std::find_if(runs_.begin(), runs_.end(), same);
  if (it != runs_.end()) {
    const QRect moved = it->coverage.box.translated(ox - it->originX, oy - it->originY);
    // Reused only when the stored coverage was neither clipped nor culled and, once moved, lies
    // wholly inside the bitmap. Otherwise the same entry is rasterised again below.
    if (it->coverage.whole && bitmap.rect().contains(moved)) {
      it->lastUse = ++useClock_;
      *dx = ox - it->originX;
      *dy = oy - it->originY;
      return it->coverage;
    }
  } else {
    // Room for one more: the runs unused longest go first.
    size_t cells = 0;
    for (const CachedRun &run : runs_) cells += run.coverage.cells.size();
    while (!runs_.empty() && (runs_.size() >= kMaxRuns || cells > kMaxCachedCells)) {
      auto oldest = std::min_element(runs_.begin(), runs_.end(), [](const auto &a, const auto &b) {
        return a.lastUse < b.lastUse;
      });
      cells -= oldest->coverage.cells.size();
      runs_.erase(oldest);
    }
    // A new default entry, filled in below. The returned reference points into runs_, and a later
    // call may evict that entry.
    it = runs_.emplace(runs_.end());
  }
  CachedRun &run = *it;
  ++rasterised_;
  // Glyphs within penWidth + 2 of the bitmap are kept, so strokes reaching in from outside still
  // draw.
  const double margin = penWidth + 2;
  const QRectF keep = QRectF(bitmap.rect()).adjusted(-margin, -margin, margin, margin);
  bool culled = false;
  const QPainterPath outline = Outline(x, y, s, &keep, &culled);
  // A stroke outline overlaps itself, so it is filled with the nonzero rule. Plain glyphs use
  // even-odd.
  const QPainterPath path = penWidth > 0 ? StrokeOf(outline, penWidth) : outline;
  Rasterizer().Fill(path.toSubpathPolygons(), penWidth > 0 ? Qt::WindingFill : Qt::OddEvenFill,
                    bitmap.rect(), run.coverage);
  if (culled) run.coverage.whole = false; // glyphs are missing: not to be moved onto the bitmap
  run.text = s;
  run.fracX = fx;
  run.fracY = fy;
  run.angle = angle_;
  run.scaleX = scaleX_;
  run.scaleY = scaleY_;
  run.spacing = spacing_;
  run.penWidth = penWidth;
  run.originX = ox;
  run.originY = oy;
  // Fresh coverage sits at this origin, so the shift is zero.
  run.lastUse = ++useClock_;
  *dx = *dy = 0;
  return run.coverage;
}

// Fills the text through its cached plain coverage, with pen width 0. The painter fallback reports
// the whole bitmap as touched.
void TextEngine::Draw(QImage &bitmap, double x, double y, const QString &s, uint32_t colour) const {
  if (qAlpha(colour) == 0) return;
  if (!Rasterizable(bitmap)) {
    touched_ |= bitmap.rect();
    return PaintPath(bitmap, Outline(x, y, s), Qt::OddEvenFill, colour);
  }
  int dx, dy;
  const TextCoverage &coverage = RunCoverage(bitmap, x, y, s, 0, &dx, &dy);
  BlendCoverage(bitmap, coverage, dx, dy, colour);
  touched_ |= coverage.box.translated(dx, dy).intersected(bitmap.rect());
}

// Fills first and strokes on top. The two are separate cached runs, told apart by pen width.
// Either is skipped when its colour is transparent, and the stroke is also skipped when penWidth
// is not positive.
void TextEngine::DrawAndOutline(QImage &bitmap, double x, double y, const QString &s,
                                double penWidth, uint32_t outlineColour,
                                uint32_t fillColour) const {
  const bool fill = qAlpha(fillColour) > 0, stroke = penWidth > 0 && qAlpha(outlineColour) > 0;
  if (!Rasterizable(bitmap)) {
    touched_ |= bitmap.rect();
    const QPainterPath path = Outline(x, y, s);
    if (fill) PaintPath(bitmap, path, Qt::OddEvenFill, fillColour);
    if (stroke) PaintPath(bitmap, StrokeOf(path, penWidth), Qt::WindingFill, outlineColour);
    return;
  }
  int dx, dy;
  if (fill) {
    const TextCoverage &coverage = RunCoverage(bitmap, x, y, s, 0, &dx, &dy);
    BlendCoverage(bitmap, coverage, dx, dy, fillColour);
    touched_ |= coverage.box.translated(dx, dy).intersected(bitmap.rect());
  }
  // Every contour is closed; the pen goes round each of them.
  if (stroke) {
    const TextCoverage &coverage = RunCoverage(bitmap, x, y, s, penWidth, &dx, &dy);
    BlendCoverage(bitmap, coverage, dx, dy, outlineColour);
    touched_ |= coverage.box.translated(dx, dy).intersected(bitmap.rect());
  }
}

// Spreads the glyphs evenly along the polyline. The length left after the scaled advances is
// shared equally between neighbours. Example: length 100 and three advances of 10 give gaps of 35
// and centres at 5, 50 and 95. When the advances exceed the length, the gaps are negative and
// glyphs overlap.
void TextEngine::DrawAlongPath(QImage &bitmap, const QPolygonF &path, const QString &s,
                               uint32_t colour) const {
  if (path.size() < 2 || qAlpha(colour) == 0) return;
  const std::vector<Placed> placed = Layout(s, nullptr, nullptr);
  if (placed.empty()) return;

  // Arc length at the start of each path segment.
  std::vector<double> at(path.size(), 0.0);
  for (int i = 1; i < path.size(); ++i) {
    const QPointF d = path[i] - path[i - 1];
    at[i] = at[i - 1] + std::hypot(d.x(), d.y());
  }
  const double length = at.back();

  double advances = 0;
  for (const Placed &p : placed) advances += p.glyph->advance * scaleX_;
  const double between =
      placed.size() > 1 ? (length - advances) / static_cast<double>(placed.size() - 1) : 0;

  // The top of the whole text's box goes on the path.
  double top = 0;
  bool anyOutline = false;
  for (const Placed &p : placed) {
    if (p.glyph->path.isEmpty()) continue;
    const double glyphTop = p.glyph->path.boundingRect().top() * scaleY_;
    top = anyOutline ? std::min(top, glyphTop) : glyphTop;
    anyOutline = true;
  }
  // Nothing has an outline, so there is nothing to draw.
  if (!anyOutline) return;

  QPainterPath out;
  out.setFillRule(Qt::OddEvenFill);
  double start = 0;
  size_t segment = 1;
  for (const Placed &p : placed) {
    const double half = p.glyph->advance * scaleX_ / 2;
    const double centre = start + half;
    start += 2 * half + between;
    if (p.glyph->path.isEmpty()) continue;
    segment = 1;
    while (segment + 1 < static_cast<size_t>(path.size()) && at[segment] < centre) ++segment;
    const QPointF a = path[static_cast<int>(segment - 1)], b = path[static_cast<int>(segment)];
    const double segLength = at[segment] - at[segment - 1];
    // A glyph whose chosen segment has zero length is not drawn.
    if (segLength <= 0) continue;
    const double ux = (b.x() - a.x()) / segLength, uy = (b.y() - a.y()) / segLength;
    const QPointF point = a + QPointF(ux, uy) * (centre - at[segment - 1]);
    // Local x along the baseline from the character's centre, local y down from the top.
    const QTransform t(scaleX_ * ux, scaleX_ * uy, -scaleY_ * uy, scaleY_ * ux,
                       point.x() - half * ux + top * uy, point.y() - half * uy - top * ux);
    out.addPath(t.map(p.glyph->path));
  }
  // All glyphs are filled in one pass.
  touched_ |= FillPath(bitmap, out, Qt::OddEvenFill, colour);
}

namespace {

// One per thread, gone with it.
const std::shared_ptr<const int> &ThreadToken() {
  // Each thread has its own token. A weak reference to it locks to null once the thread has ended.
  thread_local const std::shared_ptr<const int> token = std::make_shared<const int>(0);
  return token;
}

} // namespace

// The cache and engine are built from the same parameters, which are kept for Serves along with
// the creating thread's token.
TextRenderer::TextRenderer(const QString &face, bool bold, bool italic, int pixelHeight)
    : font(face, bold, italic, pixelHeight), engine(font), face_(face), bold_(bold),
      italic_(italic), pixelHeight_(pixelHeight), thread_(ThreadToken()) {}

// True only for the same face, style and height, asked from the thread that created the renderer,
// and while that thread still runs.
bool TextRenderer::Serves(const QString &face, bool bold, bool italic, int pixelHeight) const {
  return face == face_ && bold == bold_ && italic == italic_ && pixelHeight == pixelHeight_ &&
         thread_.lock() == ThreadToken();
}

} // namespace orv
