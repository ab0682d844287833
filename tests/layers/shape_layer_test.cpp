#include "layers/shape_layer.h"

#include <QImage>
#include <gtest/gtest.h>

#include "layers/layer_renderer.h"

namespace orv {
namespace {

TFixedPoint Px(double x, double y) {
  return {static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536)};
}

// A layer owned by the test, released through Dispose.
struct Shape {
  explicit Shape(int type, std::vector<TFixedPoint> points) : layer(new TSignLayer(type)) {
    TMySign_LAYER &s = layer->Settings;
    s.Points = std::move(points);
    s.Opacity = 255;
    s.LineWidth = 3;
    s.LineColor = 0x0000FF; // red, as stored colours are blue-green-red
    s.FillColor = 0x00FF00; // green
  }
  ~Shape() { layer->Dispose(); }
  TSignLayer *operator->() const { return layer; }
  TSignLayer *layer;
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

} // namespace
} // namespace orv
