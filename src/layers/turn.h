#pragma once

#include <QPointF>
#include <cmath>
#include <cstdint>

namespace orv {

// The angle a drawing turns by: any number of degrees, whole turns and negative ones
// included, brought into 0..359, so that -90 and 270 draw alike.
inline int64_t DrawnAngle(int64_t degrees) {
  return (degrees % 360 + 360) % 360;
}

// (x, y) turned counterclockwise on screen by degrees about (cx, cy), the way text lines and
// pictures find their turned corner: through the direction from the point to the centre, with
// pi as 3.1415926 and a zero component taken as 0.0001.
inline QPointF TurnAboutCentre(double x, double y, double cx, double cy, int64_t degrees) {
  constexpr double kPi = 3.1415926;
  double vx = cx - x, vy = cy - y;
  if (vx == 0) vx = 0.0001;
  if (vy == 0) vy = 0.0001;
  const double dist = std::hypot(vx, vy);
  double phi = std::atan2(vx, vy) * 180.0 / kPi;
  if (phi < 0) phi += 360;
  const double a = (static_cast<double>(degrees) + phi) * kPi / 180.0;
  return QPointF(cx - dist * std::sin(a), cy - dist * std::cos(a));
}

} // namespace orv
