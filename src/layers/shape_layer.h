#pragma once

#include <QPointF>
#include <QPolygonF>
#include <vector>

#include "layers/layer.h"

// The geometry of shape layers: the outlines that are drawn and hit-tested.

namespace orv {

// Points of the 16.16 grid as reals.
QPolygonF ToPolygon(const std::vector<TFixedPoint> &points);

// The smooth curve through points: a chain of quadratic pieces (control Pi, ending midway to
// Pi+1, the last at the last point), each flattened by halving until it is flat to a pixel.
// P0 and then the end of every flat piece; empty for fewer than three points.
QPolygonF SmoothCurve(const QPolygonF &points);

// The ellipse inscribed in the box of corners a and b, as four flattened cubic quarter arcs;
// closed (the last point repeats the first).
QPolygonF EllipsePolygon(QPointF a, QPointF b);

// The outline a shape of type shapeType draws with settings (points already turned for
// polylines and curves), in frame pixels: the polyline, the curve, the closed rectangle or
// the ellipse, the last two turned by Rotation about their centre. Empty when there are too
// few points.
QPolygonF ShapeOutline(int shapeType, const ShapeLayerSettings &settings);

// True when p lies within 5 pixels of the layer's outline: a segment is hit when p is
// strictly inside its box widened by 5 and its distance to the segment's line is at most 5.
// A polyline's closing segment does not count; segments of zero length never hit.
bool HitShape(const TShapeLayer &layer, QPointF p);

// The smallest x and the smallest y over points 0..n.
QPointF SmallestXY(const std::vector<TFixedPoint> &points, int n);

// True when p lies strictly between x1 and x2 and between y1 and y2 (either order), each
// range widened by 1e-9.
bool InBox(QPointF p, double x1, double x2, double y1, double y2);

} // namespace orv
