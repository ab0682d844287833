/*
 * Checks the layer model without drawing: each kind's start values, keys as deep copies of the
 * settings, shape keys that store their points turned back by the rotation, the key sort, an image
 * layer's file split into a picture over white plus a grey alpha mask, and deep clones. Layers are
 * made with new and released only through Dispose or through AppState, so a run under
 * LeakSanitizer reports anything a layer or its keys leave behind. Shape points are 16.16 fixed
 * point, so `10 << 16` is ten pixels.
 */
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "layers/layer.h"
#include "layers/text_engine.h"

namespace orv {
namespace {

TEST(LayerModelTest, ConstructorsSetKindAndStartValues) {
  auto *text = new TTextLayer({"Hello", "World"});
  // The kind numbers asserted here are text 0, image 1 and shape 2; SCOPED_TRACE in the clone test
  // prints them.
  EXPECT_EQ(text->Kind, 0);
  EXPECT_TRUE(text->Visible);
  EXPECT_EQ(text->DrawTime, 0);
  EXPECT_EQ(text->Lines, (QStringList{"Hello", "World"}));
  EXPECT_TRUE(text->Keys.empty());
  EXPECT_EQ(text->LastKey, nullptr);

  // A new shape holds one point at the origin, and its LineColor starts at -1.
  auto *shape = new TShapeLayer(3);
  EXPECT_EQ(shape->Kind, 2);
  EXPECT_EQ(shape->ShapeType, 3);
  ASSERT_EQ(shape->Settings.Points.size(), 1u);
  EXPECT_EQ(shape->Settings.Points[0], (TFixedPoint{0, 0}));
  EXPECT_EQ(shape->Settings.LineColor, -1);
  EXPECT_FALSE(shape->Creating);
  EXPECT_EQ(shape->ActivePoint, -1);

  QImage preview(8, 4, QImage::Format_RGB32);
  preview.fill(Qt::red);
  QImage mask(8, 4, QImage::Format_RGB32);
  mask.fill(Qt::white);
  // The preview comes in as RGB32 and is stored as BGR888, like the mask.
  auto *image = new TImageLayer(preview, QString(), mask);
  EXPECT_EQ(image->Kind, 1);
  EXPECT_EQ(image->CurrentFrame, 0);
  EXPECT_EQ(image->Picture.size(), QSize(8, 4));
  EXPECT_EQ(image->Picture.format(), QImage::Format_BGR888);
  EXPECT_EQ(image->AlphaMask.format(), QImage::Format_BGR888);
  EXPECT_EQ(image->Picture.pixel(3, 2), QColor(Qt::red).rgb());

  text->Dispose();
  shape->Dispose();
  image->Dispose();
}

TEST(LayerModelTest, KeyframesAreIndependentCopies) {
  auto *text = new TTextLayer({"A"});
  text->Settings.PosX = 12.5;
  text->Settings.FontName = "Liberation Sans";
  text->Settings.KeyTime = 1000000;
  // AddKey copies Settings into a new key, so the changes below must not reach Keys[0]; LastKey
  // follows the key just added.
  text->AddKey();
  ASSERT_EQ(text->Keys.size(), 1u);
  EXPECT_EQ(text->LastKey, text->Keys.back().get());

  text->Settings.PosX = 80;
  text->Settings.FontName = "DejaVu Sans";
  text->Settings.KeyTime = 2000000;
  text->AddKey();

  EXPECT_EQ(text->Keys[0]->PosX, 12.5);
  EXPECT_EQ(text->Keys[0]->FontName, "Liberation Sans");
  EXPECT_EQ(text->Keys[0]->KeyTime, 1000000);
  EXPECT_EQ(text->Keys[1]->PosX, 80);
  EXPECT_EQ(text->LastKey, text->Keys[1].get());
  text->Dispose();

  auto *shape = new TShapeLayer(0);
  shape->Settings.Points = {{10 << 16, 20 << 16}, {30 << 16, 20 << 16}};
  shape->AddKey();
  // Both the edit and the push_back land in Settings only; Keys[0] keeps its own two-point vector.
  shape->Settings.Points[1].X = 99 << 16;
  shape->Settings.Points.push_back({1, 1});
  ASSERT_EQ(shape->Keys[0]->Points.size(), 2u);
  EXPECT_EQ(shape->Keys[0]->Points[1].X, 30 << 16);
  shape->Dispose();
}

TEST(LayerModelTest, ShapeKeysHoldPointsTurnedBackByTheRotation) {
  struct Case {
    int shapeType;
    int64_t rotation;
    // Types 0 and 1 with a nonzero rotation are stored turned back; rotation 0, and types 2 and 3
    // at any rotation, are stored as given.
    bool turned;
  } cases[] = {{0, 45, true}, {1, 90, true}, {0, 0, false}, {2, 90, false}, {3, 30, false}};
  for (const Case &c : cases) {
    auto *shape = new TShapeLayer(c.shapeType);
    const TFixedPoint p0{100 << 16, 100 << 16}, p1{150 << 16, 100 << 16};
    shape->Settings.Points = {p0, p1};
    shape->Settings.Rotation = c.rotation;
    shape->AddKey();
    const auto &kept = shape->Keys[0]->Points;
    EXPECT_EQ(kept[0], p0) << "the first point is the pivot";
    if (!c.turned) {
      EXPECT_EQ(kept[1], p1) << c.shapeType;
    } else {
      // Turning back by -r moves a point to the right of P0 clockwise on screen: downwards.
      const double a = -c.rotation * M_PI / 180.0;
      // The second point lies 50 pixels right of the pivot, 3276800 in fixed units. At 45 degrees,
      // a is -pi/4, so X gains about 2317047 and Y gains the same, which is downwards because
      // screen y grows down.
      const double dx = 50.0 * 65536;
      EXPECT_EQ(kept[1].X, static_cast<int32_t>(std::nearbyint(p0.X + dx * std::cos(a))));
      EXPECT_EQ(kept[1].Y, static_cast<int32_t>(std::nearbyint(p0.Y - dx * std::sin(a))));
      EXPECT_GT(kept[1].Y, p0.Y);
    }
    EXPECT_EQ(shape->Settings.Points[1], p1) << "Settings keep the turned points";
    shape->Dispose();
  }
}

TEST(LayerModelTest, TurnPointsRoundsToTheFixedGrid) {
  std::vector<TFixedPoint> points{{0, 0}, {10 << 16, 0}};
  // (10, 0) turned 90 degrees about the origin goes to (0, -10): up on screen, since y grows down.
  // Turning it back by -90 must give the exact start, so the result is rounded to whole fixed
  // units.
  TurnPoints(points, points[0], 90); // counterclockwise on screen: up
  EXPECT_EQ(points[1], (TFixedPoint{0, -(10 << 16)}));
  TurnPoints(points, points[0], -90);
  EXPECT_EQ(points[1], (TFixedPoint{10 << 16, 0}));
}

TEST(LayerModelTest, KeysSortByTimeKeepingEqualTimesInOrder) {
  KeyList<ImageLayerSettings> keys;
  for (int64_t t : {300, 100, 200, 100}) {
    keys.push_back(std::make_unique<ImageLayerSettings>());
    keys.back()->KeyTime = t;
    // ScaleW records insertion order 1 to 4, which shows the sort is stable: the two keys at 100
    // come out as 2 then 4.
    keys.back()->ScaleW = static_cast<int32_t>(keys.size());
  }
  SortKeys(keys);
  std::vector<std::pair<int64_t, int32_t>> got;
  for (const auto &k : keys) got.emplace_back(k->KeyTime, k->ScaleW);
  EXPECT_EQ(got,
            (std::vector<std::pair<int64_t, int32_t>>{{100, 2}, {100, 4}, {200, 3}, {300, 1}}));
}

TEST(LayerModelTest, ImageLayerLoadsFrameZeroOverWhiteWithAlphaMask) {
  QTemporaryDir tmp;
  QImage png(4, 2, QImage::Format_ARGB32);
  png.fill(QColor(0, 0, 255, 0)); // fully transparent blue
  png.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  // Black at alpha 128 over white blends to about 127 in the picture, and the mask keeps the alpha
  // as grey 128.
  png.setPixelColor(1, 0, QColor(0, 0, 0, 128));
  const QString file = tmp.path() + "/logo.png";
  ASSERT_TRUE(png.save(file));

  auto *layer = new TImageLayer(QImage(), file, QImage());
  EXPECT_FALSE(layer->Animated);
  EXPECT_EQ(layer->FrameCount, 1);
  // Even a still picture gets a frame delay of at least 3.
  EXPECT_GE(layer->FrameDelay, 3);
  ASSERT_EQ(layer->Picture.size(), QSize(4, 2));
  EXPECT_EQ(layer->Picture.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(layer->Picture.pixelColor(3, 1), QColor(255, 255, 255)) << "transparent shows white";
  const QColor half = layer->Picture.pixelColor(1, 0);
  EXPECT_NEAR(half.red(), 127, 1);
  EXPECT_EQ(layer->AlphaMask.pixelColor(0, 0), QColor(255, 255, 255));
  EXPECT_EQ(layer->AlphaMask.pixelColor(1, 0), QColor(128, 128, 128));
  EXPECT_EQ(layer->AlphaMask.pixelColor(3, 1), QColor(0, 0, 0));
  layer->Dispose();
}

TEST(LayerModelTest, UnreadableImageKeepsTheEditorsPicture) {
  QTemporaryDir tmp;
  QFile bad(tmp.path() + "/broken.png");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  QImage preview(3, 3, QImage::Format_RGB32);
  preview.fill(Qt::green);
  // An empty name, a missing file and a file that is not a picture all keep the picture passed in,
  // and LoadFrame(0) fails for each of them.
  for (const QString &name : {QString(), tmp.path() + "/missing.png", bad.fileName()}) {
    auto *layer = new TImageLayer(preview, name, preview);
    EXPECT_EQ(layer->FileName, name);
    EXPECT_EQ(layer->Picture.pixelColor(1, 1), QColor(Qt::green)) << name.toStdString();
    EXPECT_FALSE(layer->LoadFrame(0));
    layer->Dispose();
  }
}

// Run under LeakSanitizer: anything a layer or its keys own and Dispose misses is reported.
TEST(LayerModelTest, AppStateDisposesEveryLayerAndSource) {
  auto state = std::make_unique<AppState>();
  auto *text = new TTextLayer({"x"});
  text->AddKey();
  auto *shape = new TShapeLayer(1);
  // Fifty points, copied into each of two keys, give the keys heap storage that a missed release
  // would leak.
  shape->Settings.Points.resize(50);
  shape->AddKey();
  shape->AddKey();
  state->LayerList = {text, shape};
  state->SourceList.append(new SourceRecord{});
  state->CurrentLayer = 0;
  state->CurrentSource = 0;
  // ReleaseLayers empties the list and resets CurrentLayer to -1.
  state->ReleaseLayers();
  EXPECT_TRUE(state->LayerList.isEmpty());
  EXPECT_EQ(state->CurrentLayer, -1);
  // This layer is added after the release, so only AppState's destructor on reset can free it.
  state->LayerList.append(new TTextLayer({"y"}));
  state.reset(); // the destructor releases what is left
}

// A copy owns everything: settings, keys (LastKey pointing into its own keys), content; what is
// done to the original afterwards never shows in it.
TEST(LayerModelTest, ClonesAreDeepAndIndependent) {
  auto *text = new TTextLayer({"one", "two"});
  text->Settings.PosX = 12;
  text->AddKey();
  text->Settings.KeyTime = 5;
  text->AddKey();
  text->Visible = false;
  auto *shape = new TShapeLayer(1);
  shape->Settings.Points = {{1 << 16, 2 << 16}, {3 << 16, 4 << 16}};
  shape->AddKey();
  QImage picture(4, 4, QImage::Format_BGR888);
  picture.fill(Qt::red);
  auto *image = new TImageLayer(picture, QString(), picture);
  image->AddKey();

  for (TLayer *original :
       {static_cast<TLayer *>(text), static_cast<TLayer *>(shape), static_cast<TLayer *>(image)}) {
    SCOPED_TRACE(original->Kind);
    TLayer *copy = original->Clone();
    EXPECT_EQ(copy->Kind, original->Kind);
    EXPECT_EQ(copy->Visible, original->Visible);
    ASSERT_EQ(copy->KeyCount(), original->KeyCount());
    for (int k = 0; k < copy->KeyCount(); ++k) EXPECT_EQ(copy->KeyTime(k), original->KeyTime(k));
    EXPECT_EQ(copy->ListLabel(), original->ListLabel());
    // Moving the original's first key must leave the copy's key times alone; it is then put back
    // to 0 for the checks that follow.
    original->SetKeyTime(0, 999);
    EXPECT_NE(copy->KeyTime(0), 999);
    original->SetKeyTime(0, 0);
    copy->Dispose();
  }

  auto *textCopy = static_cast<TTextLayer *>(text->Clone());
  text->Lines[0] = "changed";
  text->Settings.PosX = 80;
  EXPECT_EQ(textCopy->Lines, (QStringList{"one", "two"}));
  EXPECT_EQ(textCopy->Settings.PosX, 12);
  ASSERT_NE(textCopy->LastKey, nullptr);
  EXPECT_EQ(textCopy->LastKey, textCopy->Keys.back().get()) << "points into its own keys";

  auto *shapeCopy = static_cast<TShapeLayer *>(shape->Clone());
  shape->Settings.Points[0].X = 0;
  shape->Keys[0]->Points.clear();
  EXPECT_EQ(shapeCopy->Settings.Points[0].X, 1 << 16);
  EXPECT_EQ(shapeCopy->Keys[0]->Points.size(), 2u);
  // Bounds comes out in whole pixels: the fixed points (1, 2) and (3, 4) give {1, 2, 3, 4}.
  EXPECT_EQ(shapeCopy->Bounds(), (TRect32{1, 2, 3, 4}));

  auto *imageCopy = static_cast<TImageLayer *>(image->Clone());
  // The copy's picture stays red, so the clone holds its own pixels rather than sharing the
  // original's.
  image->Picture.fill(Qt::blue);
  EXPECT_EQ(imageCopy->Picture.pixelColor(0, 0), QColor(Qt::red));

  for (TLayer *layer : {static_cast<TLayer *>(text), static_cast<TLayer *>(shape),
                        static_cast<TLayer *>(image), static_cast<TLayer *>(textCopy),
                        static_cast<TLayer *>(shapeCopy), static_cast<TLayer *>(imageCopy)})
    layer->Dispose();
}

} // namespace
} // namespace orv
