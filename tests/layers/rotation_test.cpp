/*
 * Checks that a layer's turn repeats every 360 degrees for direct text, tiled text, image,
 * polyline and rectangle layers. Each angle is drawn next to its partner within one turn and the
 * frames are compared. Every drawing gets its own fresh layer from a factory and its own renderer,
 * so nothing carries over from one drawing to the next. A second check confirms that two text
 * lines turned by a negative angle are laid side by side.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "text_layer_support.h"

namespace orv {
namespace {

using test::BlackFrame;
using test::NewTextLayer;

// Angles that must draw alike: whole turns either way change nothing, and a negative angle is
// the same turn as that angle plus 360.
const struct {
  // same is angle brought into 0..359 by whole turns: -765 + 3 × 360 = 315, and 400 - 360 = 40.
  int64_t angle, same;
} kAngles[] = {
    {-90, 270}, {-450, 270}, {-30, 330}, {-360, 0}, {-765, 315}, {400, 40}, {720 + 90, 90},
};

// Draws a new layer from make, turned by angle, on a frame of its own.
QImage Drawn(const std::function<TLayer *(int64_t)> &make, int64_t angle) {
  // Drawn takes the layer from make and releases it through Dispose once the frame is drawn.
  TLayer *layer = make(angle);
  QImage frame = BlackFrame(320, 240);
  LayerRenderer renderer;
  layer->Draw(frame, DrawMode::Final, 0, renderer);
  layer->Dispose();
  return frame;
}

TEST(LayerRotation, AnAngleDrawsAsTheSameAngleWithinOneTurn) {
  // Each call gives a factory with tiled fixed, so direct and tiled text share the same settings
  // otherwise.
  const auto text = [](bool tiled) {
    return [tiled](int64_t angle) -> TLayer * {
      auto layer = NewTextLayer({"Turned", "twice"});
      TextLayerSettings &s = layer->Settings;
      s.FontSize = 24;
      s.PosX = 40;
      s.PosY = 45;
      s.Tiled = tiled;
      s.TileGap = 9;
      s.Rotation = angle;
      // Ownership passes to Drawn, which disposes of the layer.
      return layer.release();
    };
  };
  const auto image = [](int64_t angle) -> TLayer * {
    QImage picture(40, 20, QImage::Format_BGR888), mask(40, 20, QImage::Format_BGR888);
    picture.fill(Qt::yellow);
    mask.fill(Qt::white);
    // The blue strip on one side means a half turn or a mirror cannot draw the same picture by
    // symmetry.
    QPainter(&picture).fillRect(0, 0, 10, 20, Qt::blue); // a picture that is not symmetric
    auto *layer = new TImageLayer(picture, QString(), mask);
    layer->Settings.ScaleW = layer->Settings.ScaleH = 100;
    layer->Settings.Opacity = 255;
    layer->Settings.PosX = layer->Settings.PosY = 40;
    layer->Settings.Rotation = angle;
    return layer;
  };
  const auto shape = [](int type) {
    return [type](int64_t angle) -> TLayer * {
      auto *layer = new TShapeLayer(type);
      ShapeLayerSettings &s = layer->Settings;
      // Points are 16.16 fixed point: 100 << 16 is 100 pixels.
      s.Points = {{100 << 16, 100 << 16}, {200 << 16, 140 << 16}, {150 << 16, 190 << 16}};
      s.Opacity = 255;
      s.LineWidth = 3;
      s.LineColor = 0x00FFFF;
      s.Rotation = angle;
      return layer;
    };
  };
  const struct {
    const char *kind;
    std::function<TLayer *(int64_t)> make;
  } kinds[] = {
      {"direct text", text(false)}, {"tiled text", text(true)}, {"image", image},
      {"polyline", shape(0)},       {"rectangle", shape(2)},
  };
  for (const auto &k : kinds) {
    const QImage unturned = Drawn(k.make, 0);
    for (const auto &a : kAngles) {
      SCOPED_TRACE(testing::Message() << k.kind << " at " << a.angle << " and " << a.same);
      const QImage turned = Drawn(k.make, a.angle);
      EXPECT_EQ(turned, Drawn(k.make, a.same));
      // A turned frame may equal the unturned one only when the angle reduces to 0: {-360, 0} must
      // match it, while {400, 40} must not.
      EXPECT_EQ(turned == unturned, a.same == 0);
    }
  }
}

TEST(LayerRotation, LinesTurnedBackwardsStayApart) {
  // Two lines at -90 stand side by side, as at 270, not over each other.
  auto two = NewTextLayer({"MMMM", "MMMM"});
  // The empty second line makes this frame's ink that of the first line alone.
  auto one = NewTextLayer({"MMMM", ""});
  for (TTextLayer *layer : {two.get(), one.get()}) {
    layer->Settings.Rotation = -90;
    layer->Settings.PosX = layer->Settings.PosY = 50;
  }
  QImage bothFrame = BlackFrame(640, 480), oneFrame = BlackFrame(640, 480);
  test::DrawLayer(*two, bothFrame, DrawMode::Final, 0);
  test::DrawLayer(*one, oneFrame, DrawMode::Final, 0);
  const QRect both = test::Ink(bothFrame), first = test::Ink(oneFrame);
  // At -90 a horizontal line stands upright, so its ink is more than twice as tall as wide.
  EXPECT_GT(first.height(), 2 * first.width()) << "the glyphs stand";
  // Lines drawn over each other would leave both.width() close to first.width(); 20 pixels of
  // extra width shows the second line lies beside the first.
  EXPECT_GT(both.width(), first.width() + 20) << "the second line lies beside the first";
}

} // namespace
} // namespace orv
