#pragma once

#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QRect>
#include <utility>
#include <vector>

namespace orv {

// How much of each pixel of an area some polygons cover, 0..1, antialiased by the exact area
// under each edge. Each edge leaves signed areas in the cells it crosses and the rows are summed
// afterwards, so the work follows the length of the edges and the size of the area, not how many
// edges cross one row: a shape of many crossing strokes costs no more than its ink. Overlapping
// polygons count once where their windings agree in sign (the non-zero rule for outlines of one
// orientation, as a stroker makes them); windings of opposite sign cancel.
class CoverageAccumulator {
public:
  // Over area (whole pixels, in the polygons' coordinates; null for none). storage is a buffer
  // to reuse.
  explicit CoverageAccumulator(const QRect &area, std::vector<float> storage = {});

  const QRect &Area() const { return area_; }
  // Adds the polygons, each taken as closed.
  void Add(const QList<QPolygonF> &polygons);
  // Adds edges of such polygons.
  void Add(const std::vector<QLineF> &edges);
  // The coverage of row y of the area (y in the polygons' coordinates), Area().width() values.
  void SumRow(int y, float *out) const;
  // The buffer, for another accumulator.
  std::vector<float> TakeStorage() && { return std::move(acc_); }

private:
  void Edge(QPointF a, QPointF b);
  void Piece(int row, double xTop, double xBottom, double d);
  void Cells(int row, double x0, double x1, double d);

  QRect area_;
  int w_ = 0, h_ = 0;
  size_t stride_ = 0;
  std::vector<float> acc_;
};

// The whole pixels round the polygons, within area.
QRect PixelsReached(const QList<QPolygonF> &polygons, const QRect &area);

} // namespace orv
