#include "layers/shape_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/rounding.h"
#include "layers/coverage.h"
#include "layers/layer_renderer.h"
#include "layers/rasterised_shape.h"
#include "layers/text_engine.h"
#include "layers/turn.h"

namespace orv {

namespace {

constexpr double kFixed = 65536.0;
constexpr double kHitDistance = 5.0;
constexpr double kEllipseHandle = 0.2761424; // of the width or height, from the axis points

QPointF ToPoint(TFixedPoint p) {
  return {p.X / kFixed, p.Y / kFixed};
}

// Turned counterclockwise on screen about pivot, on the 16.16 grid like the stored points.
QPointF Turn(QPointF p, QPointF pivot, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double dx = p.x() - pivot.x(), dy = p.y() - pivot.y();
  const auto grid = [](double v) { return RoundHalfEven(v * kFixed) / kFixed; };
  return {grid(pivot.x() + dx * c + dy * s), grid(pivot.y() - dx * s + dy * c)};
}

QPolygonF Turned(QPolygonF polygon, QPointF pivot, double degrees) {
  if (degrees == 0) return polygon;
  for (QPointF &p : polygon) p = Turn(p, pivot, degrees);
  return polygon;
}

QPolygonF RectangleOutline(QPointF a, QPointF b) {
  return QPolygonF{{a, {b.x(), a.y()}, b, {a.x(), b.y()}, a}};
}

// A piece whose control points all lie outside keep is taken as its chord: it cannot reach
// what keep holds, and a piece far off the frame would otherwise be split hundreds of times.
void FlattenQuadratic(QPointF p0, QPointF p1, QPointF p2, QPolygonF &out, const QRectF *keep,
                      int depth = 0) {
  const double bend =
      std::fabs(p0.x() + p2.x() - 2 * p1.x()) + std::fabs(p0.y() + p2.y() - 2 * p1.y());
  const auto outside = [keep](double a, double b, double c, double lo, double hi) {
    return std::max({a, b, c}) < lo || std::min({a, b, c}) > hi;
  };
  if (bend < 1.0 || depth >= 16 ||
      (keep != nullptr && (outside(p0.x(), p1.x(), p2.x(), keep->left(), keep->right()) ||
                           outside(p0.y(), p1.y(), p2.y(), keep->top(), keep->bottom())))) {
    out << p2;
    return;
  }
  const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, m = (a + b) / 2;
  FlattenQuadratic(p0, a, m, out, keep, depth + 1);
  FlattenQuadratic(m, b, p2, out, keep, depth + 1);
}

QPolygonF Curve(const QPolygonF &points, const QRectF *keep) {
  const qsizetype n = points.size();
  if (n < 3) return {};
  QPolygonF out{points[0]};
  QPointF start = points[0];
  for (qsizetype i = 1; i <= n - 2; ++i) {
    const QPointF end = i == n - 2 ? points[n - 1] : (points[i] + points[i + 1]) / 2;
    FlattenQuadratic(start, points[i], end, out, keep);
    start = end;
  }
  return out;
}

// The outline of a shape from its points (lines and curves already turned); rectangles and
// ellipses are turned here by degrees about their centre.
QPolygonF Outline(int shapeType, const QPolygonF &points, int64_t degrees, const QRectF *keep) {
  switch (shapeType) {
  case 0:
    return points;
  case 1:
    return Curve(points, keep);
  case 2:
  case 3: {
    if (points.size() < 2) return {};
    const QPointF centre = (points[0] + points[1]) / 2;
    const QPolygonF outline = shapeType == 2 ? RectangleOutline(points[0], points[1])
                                             : EllipsePolygon(points[0], points[1]);
    return Turned(outline, centre, static_cast<double>(degrees));
  }
  default:
    return {};
  }
}

void FlattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, QPolygonF &out, int depth = 0) {
  const double bend =
      std::max(std::fabs(p0.x() - 2 * p1.x() + p2.x()) + std::fabs(p0.y() - 2 * p1.y() + p2.y()),
               std::fabs(p1.x() - 2 * p2.x() + p3.x()) + std::fabs(p1.y() - 2 * p2.y() + p3.y()));
  if (bend < 1.0 || depth >= 16) {
    out << p3;
    return;
  }
  const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
  const QPointF ab = (a + b) / 2, bc = (b + c) / 2, m = (ab + bc) / 2;
  FlattenCubic(p0, a, ab, m, out, depth + 1);
  FlattenCubic(m, bc, c, p3, out, depth + 1);
}

// An arrow head on the end of line: tip on the last point, barbs swept back 60° apart (30° to
// either side of the line), and a base notch on it; empty when the line has no direction.
QPolygonF ArrowHead(const QPolygonF &line, double size) {
  if (line.size() < 2 || size <= 0) return {};
  const QPointF tip = line.back();
  for (qsizetype i = line.size() - 2; i >= 0; --i) {
    const QPointF d = tip - line[i];
    const double length = std::hypot(d.x(), d.y());
    if (length < 1e-9) continue;
    const QPointF u = d / length;
    const auto back = [&](double degrees) {
      const double a = degrees * M_PI / 180.0;
      return tip - size * QPointF(u.x() * std::cos(a) - u.y() * std::sin(a),
                                  u.x() * std::sin(a) + u.y() * std::cos(a));
    };
    return QPolygonF{{tip, back(30), tip - size * 0.6 * u, back(-30)}};
  }
  return {};
}

} // namespace

QPolygonF ToPolygon(const std::vector<TFixedPoint> &points) {
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const TFixedPoint &p : points) polygon << ToPoint(p);
  return polygon;
}

QPolygonF SmoothCurve(const QPolygonF &points) {
  return Curve(points, nullptr);
}

QPolygonF EllipsePolygon(QPointF a, QPointF b) {
  const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
  const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double kx = kEllipseHandle * (right - left), ky = kEllipseHandle * (bottom - top);
  const QPointF east(right, cy), north(cx, top), west(left, cy), south(cx, bottom);
  QPolygonF out{east};
  FlattenCubic(east, {right, cy - ky}, {cx + kx, top}, north, out);
  FlattenCubic(north, {cx - kx, top}, {left, cy - ky}, west, out);
  FlattenCubic(west, {left, cy + ky}, {cx - kx, bottom}, south, out);
  FlattenCubic(south, {cx + kx, bottom}, {right, cy + ky}, east, out);
  return out;
}

QPolygonF ShapeOutline(int shapeType, const ShapeLayerSettings &s) {
  return Outline(shapeType, ToPolygon(s.Points), DrawnAngle(s.Rotation), nullptr);
}

bool HitShape(const TShapeLayer &layer, QPointF p) {
  const QPolygonF outline = ShapeOutline(layer.ShapeType, layer.Settings);
  for (qsizetype i = 0; i + 1 < outline.size(); ++i) {
    const QPointF a = outline[i], b = outline[i + 1];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (length == 0) continue;
    const bool inBox = p.x() > std::min(a.x(), b.x()) - kHitDistance &&
                       p.x() < std::max(a.x(), b.x()) + kHitDistance &&
                       p.y() > std::min(a.y(), b.y()) - kHitDistance &&
                       p.y() < std::max(a.y(), b.y()) + kHitDistance;
    if (!inBox) continue;
    const double distance =
        std::fabs((a.y() - b.y()) * (p.x() - a.x()) - (a.x() - b.x()) * (p.y() - a.y())) / length;
    if (distance <= kHitDistance) return true;
  }
  return false;
}

QPointF SmallestXY(const std::vector<TFixedPoint> &points, int n) {
  if (points.empty()) return {};
  const size_t last = std::min(points.size() - 1, static_cast<size_t>(std::max(n, 0)));
  QPointF smallest = ToPoint(points[0]);
  for (size_t i = 1; i <= last; ++i) {
    smallest.setX(std::min(smallest.x(), points[i].X / kFixed));
    smallest.setY(std::min(smallest.y(), points[i].Y / kFixed));
  }
  return smallest;
}

bool InBox(QPointF p, double x1, double x2, double y1, double y2) {
  constexpr double e = 1e-9;
  return p.x() > std::min(x1, x2) - e && p.x() < std::max(x1, x2) + e &&
         p.y() > std::min(y1, y2) - e && p.y() < std::max(y1, y2) + e;
}

namespace {

// The outline a pen of this width draws along path, as polygons to fill.
QList<QPolygonF> PenOutline(const QPainterPath &path, double width, Qt::PenCapStyle cap,
                            Qt::PenJoinStyle join) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(join);
  return stroker.createStroke(path).toSubpathPolygons();
}

QPainterPath PathOf(const QPolygonF &points, bool closed) {
  QPainterPath path;
  path.addPolygon(points);
  if (closed) path.closeSubpath();
  return path;
}

// Draws the look's pen, fill and arrow head into one premultiplied picture over the part of
// the frame they reach. The fill goes under the pen, each with the layer's opacity; the pen's
// parts (its line, the head, the one-pixel edges of fills) are one ink, so where they overlap
// nothing shows twice.
void Rasterise(RasterisedShape &r, const ShapeLook &look, ShapeScratch &scratch) {
  // The last picture's memory serves again when the size stays.
  QImage pixels = std::exchange(r.Pixels, QImage());
  r.At = QPoint();
  const QRect frame(QPoint(0, 0), look.Frame);
  const bool line = look.ShapeType == 0 || look.ShapeType == 1;
  // Nothing of the pen reaches farther from its path than this: a miter reaches one width.
  const double reach = std::max(look.LineWidth, 1) + 2 + (line && look.Arrow ? look.ArrowSize : 0);
  const QRectF keep = QRectF(frame).adjusted(-reach, -reach, reach, reach);
  QPolygonF outline = Outline(look.ShapeType, ToPolygon(look.Points), look.Rotation, &keep);
  if (outline.size() < 2) return;

  const bool closedLine = look.ShapeType == 0 && look.Closed;
  const bool closed = closedLine || look.ShapeType == 2 || look.ShapeType == 3;
  const bool filled = look.Filled && closed;
  QPolygonF head;
  if (line && look.Arrow && !closedLine) {
    head = ArrowHead(outline, look.ArrowSize);
    // The line stops at the head's base, so a wide pen does not show past the tip.
    if (!head.isEmpty()) outline.back() = head[2];
  }
  if (closed && outline.size() > 2 && outline.front() == outline.back()) outline.removeLast();
  const QPainterPath path = PathOf(outline, closed);

  // Polygons to sum row by row as the picture is made: the pen's line, the fill, and the pen's
  // small parts (the head, one-pixel edges), laid over its line as ink over ink.
  struct Ink {
    QList<QPolygonF> polygons;
    QRect area;
  };
  const auto ink = [&frame](QList<QPolygonF> polygons) {
    const QRect area = PixelsReached(polygons, frame);
    return Ink{std::move(polygons), area};
  };
  Ink stroke, fill;
  std::vector<Ink> marks;
  if (look.LineWidth > 0)
    stroke = ink(PenOutline(path, look.LineWidth, Qt::FlatCap, Qt::MiterJoin));
  if (filled) {
    fill = ink({outline});
    // A pen of a pixel or more covers the fill's edge already.
    if (look.LineWidth < 1) marks.push_back(ink(PenOutline(path, 1, Qt::SquareCap, Qt::BevelJoin)));
  }
  if (!head.isEmpty()) {
    marks.push_back(ink({head}));
    marks.push_back(ink(PenOutline(PathOf(head, true), 1, Qt::SquareCap, Qt::BevelJoin)));
  }
  QRect area = stroke.area | fill.area;
  for (const Ink &mark : marks) area |= mark.area;
  if (area.isEmpty()) return;
  if (pixels.size() != area.size())
    pixels = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (pixels.isNull()) return;

  // Premultiplied colours for every weight of the pen and the fill: the pen over the fill is
  // their sum when the fill's weight leaves room for the pen's.
  const float alpha = float(look.Opacity & 0xFF);
  QRgb penShades[256], fillShades[256];
  const QRgb penRgb = ColorToArgb(look.LineColor, 255), fillRgb = ColorToArgb(look.FillColor, 255);
  for (int a = 0; a < 256; ++a) {
    penShades[a] = qPremultiply(qRgba(qRed(penRgb), qGreen(penRgb), qBlue(penRgb), a));
    fillShades[a] = qPremultiply(qRgba(qRed(fillRgb), qGreen(fillRgb), qBlue(fillRgb), a));
  }
  const size_t width = size_t(area.width());
  std::vector<float> penRow(width), fillRow(width), markRow(width);
  // A band of rows at a time, so that the sums' memory stays small whatever the frame; each
  // band takes the edges that reach it.
  constexpr int kBandRows = 128;
  const int bands = (area.height() + kBandRows - 1) / kBandRows;
  const auto edgesByBand = [&](const Ink &part) {
    std::vector<std::vector<QLineF>> byBand(static_cast<size_t>(bands));
    for (const QPolygonF &polygon : part.polygons)
      for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QLineF edge(polygon[i], polygon[(i + 1) % polygon.size()]);
        const double top = std::min(edge.y1(), edge.y2()), bottom = std::max(edge.y1(), edge.y2());
        if (!(bottom > area.top() && top < area.bottom() + 1)) continue;
        const int first = std::max(0, int(std::floor((top - area.top()) / kBandRows)));
        const int last = std::min(bands - 1, int(std::floor((bottom - area.top()) / kBandRows)));
        for (int b = first; b <= last; ++b) byBand[size_t(b)].push_back(edge);
      }
    return byBand;
  };
  const std::vector<std::vector<QLineF>> strokeEdges = edgesByBand(stroke),
                                         fillEdges = edgesByBand(fill);
  for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
    const QRect band(area.left(), top, area.width(), std::min(kBandRows, area.bottom() + 1 - top));
    const size_t index = size_t((top - area.top()) / kBandRows);
    const auto cells = [&band](const Ink &part, std::vector<float> storage = {}) {
      CoverageAccumulator acc(part.area.intersected(band), std::move(storage));
      if (!acc.Area().isEmpty()) acc.Add(part.polygons);
      return acc;
    };
    const auto bandCells = [&band](const Ink &part, const std::vector<QLineF> &edges,
                                   std::vector<float> storage) {
      CoverageAccumulator acc(part.area.intersected(band), std::move(storage));
      if (!acc.Area().isEmpty()) acc.Add(edges);
      return acc;
    };
    CoverageAccumulator penCells = bandCells(stroke, strokeEdges[index], std::move(scratch.Pen));
    CoverageAccumulator fillCells = bandCells(fill, fillEdges[index], std::move(scratch.Fill));
    std::vector<CoverageAccumulator> markCells;
    for (const Ink &mark : marks) markCells.push_back(cells(mark));
    // The coverage of row y of one part into out, which starts at the area's left.
    const auto sum = [&area](const CoverageAccumulator &acc, int y, float *out) {
      const QRect &a = acc.Area();
      std::fill_n(out, area.width(), 0.0f);
      if (y >= a.top() && y <= a.bottom()) acc.SumRow(y, out + (a.left() - area.left()));
    };

    for (int y = band.top(); y <= band.bottom(); ++y) {
      sum(penCells, y, penRow.data());
      for (const CoverageAccumulator &mark : markCells) {
        sum(mark, y, markRow.data());
        for (size_t x = 0; x < width; ++x)
          penRow[x] = penRow[x] + markRow[x] - penRow[x] * markRow[x];
      }
      auto *row = reinterpret_cast<QRgb *>(pixels.scanLine(y - area.top()));
      if (fill.polygons.isEmpty()) {
        for (size_t x = 0; x < width; ++x) row[x] = penShades[int(alpha * penRow[x] + 0.5f)];
        continue;
      }
      sum(fillCells, y, fillRow.data());
      for (size_t x = 0; x < width; ++x) {
        const int p = int(alpha * penRow[x] + 0.5f);
        const int f = int(alpha * fillRow[x] * float(255 - p) / 255 + 0.5f);
        row[x] = penShades[p] + fillShades[f]; // no channel overflows: p + f <= 255
      }
    }
    scratch.Pen = std::move(penCells).TakeStorage();
    scratch.Fill = std::move(fillCells).TakeStorage();
  }
  r.Pixels = std::move(pixels);
  r.At = area.topLeft();
}

} // namespace

void TShapeLayer::Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) {
  ChangedArea = QRect();
  if (frame.isNull()) return;
  if (!EvaluateKeys(timeUs)) return;
  DrawTime = timeUs;
  ShapeLayerSettings &s = Settings;
  if (s.Opacity == 0) return;

  const bool line = ShapeType == 0 || ShapeType == 1;
  if (line && !s.Points.empty()) {
    // Without keys the turn is kept in the points; keys hold unturned points.
    const int64_t turn = DrawnAngle(Keys.empty() ? s.Rotation - s.AppliedRotation : s.Rotation);
    if (turn != 0) TurnPoints(s.Points, s.Points.front(), static_cast<double>(turn));
    if (Keys.empty()) s.AppliedRotation = s.Rotation;
  }

  ShapeLook look{ShapeType,   s.Points,    line ? 0 : DrawnAngle(s.Rotation),
                 s.Opacity,   s.LineWidth, s.ArrowSize,
                 s.LineColor, s.FillColor, s.Arrow,
                 s.Closed,    s.Filled,    frame.size()};
  RasterisedShape &drawn = renderer.Shape(*this);
  if (!drawn.Made || !(drawn.Look == look)) {
    Rasterise(drawn, look, renderer.ShapeBuffers());
    drawn.Look = std::move(look);
    drawn.Made = true;
    renderer.CountRasterisedShape();
  }

  QPainter painter(&frame);
  QRectF touched;
  if (!drawn.Pixels.isNull()) {
    painter.drawImage(drawn.At, drawn.Pixels);
    touched = QRectF(QRect(drawn.At, drawn.Pixels.size()));
  }

  painter.setRenderHint(QPainter::Antialiasing);
  const int fw = frame.width(), fh = frame.height();
  const int marking = RoundHalfEvenInt(fw / 320.0) + 7;
  if (Creating) {
    const QPolygonF edge{{QPointF(0, 0), QPointF(fw - 2, 0), QPointF(fw - 2, fh - 2),
                          QPointF(0, fh - 2), QPointF(0, 0)}};
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, marking, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolygon(edge);
    QPen red(Qt::red, marking, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    red.setDashPattern({4, 3}); // four red steps, three black
    painter.setPen(red);
    painter.drawPolygon(edge);
    touched = QRectF(frame.rect());
  }
  if (ShowHandles && s.Rotation == 0 && mode == DrawMode::Editor) {
    const int h = marking;
    for (size_t i = 0; i < s.Points.size(); ++i) {
      const QPointF c = ToPoint(s.Points[i]);
      const QRectF square(c.x() - h, c.y() - h, 2.0 * h, 2.0 * h);
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(static_cast<int>(i) == ActivePoint ? Qt::red : Qt::white);
      painter.drawRect(square);
      touched = touched.united(square.adjusted(-1, -1, 1, 1));
    }
  }
  painter.end();
  ChangedArea = touched.toAlignedRect().intersected(frame.rect());
}

} // namespace orv
