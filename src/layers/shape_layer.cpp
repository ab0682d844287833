#include "layers/shape_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/rounding.h"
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

void FlattenQuadratic(QPointF p0, QPointF p1, QPointF p2, QPolygonF &out, int depth = 0) {
  const double bend =
      std::fabs(p0.x() + p2.x() - 2 * p1.x()) + std::fabs(p0.y() + p2.y() - 2 * p1.y());
  if (bend < 1.0 || depth >= 16) {
    out << p2;
    return;
  }
  const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, m = (a + b) / 2;
  FlattenQuadratic(p0, a, m, out, depth + 1);
  FlattenQuadratic(m, b, p2, out, depth + 1);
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

QPolygonF RectangleOutline(QPointF a, QPointF b) {
  return QPolygonF{{a, {b.x(), a.y()}, b, {a.x(), b.y()}, a}};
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

QColor Argb(int32_t color, int opacity) {
  return QColor::fromRgba(ColorToArgb(color, opacity & 0xFF));
}

} // namespace

QPolygonF ToPolygon(const std::vector<TFixedPoint> &points) {
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const TFixedPoint &p : points) polygon << ToPoint(p);
  return polygon;
}

QPolygonF SmoothCurve(const QPolygonF &points) {
  const qsizetype n = points.size();
  if (n < 3) return {};
  QPolygonF out{points[0]};
  QPointF start = points[0];
  for (qsizetype i = 1; i <= n - 2; ++i) {
    const QPointF end = i == n - 2 ? points[n - 1] : (points[i] + points[i + 1]) / 2;
    FlattenQuadratic(start, points[i], end, out);
    start = end;
  }
  return out;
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

QPolygonF ShapeOutline(int shapeType, const TMySign_LAYER &s) {
  const QPolygonF points = ToPolygon(s.Points);
  switch (shapeType) {
  case 0:
    return points;
  case 1:
    return SmoothCurve(points);
  case 2:
  case 3: {
    if (points.size() < 2) return {};
    const QPointF centre = (points[0] + points[1]) / 2;
    const QPolygonF outline = shapeType == 2 ? RectangleOutline(points[0], points[1])
                                             : EllipsePolygon(points[0], points[1]);
    return Turned(outline, centre, static_cast<double>(DrawnAngle(s.Rotation)));
  }
  default:
    return {};
  }
}

bool HitShape(const TSignLayer &layer, QPointF p) {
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

void TSignLayer::Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &) {
  ChangedArea = QRect();
  if (frame.isNull()) return;
  if (!EvaluateKeys(timeUs)) return;
  DrawTime = timeUs;
  TMySign_LAYER &s = Settings;
  if (s.Opacity == 0) return;

  const bool line = ShapeType == 0 || ShapeType == 1;
  if (line && !s.Points.empty()) {
    // Without keys the turn is kept in the points; keys hold unturned points.
    const int64_t turn = DrawnAngle(Keys.empty() ? s.Rotation - s.AppliedRotation : s.Rotation);
    if (turn != 0) TurnPoints(s.Points, s.Points.front(), static_cast<double>(turn));
    if (Keys.empty()) s.AppliedRotation = s.Rotation;
  }

  const QColor pen = Argb(s.LineColor, s.Opacity), fill = Argb(s.FillColor, s.Opacity);
  QPolygonF outline = ShapeOutline(ShapeType, s);
  const bool closedLine = ShapeType == 0 && s.Closed;
  const bool filled = s.Filled && (closedLine || ShapeType == 2 || ShapeType == 3);
  QPolygonF head;
  if (line && s.Arrow && !closedLine) {
    head = ArrowHead(outline, s.ArrowSize);
    // The line stops at the head's base, so a wide pen does not show past the tip.
    if (!head.isEmpty()) outline.back() = head[2];
  }

  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF touched;
  const double margin = std::max<double>(s.LineWidth, 1) + 2;
  if (outline.size() >= 2) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(outline);
    if (closedLine) path.closeSubpath();
    if (filled) {
      painter.setPen(QPen(pen, 1));
      painter.setBrush(fill);
      painter.drawPath(path);
      painter.setBrush(Qt::NoBrush);
    }
    if (s.LineWidth > 0) {
      const bool closed = closedLine || ShapeType == 2 || ShapeType == 3;
      painter.setPen(QPen(pen, s.LineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      painter.setBrush(Qt::NoBrush);
      if (closed)
        painter.drawPath(path);
      else
        painter.drawPolyline(outline);
    }
    touched = path.boundingRect().adjusted(-margin, -margin, margin, margin);
  }
  if (!head.isEmpty()) {
    painter.setPen(QPen(pen, 1));
    painter.setBrush(pen);
    painter.drawPolygon(head);
    touched = touched.united(head.boundingRect().adjusted(-2, -2, 2, 2));
  }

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
