#include "layers/shape_layer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

#include "layers/layer_renderer.h"

namespace orv {
namespace {

TFixedPoint Px(double x, double y) {
  return {static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536)};
}

// A layer owned by the test, released through Dispose.
struct Shape {
  explicit Shape(int type, std::vector<TFixedPoint> points) : layer(new TShapeLayer(type)) {
    ShapeLayerSettings &s = layer->Settings;
    s.Points = std::move(points);
    s.Opacity = 255;
    s.LineWidth = 3;
    s.LineColor = 0x0000FF; // red, as stored colours are blue-green-red
    s.FillColor = 0x00FF00; // green
  }
  ~Shape() { layer->Dispose(); }
  TShapeLayer *operator->() const { return layer; }
  TShapeLayer *layer;
};

QImage Frame(int w = 320, int h = 240) {
  QImage frame(w, h, QImage::Format_ARGB32);
  frame.fill(qRgb(0, 0, 0));
  return frame;
}

bool Reddish(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80;
}

TEST(ShapeLayer, TurnedRectangleIsDrawnAndHitWhereItIsTurnedTo) {
  Shape rect(2, {Px(100, 100), Px(200, 150)});
  rect->Settings.Rotation = 90; // about (150, 125): the turned box spans x 125..175, y 75..175
  QImage frame = Frame();
  LayerRenderer renderer;
  rect->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_TRUE(Reddish(frame.pixel(125, 125))) << "the turned left edge";
  EXPECT_TRUE(Reddish(frame.pixel(150, 75))) << "the turned top edge";
  EXPECT_FALSE(Reddish(frame.pixel(100, 125))) << "the unturned left edge";
  EXPECT_FALSE(Reddish(frame.pixel(150, 100))) << "the unturned top edge";
  ASSERT_TRUE(rect->ChangedArea.has_value());
  EXPECT_TRUE(rect->ChangedArea->contains(QRect(123, 73, 55, 105)));

  const struct {
    QPointF p;
    bool hit;
  } cases[] = {{{125, 125}, true},  {{129, 150}, true},  {{150, 76}, true},
               {{100, 125}, false}, {{150, 100}, false}, {{150, 125}, false}};
  for (const auto &c : cases)
    EXPECT_EQ(HitShape(*rect.layer, c.p), c.hit) << c.p.x() << "," << c.p.y();
}

TEST(ShapeLayer, PolylineRotationFoldsIntoItsPointsAndKeysHoldThemUnturned) {
  Shape line(0, {Px(100, 100), Px(200, 100)});
  QImage frame = Frame();
  LayerRenderer renderer;
  for (const int rotation : {0, 30, 45}) {
    line->Settings.Rotation = rotation;
    line->Draw(frame, DrawMode::Final, 0, renderer);
  }
  EXPECT_EQ(line->Settings.AppliedRotation, 45);
  const TFixedPoint end = line->Settings.Points[1];
  // Counterclockwise on screen: up and to the right.
  EXPECT_NEAR(end.X / 65536.0, 100 + 100 * std::cos(M_PI / 4), 1e-3);
  EXPECT_NEAR(end.Y / 65536.0, 100 - 100 * std::sin(M_PI / 4), 1e-3);
  EXPECT_EQ(line->Settings.Points[0], Px(100, 100));

  line->AddKey();
  ASSERT_NE(line->LastKey, nullptr);
  const TFixedPoint keyed = line->LastKey->Points[1];
  EXPECT_NEAR(keyed.X / 65536.0, 200, 1e-3);
  EXPECT_NEAR(keyed.Y / 65536.0, 100, 1e-3);
}

TEST(ShapeLayer, KeyedRectangleKeepsItsCornersUnturned) {
  // Rectangles turn about their centre at every draw, so their keys keep the corners as
  // drawn unturned: a keyed, turned rectangle stays where it was shown.
  Shape rect(2, {Px(100, 100), Px(200, 150)});
  rect->Settings.Rotation = 90;
  rect->AddKey();
  EXPECT_EQ(rect->LastKey->Points, rect->Settings.Points);
  QImage frame = Frame();
  LayerRenderer renderer;
  rect->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_TRUE(Reddish(frame.pixel(125, 125)));
}

TEST(ShapeLayer, HitTestUsesAnOpenBoxWidenedByFivePixels) {
  Shape line(0, {Px(100, 100), Px(200, 100), Px(200, 100), Px(200, 200)});
  const struct {
    QPointF p;
    bool hit;
  } cases[] = {
      {{150, 96}, true},   // 4 above the middle
      {{150, 95}, false},  // 5 above: on the open edge of the widened box
      {{150, 104}, true},  // 4 below
      {{96, 100}, true},   // beyond the end, inside the widened box
      {{95, 100}, false},  // on the box's open edge
      {{204, 150}, true},  // the third (vertical) segment; the second has zero length
      {{150, 150}, false}, // inside the corner, far from both lines
  };
  for (const auto &c : cases)
    EXPECT_EQ(HitShape(*line.layer, c.p), c.hit) << c.p.x() << "," << c.p.y();

  // A closed polyline has no closing segment for the hit test.
  Shape triangle(0, {Px(100, 100), Px(200, 100), Px(150, 200)});
  triangle->Settings.Closed = true;
  EXPECT_FALSE(HitShape(*triangle.layer, QPointF(125, 150)));
  EXPECT_TRUE(HitShape(*triangle.layer, QPointF(175, 150)));
}

TEST(ShapeLayer, ThreePointsMakeOneQuadraticPiece) {
  const QPolygonF curve = SmoothCurve(QPolygonF{{QPointF(0, 0), QPointF(100, 200), {200, 0}}});
  ASSERT_GE(curve.size(), 3);
  EXPECT_EQ(curve.front(), QPointF(0, 0));
  EXPECT_EQ(curve.back(), QPointF(200, 0));
  // Every point lies on B(t) = (1-t)^2 P0 + 2t(1-t) P1 + t^2 P2, here x = 200t, y = 400t(1-t).
  for (const QPointF &p : curve) {
    const double t = p.x() / 200;
    EXPECT_NEAR(p.y(), 400 * t * (1 - t), 1e-9);
  }
  EXPECT_NEAR(curve[curve.size() / 2].y(), 100, 2); // the apex is halfway to the control
  EXPECT_TRUE(SmoothCurve(QPolygonF{{QPointF(0, 0), QPointF(1, 1)}}).isEmpty());

  // Four points: two pieces, the first ending midway between P1 and P2.
  const QPolygonF two =
      SmoothCurve(QPolygonF{{QPointF(0, 0), QPointF(100, 100), {200, 100}, {300, 0}}});
  EXPECT_TRUE(two.contains(QPointF(150, 100)));
  EXPECT_EQ(two.back(), QPointF(300, 0));
}

TEST(ShapeLayer, EllipsePolygonIsClosedAndInscribed) {
  const QPolygonF ellipse = EllipsePolygon(QPointF(100, 50), QPointF(300, 150));
  ASSERT_GE(ellipse.size(), 9);
  EXPECT_EQ(ellipse.front(), ellipse.back());
  for (const QPointF &p : ellipse) {
    const double u = (p.x() - 200) / 100, v = (p.y() - 100) / 50;
    EXPECT_NEAR(u * u + v * v, 1.0, 0.01);
  }
  EXPECT_TRUE(ellipse.contains(QPointF(300, 100)));
  EXPECT_TRUE(ellipse.contains(QPointF(200, 50)));
}

TEST(ShapeLayer, HandlesOnlyInTheEditorAndTheMarkingOnlyWhileCreating) {
  LayerRenderer renderer;
  const struct {
    DrawMode mode;
    bool handles, creating;
    bool handleShown, markingShown;
  } cases[] = {
      {DrawMode::Editor, true, false, true, false},   {DrawMode::Final, true, false, false, false},
      {DrawMode::Editor, false, false, false, false}, {DrawMode::Editor, false, true, false, true},
      {DrawMode::Final, false, true, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << c.handles << c.creating);
    Shape line(0, {Px(100, 100), Px(200, 100)});
    line->ShowHandles = c.handles;
    line->Creating = c.creating;
    line->ActivePoint = 1;
    QImage frame = Frame();
    line->Draw(frame, c.mode, 0, renderer);
    // Handles reach 8 pixels from their point at 320 wide: white at P0, red at the active P1.
    EXPECT_EQ(frame.pixel(95, 95) == qRgb(255, 255, 255), c.handleShown);
    EXPECT_EQ(frame.pixel(205, 95) == qRgb(255, 0, 0), c.handleShown);
    // The marking runs along the frame's left edge, red and black.
    int red = 0;
    for (int y = 0; y < frame.height(); ++y) red += frame.pixel(2, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red > 50, c.markingShown) << red;
  }
  Shape turned(0, {Px(100, 100), Px(200, 100)});
  turned->ShowHandles = true;
  turned->Settings.Rotation = 10;
  QImage frame = Frame();
  turned->Draw(frame, DrawMode::Editor, 0, renderer);
  EXPECT_NE(frame.pixel(95, 95), qRgb(255, 255, 255)) << "no handles on a turned shape";
}

TEST(ShapeLayer, FillArrowAndOpacity) {
  LayerRenderer renderer;
  Shape box(2, {Px(50, 50), Px(150, 150)});
  box->Settings.Filled = true;
  QImage frame = Frame();
  box->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_EQ(frame.pixel(100, 100), qRgb(0, 255, 0)) << "filled green inside";

  Shape open(0, {Px(50, 50), Px(150, 50), Px(150, 150)});
  open->Settings.Filled = true; // an open polyline is not filled
  frame = Frame();
  open->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_EQ(frame.pixel(120, 80), qRgb(0, 0, 0));

  Shape arrow(0, {Px(50, 100), Px(250, 100)});
  arrow->Settings.Arrow = true;
  arrow->Settings.ArrowSize = 20;
  frame = Frame();
  arrow->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_TRUE(Reddish(frame.pixel(240, 104))) << "the head is wider than the line";
  EXPECT_FALSE(Reddish(frame.pixel(150, 104)));
  EXPECT_FALSE(Reddish(frame.pixel(256, 100))) << "nothing past the tip";

  Shape faint(2, {Px(50, 50), Px(150, 150)});
  faint->Settings.Opacity = 0;
  frame = Frame();
  faint->Draw(frame, DrawMode::Final, 0, renderer);
  EXPECT_EQ(frame, Frame());
  EXPECT_TRUE(faint->ChangedArea && faint->ChangedArea->isEmpty());
}

TEST(ShapeLayer, SmallHelpersForTheEditors) {
  const std::vector<TFixedPoint> points{Px(30, 5), Px(10, 40), Px(-5, 20)};
  EXPECT_EQ(SmallestXY(points, 1), QPointF(10, 5));
  EXPECT_EQ(SmallestXY(points, 2), QPointF(-5, 5));
  EXPECT_EQ(SmallestXY(points, 9), QPointF(-5, 5));
  EXPECT_TRUE(InBox(QPointF(5, 5), 10, 0, 0, 10));
  EXPECT_TRUE(InBox(QPointF(10, 5), 0, 10, 0, 10)) << "widened by 1e-9";
  EXPECT_FALSE(InBox(QPointF(10.001, 5), 0, 10, 0, 10));
  EXPECT_FALSE(InBox(QPointF(5, -1), 0, 10, 0, 10));
}

// The largest difference in any channel between two pictures of the same size.
int LargestDifference(const QImage &a, const QImage &b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  return largest;
}

TEST(ShapeLayer, PenAndFillCoverWhatThePaintersOwnStrokeCovers) {
  // Strokes that cross themselves many times, run off every edge of the frame, turn sharply
  // and close: drawn as the painter would stroke and fill the same outline, up to antialiasing.
  const auto zigzag = [](int n, auto point) {
    std::vector<TFixedPoint> points;
    for (int k = 0; k < n; ++k) {
      const QPointF p = point(k);
      points.push_back(Px(p.x(), p.y()));
    }
    return points;
  };
  const struct {
    const char *name;
    int type, width;
    bool closedAndFilled;
    std::vector<TFixedPoint> points;
  } cases[] = {
      {"across the frame", 0, 9, false,
       zigzag(24, [](int k) { return QPointF(k % 2 ? 318 : 2, (37 * k) % 238); })},
      {"off every edge, filled", 0, 14, true,
       zigzag(
           12,
           [](int k) {
             return QPointF(k % 3 == 0 ? -80 : k % 3 == 1 ? 400 : 160, k % 4 < 2 ? -50 : 280 + k);
           })},
      {"curve of sharp turns", 1, 20, false,
       zigzag(9, [](int k) { return QPointF(20 + 35 * k, k % 2 ? 30 : 210); })},
      {"dense as drawn by hand", 1, 3, false,
       zigzag(150, [](int k) { return QPointF(40 + (7 * k) % 240, 30 + (13 * k) % 180); })},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape shape(c.type, c.points);
    ShapeLayerSettings &s = shape->Settings;
    s.LineWidth = c.width;
    s.Closed = s.Filled = c.closedAndFilled;
    QImage ours = Frame();
    LayerRenderer renderer;
    shape->Draw(ours, DrawMode::Final, 0, renderer);

    QImage painted = Frame();
    QPainter painter(&painted);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(ShapeOutline(c.type, s));
    if (c.closedAndFilled) {
      path.closeSubpath();
      painter.fillPath(path, QColor(0, 255, 0));
    }
    painter.strokePath(path,
                       QPen(QColor(255, 0, 0), c.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.end();
    EXPECT_LE(LargestDifference(ours, painted), 8);
    ASSERT_TRUE(shape->ChangedArea.has_value());
    EXPECT_EQ(LargestDifference(ours.copy(*shape->ChangedArea), painted.copy(*shape->ChangedArea)),
              LargestDifference(ours, painted))
        << "nothing changed outside the area told";
  }
}

TEST(ShapeLayer, AShapeThatStandsStillIsDrawnOnceAndBlendedOnEveryFrame) {
  Shape box(2, {Px(40, 30), Px(200, 150)});
  box->Settings.Filled = true;
  box->Settings.Opacity = 180;
  box->Settings.Rotation = 20;
  LayerRenderer renderer;
  QImage first = Frame();
  box->Draw(first, DrawMode::Final, 0, renderer);
  for (int64_t t = 40000; t < 2000000; t += 40000) {
    QImage frame = Frame();
    box->Draw(frame, DrawMode::Final, t, renderer);
    ASSERT_EQ(frame, first) << t;
  }
  EXPECT_EQ(renderer.ShapesRasterised(), 1u);

  // Whatever changes its look draws it anew, as a renderer that never saw it would; what does
  // not, does not.
  const struct {
    const char *change;
    std::function<void(TShapeLayer &, QImage &)> apply;
    bool redrawn;
  } changes[] = {
      {"a point", [](TShapeLayer &l, QImage &) { l.Settings.Points[1].X += 65536; }, true},
      {"the width", [](TShapeLayer &l, QImage &) { l.Settings.LineWidth = 8; }, true},
      {"the pen colour", [](TShapeLayer &l, QImage &) { l.Settings.LineColor = 0xFF0000; }, true},
      {"the fill colour", [](TShapeLayer &l, QImage &) { l.Settings.FillColor = 0x00FFFF; }, true},
      {"the opacity", [](TShapeLayer &l, QImage &) { l.Settings.Opacity = 90; }, true},
      {"the turn", [](TShapeLayer &l, QImage &) { l.Settings.Rotation = 21; }, true},
      {"a whole turn more", [](TShapeLayer &l, QImage &) { l.Settings.Rotation += 360; }, false},
      {"the fill", [](TShapeLayer &l, QImage &) { l.Settings.Filled = false; }, true},
      {"the place in the editors", [](TShapeLayer &l, QImage &) { l.Settings.PosX = 70; }, false},
      {"the frame size", [](TShapeLayer &, QImage &f) { f = Frame(160, 120); }, true},
  };
  uint64_t made = renderer.ShapesRasterised();
  for (const auto &c : changes) {
    SCOPED_TRACE(c.change);
    QImage frame = Frame();
    c.apply(*box.layer, frame);
    QImage fresh = frame.copy();
    box->Draw(frame, DrawMode::Final, 0, renderer);
    made += c.redrawn;
    EXPECT_EQ(renderer.ShapesRasterised(), made);
    LayerRenderer unseen;
    box->Draw(fresh, DrawMode::Final, 0, unseen);
    EXPECT_EQ(frame, fresh);
  }

  // A shape its keys move is drawn anew for each frame it moves in, and held where it rests.
  Shape moving(0, {Px(20, 20), Px(120, 60)});
  moving->Settings.KeyTime = 0;
  moving->AddKey();
  moving->Settings.KeyTime = 1000000;
  moving->Settings.Points = {Px(120, 20), Px(220, 60)};
  moving->AddKey();
  LayerRenderer keyed;
  for (int64_t t = 0; t <= 2000000; t += 100000) {
    QImage frame = Frame();
    moving->Draw(frame, DrawMode::Final, t, keyed);
  }
  EXPECT_EQ(keyed.ShapesRasterised(), 11u) << "ten steps of a second and the rest";
}

} // namespace
} // namespace orv
