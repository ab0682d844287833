#include "layers/text_engine.h"

#include <QFont>
#include <QPainter>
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

bool HasOutlines(const QRawFont &font) {
  if (!font.isValid()) return false;
  const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("!"));
  return !glyphs.isEmpty() && glyphs.front() != 0 && !font.pathForGlyph(glyphs.front()).isEmpty();
}

// Turns (x, y) counterclockwise on screen (y grows downward) by the angle whose cosine and
// sine are c and s.
QPointF Turn(double x, double y, double c, double s) {
  return QPointF(x * c + y * s, -x * s + y * c);
}

} // namespace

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
  if (!face.isEmpty()) font_ = OpenFont(face, bold, italic, pixelHeight_);
  if (!HasOutlines(font_)) font_ = OpenFont(QStringLiteral("Arial"), bold, italic, pixelHeight_);
}

const GlyphOutlineCache::Glyph *GlyphOutlineCache::Find(char32_t ch) {
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return it->second.advance < 0 ? nullptr : &it->second;

  Glyph glyph;
  quint32 index = 0;
  if (font_.isValid() && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF)) {
    const QString text = QString::fromUcs4(&ch, 1);
    int count = 1;
    if (!font_.glyphIndexesForChars(text.constData(), text.size(), &index, &count) || count != 1)
      index = 0;
  }
  if (index == 0) {
    glyph.advance = -1; // refused; remembered so that it is looked up once
  } else {
    glyph.path = font_.pathForGlyph(index);
    const QList<QPointF> advances = font_.advancesForGlyphIndexes(
        QList<quint32>{index}, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
    glyph.advance = advances.isEmpty() ? 0 : std::max(0.0, advances.front().x());
  }
  it = glyphs_.emplace(ch, std::move(glyph)).first;
  return it->second.advance < 0 ? nullptr : &it->second;
}

// ---- angles and arcs ----

int32_t ReduceAngle(int64_t degrees) {
  int64_t a = degrees % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return static_cast<int32_t>(a);
}

QPolygonF EllipticalArcPath(const QRectF &rect, double startDeg, double endDeg) {
  const double cx = (rect.left() + rect.right()) / 2, cy = (rect.top() + rect.bottom()) / 2;
  const double rx = (rect.right() - rect.left()) / 2, ry = (rect.bottom() - rect.top()) / 2;
  double sweep = endDeg - startDeg;
  sweep -= 360.0 * std::floor(sweep / 360.0);
  if (sweep <= 0) sweep = 360;

  const auto at = [&](double rad) {
    return QPointF(cx + rx * std::cos(rad), cy - ry * std::sin(rad));
  };
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90.0 - 1e-9)));
  const double step = sweep / pieces * M_PI / 180.0;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = startDeg * M_PI / 180.0;
  QPainterPath path(at(a));
  for (int i = 0; i < pieces; ++i, a += step) {
    const double b = a + step;
    // The tangent of the point at angle t is (-rx sin t, -ry cos t) on screen.
    const QPointF p0 = at(a), p3 = at(b);
    const QPointF c1(p0.x() - k * rx * std::sin(a), p0.y() - k * ry * std::cos(a));
    const QPointF c2(p3.x() + k * rx * std::sin(b), p3.y() + k * ry * std::cos(b));
    path.cubicTo(c1, c2, p3);
  }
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

std::vector<TextEngine::Placed> TextEngine::Layout(const QString &s, double *endPen,
                                                   double *lastSpacePen) const {
  std::vector<Placed> placed;
  placed.reserve(s.size());
  double pen = 0;
  if (lastSpacePen) *lastSpacePen = -1;
  for (int i = 0; i < s.size(); ++i) {
    char32_t ch = s[i].unicode();
    if (QChar::isHighSurrogate(ch) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      ch = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
      ++i;
    }
    const GlyphOutlineCache::Glyph *glyph = cache_.Find(ch);
    if (!glyph) break;
    if (lastSpacePen) *lastSpacePen = ch == U' ' ? pen : -1;
    placed.push_back({glyph, pen});
    pen += (glyph->advance + spacing_) * scaleX_;
  }
  if (endPen) *endPen = pen;
  return placed;
}

QPainterPath TextEngine::Outline(double x, double y, const QString &s) const {
  const double rad = angle_ * M_PI / 180.0;
  const double c = std::cos(rad), sn = std::sin(rad);
  QPainterPath out;
  out.setFillRule(Qt::OddEvenFill);
  for (const Placed &p : Layout(s, nullptr, nullptr)) {
    if (p.glyph->path.isEmpty()) continue;
    // Scale the glyph, move it to its pen position, turn it about the origin.
    const QTransform t(scaleX_ * c, -scaleX_ * sn, scaleY_ * sn, scaleY_ * c, x + p.penX * c,
                       y - p.penX * sn);
    out.addPath(t.map(p.glyph->path));
  }
  return out;
}

QRectF TextEngine::Box(const QString &s) const {
  double lastSpacePen = -1;
  Layout(s, nullptr, &lastSpacePen);
  QRectF box = Outline(0, 0, s).boundingRect();
  bool empty = box.isNull();
  if (empty && !s.isEmpty() && lastSpacePen >= 0) {
    // Only spaces: as high as the font stands above the baseline.
    const double rad = angle_ * M_PI / 180.0;
    const QPointF top = Turn(0, -cache_.Ascent() * scaleY_, std::cos(rad), std::sin(rad));
    box = QRectF(QPointF(std::min(0.0, top.x()), std::min(0.0, top.y())),
                 QPointF(std::max(0.0, top.x()), std::max(0.0, top.y())));
    empty = false;
  }
  if (!empty && lastSpacePen >= 0) {
    const double rad = angle_ * M_PI / 180.0;
    const QPointF pen = Turn(lastSpacePen, 0, std::cos(rad), std::sin(rad));
    box.setLeft(std::min(box.left(), pen.x()));
    box.setRight(std::max(box.right(), pen.x()));
    box.setTop(std::min(box.top(), pen.y()));
    box.setBottom(std::max(box.bottom(), pen.y()));
  }
  if (empty) return QRectF();
  // Whole pixels outward, as a glyph's black box is counted.
  return QRectF(QPointF(std::floor(box.left()), std::floor(box.top())),
                QPointF(std::ceil(box.right()), std::ceil(box.bottom())));
}

double TextEngine::TextWidth(const QString &s) const {
  return Box(s).width();
}

double TextEngine::TextHeight(const QString &s) const {
  return Box(s).height();
}

namespace {

void FillPath(QImage &bitmap, const QPainterPath &path, uint32_t colour) {
  if (path.isEmpty() || qAlpha(colour) == 0) return;
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, QColor::fromRgba(colour));
}

} // namespace

void TextEngine::Draw(QImage &bitmap, double x, double y, const QString &s, uint32_t colour) const {
  if (qAlpha(colour) == 0) return;
  FillPath(bitmap, Outline(x, y, s), colour);
}

void TextEngine::DrawAndOutline(QImage &bitmap, double x, double y, const QString &s,
                                double penWidth, uint32_t outlineColour,
                                uint32_t fillColour) const {
  const QPainterPath path = Outline(x, y, s);
  if (path.isEmpty()) return;
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (qAlpha(fillColour) > 0) painter.fillPath(path, QColor::fromRgba(fillColour));
  if (penWidth > 0 && qAlpha(outlineColour) > 0) {
    // Every contour is already closed; the pen goes round each of them.
    QPen pen(QColor::fromRgba(outlineColour), penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(path, pen);
  }
}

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
    if (segLength <= 0) continue;
    const double ux = (b.x() - a.x()) / segLength, uy = (b.y() - a.y()) / segLength;
    const QPointF point = a + QPointF(ux, uy) * (centre - at[segment - 1]);
    // Local x along the baseline from the character's centre, local y down from the top.
    const QTransform t(scaleX_ * ux, scaleX_ * uy, -scaleY_ * uy, scaleY_ * ux,
                       point.x() - half * ux + top * uy, point.y() - half * uy - top * ux);
    out.addPath(t.map(p.glyph->path));
  }
  FillPath(bitmap, out, colour);
}

} // namespace orv
