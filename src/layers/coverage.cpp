#include "layers/coverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv {

namespace {

// floor and ceil of values known to be 0 or more, without a call into the maths library.
int Floor(double v) {
  return int(v);
}
int Ceil(double v) {
  const int i = int(v);
  return i + (v > i);
}

} // namespace

QRect PixelsReached(const QList<QPolygonF> &polygons, const QRect &area) {
  QRectF box;
  for (const QPolygonF &polygon : polygons) box |= polygon.boundingRect();
  if (box.isNull() || !std::isfinite(box.width()) || !std::isfinite(box.height())) return {};
  // Kept to what int holds before meeting the area.
  const auto whole = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
  const QRect pixels(QPoint(whole(std::floor(box.left())) - 1, whole(std::floor(box.top())) - 1),
                     QPoint(whole(std::ceil(box.right())) + 1, whole(std::ceil(box.bottom())) + 1));
  return pixels.intersected(area);
}

// Each row has two spare cells on the right, where edges at the right border leave what no
// pixel of the row needs.
CoverageAccumulator::CoverageAccumulator(const QRect &area, std::vector<float> storage)
    : area_(area), w_(std::max(area.width(), 0)), h_(std::max(area.height(), 0)),
      stride_(size_t(w_) + 2), acc_(std::move(storage)) {
  acc_.assign(stride_ * size_t(h_), 0.0f);
}

void CoverageAccumulator::Add(const QList<QPolygonF> &polygons) {
  const QPointF origin = area_.topLeft();
  for (const QPolygonF &polygon : polygons)
    for (qsizetype i = 0; i < polygon.size(); ++i)
      Edge(polygon[i] - origin, polygon[(i + 1) % polygon.size()] - origin);
}

void CoverageAccumulator::Add(const std::vector<QLineF> &edges) {
  const QPointF origin = area_.topLeft();
  for (const QLineF &edge : edges) Edge(edge.p1() - origin, edge.p2() - origin);
}

void CoverageAccumulator::SumRow(int y, float *out) const {
  const float *in = acc_.data() + size_t(y - area_.top()) * stride_;
  float sum = 0;
  for (int x = 0; x < w_; ++x) {
    sum += in[x];
    out[x] = std::min(1.0f, std::fabs(sum));
  }
}

void CoverageAccumulator::Edge(QPointF a, QPointF b) {
  double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      y0 == y1)
    return;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  if (y1 <= 0 || y0 >= h_) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  const double ya = std::max(y0, 0.0), yb = std::min(y1, double(h_));
  const int first = Floor(ya), last = std::min(Ceil(yb) - 1, h_ - 1);
  double x = x0 + (ya - y0) * dxdy;
  for (int row = first; row <= last; ++row) {
    const double bottom = std::min(yb, row + 1.0);
    const double dy = bottom - std::max(ya, double(row));
    const double next = x0 + (bottom - y0) * dxdy;
    if (dy > 0) Piece(row, x, next, dy * dir);
    x = next;
  }
}

// The part of an edge within one row, from xTop at its top to xBottom at its bottom; d is its
// height in the row, signed by its direction. What lies left of the area covers the whole row
// from the left border; what lies right of it covers nothing here.
void CoverageAccumulator::Piece(int row, double xTop, double xBottom, double d) {
  const double lo = std::min(xTop, xBottom), hi = std::max(xTop, xBottom);
  if (hi <= 0) {
    Cells(row, 0, 0, d);
    return;
  }
  if (lo >= w_) return;
  if (lo >= 0 && hi <= w_) {
    Cells(row, lo, hi, d);
    return;
  }
  const double span = hi - lo; // > 0 here
  const double left = lo < 0 ? -lo / span : 0, right = hi > w_ ? (hi - w_) / span : 0;
  if (left > 0) Cells(row, 0, 0, d * left);
  Cells(row, std::max(lo, 0.0), std::min(hi, double(w_)), d * (1 - left - right));
}

// A straight piece from x0 to x1 (0 <= x0 <= x1 <= width) across height d of the row: the
// area to its right in each cell it crosses, the rest in the cell after.
void CoverageAccumulator::Cells(int row, double x0, double x1, double d) {
  float *line = acc_.data() + size_t(row) * stride_;
  const int x0i = Floor(x0), x1i = Ceil(x1);
  const double x0floor = x0i, x1ceil = x1i;
  if (x1i <= x0i + 1) {
    const double mid = 0.5 * (x0 + x1) - x0floor;
    line[x0i] += float(d - d * mid);
    line[x0i + 1] += float(d * mid);
    return;
  }
  const double s = 1 / (x1 - x0);
  const double x0f = x0 - x0floor;
  const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
  const double x1f = x1 - x1ceil + 1;
  const double am = 0.5 * s * x1f * x1f;
  line[x0i] += float(d * a0);
  if (x1i == x0i + 2) {
    line[x0i + 1] += float(d * (1 - a0 - am));
  } else {
    const double a1 = s * (1.5 - x0f);
    line[x0i + 1] += float(d * (a1 - a0));
    for (int xi = x0i + 2; xi < x1i - 1; ++xi) line[xi] += float(d * s);
    const double a2 = a1 + (x1i - x0i - 3) * s;
    line[x1i - 1] += float(d * (1 - a2 - am));
  }
  line[x1i] += float(d * am);
}

} // namespace orv
