/*
 * Gives the text and shape layers their operations other than drawing: disposal that empties the
 * layer's data and keys before it deletes itself, shape keys whose polyline and curve points are
 * stored turned back, the shape's box in whole pixels and its list label, and the fixed-point
 * turning those keys use.
 */
#include "layers/layer.h"

#include <cmath>

#include "core/rounding.h"
#include "layers/turn.h"

namespace orv {

// ---- text ----

TTextLayer::TTextLayer(const QStringList &lines) : TKeyedLayer(KindText), Lines(lines) {}

void TTextLayer::Dispose() {
  Lines.clear();
  ReleaseKeys();
  delete this;
}

// ---- shape ----

TShapeLayer::TShapeLayer(int32_t shapeType) : TKeyedLayer(KindShape), ShapeType(shapeType) {
  Settings.Points.push_back(TFixedPoint{0, 0});
  Settings.LineColor = -1;
}

TShapeLayer::TShapeLayer(const TShapeLayer &other)
    : TKeyedLayer(other, KindShape), ShapeType(other.ShapeType), Creating(other.Creating),
      ShowHandles(other.ShowHandles), ActivePoint(other.ActivePoint) {}

void TShapeLayer::AddKey() {
  TKeyedLayer::AddKey(); // the vector copies the points element by element
  // Only polylines (0) and curves (1) have their copied points turned back; rectangles and
  // ellipses keep them as drawn.
  const bool pointsCarryRotation = ShapeType == 0 || ShapeType == 1;
  const int64_t turned = DrawnAngle(LastKey->Rotation); // as drawing turns them
  // The pivot is the first point, so it stays put while the others turn by minus the drawn angle.
  if (pointsCarryRotation && turned != 0 && !LastKey->Points.empty())
    TurnPoints(LastKey->Points, LastKey->Points.front(), -static_cast<double>(turned));
}

void TShapeLayer::Dispose() {
  ReleaseKeys();
  delete this;
}

TRect32 TShapeLayer::Bounds() const {
  const std::vector<TFixedPoint> &points = Settings.Points;
  if (points.empty()) return {};
  // The shift drops the 16 fraction bits and floors, also for negative values: -32768 (-0.5) gives
  // -1, and 10.9 gives 10 on either side of the box.
  TRect32 box{points[0].X >> 16, points[0].Y >> 16, points[0].X >> 16, points[0].Y >> 16};
  for (const TFixedPoint &p : points) {
    box.Left = std::min(box.Left, p.X >> 16);
    box.Top = std::min(box.Top, p.Y >> 16);
    box.Right = std::max(box.Right, p.X >> 16);
    box.Bottom = std::max(box.Bottom, p.Y >> 16);
  }
  return box;
}

QString TShapeLayer::ListLabel() const {
  static const char *const kNames[] = {"Line segment", "Curve", "Rectangle", "Circle"};
  return ShapeType >= 0 && ShapeType <= 3 ? QString::fromLatin1(kNames[ShapeType]) : QString();
}

void TurnPoints(std::vector<TFixedPoint> &points, TFixedPoint pivot, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  for (TFixedPoint &p : points) {
    const double dx = static_cast<double>(p.X) - pivot.X;
    const double dy = static_cast<double>(p.Y) - pivot.Y;
    // With y growing downwards, 90 degrees takes a point at dx = 65536, dy = 0 to dx = 0, dy =
    // -65536, one pixel up: counterclockwise on screen.
    p.X = static_cast<int32_t>(RoundHalfEven(pivot.X + dx * c + dy * s));
    p.Y = static_cast<int32_t>(RoundHalfEven(pivot.Y - dx * s + dy * c));
  }
}

} // namespace orv
