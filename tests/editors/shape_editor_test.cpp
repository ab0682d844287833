/*
 * Google Test cases that drive a ShapeEditor over the 640 x 480 test clip and check how it
 * creates, picks, drags and edits shape layers in the shared AppState. The fixture builds the
 * editor from an AppState, EditorState, RecordingDialogs and decoder, and each test calls Open
 * first so that a frame is loaded. Helpers reach the display in two ways. Click and Hover send
 * real Qt mouse events at display points scaled from frame pixels. HoverAt, PressAt, DragTo and
 * ReleaseAt call the editor's mouse handlers with exact frame coordinates. Shape points are
 * compared as TFixedPoint values, with kOne units to the pixel.
 */
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

#include "editor_fixture.h"
#include "editors/shape_editor.h"
#include "layers/shape_layer.h"

namespace orv {
namespace {

using test::DragKnob;
using test::EditorClip;
using test::SendMove;

// One whole pixel in TFixedPoint units, so pixel 3 is stored as 3 * 65536 = 196608.
constexpr int32_t kOne = 65536;

// Scales both axes by kOne; (10, 50) becomes (655360, 3276800).
TFixedPoint Fixed(QPoint p) {
  return {p.x() * kOne, p.y() * kOne};
}

// Keeps the given order, so the result compares element by element with a layer's Points.
std::vector<TFixedPoint> Fixed(std::initializer_list<QPoint> points) {
  std::vector<TFixedPoint> out;
  for (QPoint p : points) out.push_back(Fixed(p));
  return out;
}

// The shape editor opened on the 640 x 480 test clip.
class ShapeEditorTest : public ::testing::Test {
protected:
  // The clip is asserted before anything is built, and its source is registered in app before the
  // editor is constructed on app. Every message the recording dialogs pass to the failure handler
  // becomes a non-fatal test failure carrying that text.
  void SetUp() override {
    ASSERT_FALSE(EditorClip().isEmpty());
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    test::AddEditorClipSource(app);
    editor = std::make_unique<ShapeEditor>(app, editorState, dialogs, decoder);
  }
  // Drops the editor while the app, state, dialogs and decoder it was given still exist.
  void TearDown() override { editor.reset(); }

  // From here on the decoder is expected to be open, and the frame width is pinned at 640 because
  // every pixel number in these tests assumes it.
  void Open() {
    editor->show();
    ASSERT_TRUE(decoder.IsOpen());
    ASSERT_EQ(app.EditorFrame.width(), 640);
  }
  TimelinePanel &Panel() { return *editor->timeline; }
  QWidget *Display() { return editor->display; }
  // The cast is unchecked, so only indexes known to hold a shape may be passed. Index 0 is the top
  // of the list, where each new shape goes.
  TShapeLayer *Shape(int i) { return static_cast<TShapeLayer *>(app.LayerList[i]); }

  // A display point that maps onto frame pixel (x, y), and where a click there lands in whole
  // frame pixels (the display shows the frame scaled down).
  QPoint DisplayPoint(double x, double y) const {
    // Takes the centre of frame pixel (x, y) through the +0.5, scales it and offsets it by the
    // target's top-left, then rounds to a whole display point. For example, at a scale of 0.75
    // pixel 100 maps to 100.5 * 0.75 = 75.375, which rounds to 75 past the offset.
    const DisplayMapping m = editor->display->Mapping();
    return (m.Target().topLeft() + QPointF(x + 0.5, y + 0.5) * m.Scale()).toPoint();
  }
  // Maps the rounded display point back with ToFrame and rounds each axis to the nearest pixel.
  // Because the display is scaled down, this can be a pixel away from (x, y). Expectations for
  // real clicks are therefore written with Landed, not with the requested point.
  QPoint Landed(double x, double y) const {
    const QPointF p = editor->display->ToFrame(QPointF(DisplayPoint(x, y)));
    return {static_cast<int>(std::nearbyint(p.x())), static_cast<int>(std::nearbyint(p.y()))};
  }
  void Click(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Display(), button, Qt::NoModifier, DisplayPoint(x, y));
  }
  void Hover(double x, double y) { SendMove(Display(), DisplayPoint(x, y), Qt::NoButton); }
  // Esc goes to the layer list widget, not to the display.
  void Escape() { QTest::keyClick(editor->layerList, Qt::Key_Escape); }

  // On exact frame points, past the display's scaling.
  void HoverAt(double x, double y) { editor->onDisplayMouseMoved(Qt::NoButton, {}, {x, y}); }
  // Like HoverAt, this bypasses the display mapping, so a press lands on exactly (x, y) and
  // expectations can use the same numbers.
  void PressAt(double x, double y) { editor->onDisplayMousePressed(Qt::LeftButton, {x, y}); }
  void DragTo(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    editor->onDisplayMouseMoved(Qt::LeftButton, m, {x, y});
  }
  void ReleaseAt() { editor->onDisplayMouseReleased(); }

  // A finished shape of type `type` through the points, selected and showing its handles.
  TShapeLayer *Finished(int type, std::initializer_list<QPoint> points) {
    // The type is chosen before the layer is added so that the new layer takes it.
    ChooseType(type);
    editor->onAddLayerClicked();
    TShapeLayer *layer = Shape(0);
    // Each point is a left press. Rectangles and ellipses end creation on their second press, and
    // a right press ends a line or curve that is still open.
    for (QPoint p : points) editor->onDisplayMousePressed(Qt::LeftButton, QPointF(p));
    if (editor->InCreationMode()) editor->onDisplayMousePressed(Qt::RightButton, {});
    // Completes the press sequence so that no drag is left pending for the next step.
    ReleaseAt();
    // Confirms the shape kept its type and every point unchanged, so callers can rely on exact
    // frame coordinates.
    EXPECT_EQ(layer->ShapeType, type);
    EXPECT_EQ(layer->Settings.Points, Fixed(points));
    return layer;
  }
  void ChooseType(int type) {
    // The array order gives the shape type numbers used across these tests: 0 line, 1 curve, 2
    // rectangle, 3 ellipse. click() is used so that the radio's click handling runs as it would
    // for a user.
    QRadioButton *const radios[4] = {editor->lineRadio, editor->curveRadio, editor->rectangleRadio,
                                     editor->ellipseRadio};
    radios[type]->click();
  }
  // A seek on the timeline strip, above the key diamonds.
  void SeekStrip(int x) {
    // The press and release fall at the same x, so the playhead moves without a drag.
    QTest::mousePress(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
    QTest::mouseRelease(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
  }

  AppState app;
  EditorState editorState;
  RecordingDialogs dialogs;
  TFFDecoder decoder;
  // Declared last, so it is destroyed before the objects it was built on.
  std::unique_ptr<ShapeEditor> editor;
};

// Pins the fixed window geometry and the start value of each control. The hidden position boxes
// still hold 10 and 50.
TEST_F(ShapeEditorTest, OpensWithTheLayoutOfTheWindowAndItsStartValues) {
  Open();
  EXPECT_EQ(editor->windowTitle(), "Shape");
  EXPECT_EQ(editor->size(), QSize(896, 585));
  EXPECT_EQ(editor->display->geometry(), QRect(1, 24, 481, 361));
  EXPECT_EQ(editor->layerList->geometry(), QRect(744, 54, 144, 351));
  EXPECT_EQ(editor->addShapeButton->geometry(), QRect(647, 409, 64, 29));
  EXPECT_TRUE(editor->lineRadio->isChecked());
  EXPECT_EQ(editor->ChosenShapeType(), 0);
  EXPECT_EQ(editor->lineArrowSizeSpin->value(), 8);
  EXPECT_EQ(editor->curveArrowSizeSpin->value(), 8);
  EXPECT_EQ(editor->lineWidthSpin->value(), 2);
  EXPECT_EQ(editor->rotationTurnsSpin->value(), 1);
  EXPECT_EQ(editor->drawColorSwatch->Color(), QColor(Qt::red));
  for (ColorSwatch *s :
       {editor->lineFillSwatch, editor->rectangleFillSwatch, editor->ellipseFillSwatch})
    EXPECT_EQ(s->Color(), QColor(Qt::yellow));
  EXPECT_EQ(editor->opacityKnob->x(), 711);
  EXPECT_EQ(editor->rotationKnob->x(), 551);
  // The position boxes are there but hidden; shapes are neither tiled nor placed by presets.
  EXPECT_TRUE(editor->posXSpin->isHidden());
  EXPECT_DOUBLE_EQ(editor->posXSpin->value(), 10);
  EXPECT_DOUBLE_EQ(editor->posYSpin->value(), 50);
  EXPECT_TRUE(editor->tileModeBox->isHidden());
  EXPECT_TRUE(editor->presetButtons[0]->isHidden());
  EXPECT_FALSE(editor->InCreationMode());
}

TEST_F(ShapeEditorTest, EachRadioEnablesOnlyItsOwnOptionsAndChangesNoLayer) {
  Open();
  TShapeLayer *line = Finished(0, {{10, 10}, {50, 50}});
  const ShapeLayerSettings before = line->Settings;
  // Each row lists the options that belong to the radio of the same index, so each one must be
  // enabled exactly when its own type is chosen.
  const std::vector<QWidget *> options[4] = {
      {editor->lineArrowCheck, editor->lineArrowSizeSpin, editor->lineCloseCheck,
       editor->lineFillCheck, editor->lineFillSwatch},
      {editor->curveArrowCheck, editor->curveArrowSizeSpin},
      {editor->rectangleFillCheck, editor->rectangleFillSwatch},
      {editor->ellipseFillCheck, editor->ellipseFillSwatch}};
  // Starts away from the line and ends on it, so each switch is a real change and the last one
  // matches the layer's own type.
  for (int type : {1, 3, 2, 0}) {
    ChooseType(type);
    EXPECT_EQ(editor->ChosenShapeType(), type);
    for (int other = 0; other < 4; ++other)
      for (QWidget *w : options[other])
        EXPECT_EQ(w->isEnabled(), other == type) << "radio " << type << ", option of " << other;
  }
  // The radios changed only the controls. The selected line keeps its type, points and arrow.
  EXPECT_EQ(line->ShapeType, 0);
  EXPECT_EQ(line->Settings.Points, before.Points);
  EXPECT_EQ(line->Settings.Arrow, before.Arrow);
}

TEST_F(ShapeEditorTest, ALinesArrowHeadAndClosingExcludeEachOther) {
  Open();
  TShapeLayer *line = Finished(0, {{10, 10}, {50, 50}});
  // Closing is set first so that the arrow box, checked next, has a closed line to undo.
  editor->lineCloseCheck->setChecked(true);
  EXPECT_TRUE(line->Settings.Closed);
  EXPECT_FALSE(editor->lineArrowSizeSpin->isEnabled());
  EXPECT_TRUE(editor->lineFillCheck->isEnabled());

  // Checking the arrow clears closing, enables the arrow size and disables both fill controls,
  // because a filled shape needs a closed line.
  editor->lineArrowCheck->setChecked(true);
  EXPECT_FALSE(editor->lineCloseCheck->isChecked());
  EXPECT_TRUE(editor->lineArrowSizeSpin->isEnabled());
  EXPECT_FALSE(editor->lineFillCheck->isEnabled());
  EXPECT_FALSE(editor->lineFillSwatch->isEnabled());
  EXPECT_TRUE(line->Settings.Arrow);
  EXPECT_FALSE(line->Settings.Closed) << "unchecking the close box reaches the layer too";

  // The reverse also holds: closing again clears the arrow on both the control and the layer.
  editor->lineCloseCheck->setChecked(true);
  EXPECT_FALSE(editor->lineArrowCheck->isChecked());
  EXPECT_FALSE(line->Settings.Arrow);
  EXPECT_TRUE(line->Settings.Closed);
}

TEST_F(ShapeEditorTest, NewShapesTakeTheChosenTypeAndTheControlsValues) {
  Open();
  // Everything is set before any layer exists, so these values reach only new shapes.
  editor->drawColorSwatch->SetColor(QColor(0x10, 0x20, 0x30));
  editor->lineWidthSpin->setValue(5);
  editor->lineArrowCheck->setChecked(true);
  editor->lineArrowSizeSpin->setValue(12);
  editor->curveArrowCheck->setChecked(true);
  editor->curveArrowSizeSpin->setValue(21);
  editor->rectangleFillCheck->setChecked(true);
  editor->rectangleFillSwatch->SetColor(QColor(0, 0, 255));
  editor->ellipseFillSwatch->SetColor(QColor(0, 255, 0));
  struct Case {
    int type;
    bool arrow, filled;
    int arrowSize;
    TColor fill;
  };
  // Each case lists what a new shape of that type should take. The line's fill 0x00FFFF is the
  // untouched yellow swatch. A curve has no fill option, so its fill stays 0. The ellipse takes
  // the swatch colour even though its fill box is unchecked. Arrow size is 0 wherever the type has
  // no arrow.
  const Case cases[] = {
      {0, true, false, 12, 0x00FFFF}, // yellow, as 0x00BBGGRR
      {1, true, false, 21, 0},
      {2, false, true, 0, 0xFF0000},
      {3, false, false, 0, 0x00FF00},
  };
  for (const Case &c : cases) {
    ChooseType(c.type);
    editor->onAddLayerClicked();
    // Each earlier layer was discarded, so index 0 is always the layer just added.
    TShapeLayer *layer = Shape(0);
    const ShapeLayerSettings &s = layer->Settings;
    EXPECT_EQ(layer->ShapeType, c.type);
    EXPECT_TRUE(layer->Creating);
    EXPECT_FALSE(layer->ShowHandles);
    // Before any click, a new shape holds a single point at the origin and sits at 50 %, 50 %.
    EXPECT_EQ(s.Points, Fixed({{0, 0}}));
    EXPECT_EQ(s.PosX, 50);
    EXPECT_EQ(s.PosY, 50);
    // TColor stores 0x00BBGGRR, so QColor(0x10, 0x20, 0x30) is written as 0x302010.
    EXPECT_EQ(s.LineColor, 0x302010);
    EXPECT_EQ(s.LineWidth, 5);
    EXPECT_EQ(s.Opacity, 255);
    EXPECT_EQ(s.Rotation, 0);
    EXPECT_EQ(s.Arrow, c.arrow) << c.type;
    EXPECT_EQ(s.ArrowSize, c.arrowSize) << c.type;
    EXPECT_EQ(s.Filled, c.filled) << c.type;
    EXPECT_EQ(s.FillColor, c.fill) << c.type;
    EXPECT_EQ(app.CurrentLayer, 0);
    EXPECT_EQ(editor->layerList->currentRow(), 0);
    EXPECT_TRUE(editor->InCreationMode());
    // While creating, the display holds the mouse grab, and it must let go once creation ends.
    EXPECT_EQ(QWidget::mouseGrabber(), Display());
    // Only the starting point exists, which is too few, so the layer is removed and the next case
    // starts from an empty list.
    editor->FinishCreation(); // no points: discarded
    EXPECT_FALSE(editor->InCreationMode());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  }
  EXPECT_TRUE(app.LayerList.isEmpty());
}

TEST_F(ShapeEditorTest, RectanglesAndEllipsesAreFinishedOnTheSecondClick) {
  Open();
  for (int type : {2, 3}) {
    ChooseType(type);
    editor->onAddLayerClicked();
    TShapeLayer *layer = Shape(0);
    // After the first corner, the shape already holds two points. The second point tracks the
    // hovered pixel until the second click fixes it.
    Click(100, 100);
    EXPECT_TRUE(editor->PlacingPoints());
    EXPECT_TRUE(layer->Creating);
    EXPECT_EQ(layer->Settings.Points.size(), 2u) << "the second corner follows the mouse";
    Hover(180, 140);
    EXPECT_EQ(layer->Settings.Points.back(), Fixed(Landed(180, 140)));
    Click(200, 150);
    EXPECT_FALSE(editor->PlacingPoints());
    EXPECT_FALSE(layer->Creating);
    EXPECT_FALSE(editor->InCreationMode());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the mouse is free again";
    EXPECT_EQ(layer->Settings.Points, Fixed({Landed(100, 100), Landed(200, 150)}));
    EXPECT_TRUE(layer->ShowHandles);
    // Unlike lines and curves, a finished rectangle or ellipse keeps the 50 %, 50 % position it
    // was created with.
    EXPECT_EQ(layer->Settings.PosX, 50);
    EXPECT_EQ(layer->Settings.PosY, 50);
  }
  // On the second pass the rectangle moved down to index 1, and only the ellipse, being newer,
  // shows handles.
  EXPECT_EQ(app.LayerList.size(), 2);
  EXPECT_FALSE(Shape(1)->ShowHandles) << "only the newest shape shows handles";
}

TEST_F(ShapeEditorTest, ShapesWithTooFewPointsAreDiscardedWhenFinished) {
  Open();
  struct Case {
    const char *what;
    int type;
    std::vector<QPoint> clicks;
    bool byEscape;
    bool kept;
  };
  // A line needs two points, a curve three and a rectangle two, whether the shape is ended by Esc
  // or by a right click.
  const Case cases[] = {
      {"line, one click, Esc", 0, {{100, 100}}, true, false},
      {"line, two clicks, Esc", 0, {{100, 100}, {300, 200}}, true, true},
      {"curve, two clicks", 1, {{100, 300}, {200, 100}}, false, false},
      {"curve, three clicks", 1, {{120, 300}, {200, 90}, {400, 260}}, false, true},
      {"rectangle, one click", 2, {{100, 100}}, false, false},
      {"right click before any point", 0, {}, false, false},
  };
  // Each case also runs above two other shapes. In that case the current layer must fall back to
  // index 0, not to -1, when the new shape is dropped.
  for (bool othersExist : {false, true}) {
    for (const Case &c : cases) {
      // Every layer from the previous case is disposed before the list is cleared, so each case
      // starts with only the layers it sets up.
      for (TLayer *layer : app.LayerList) layer->Dispose();
      app.LayerList.clear();
      if (othersExist) app.LayerList << new TShapeLayer(2) << new TShapeLayer(3);
      // Brings the list widget in line with the rebuilt LayerList before its count is compared.
      editor->layerList->Reload();
      const int before = static_cast<int>(app.LayerList.size());
      ChooseType(c.type);
      editor->onAddLayerClicked();
      TShapeLayer *layer = Shape(0);
      for (QPoint p : c.clicks) {
        // Hovering first puts the rubber-band point where the click then lands.
        Hover(p.x(), p.y());
        Click(p.x(), p.y());
      }
      Hover(20, 20); // the rubber band, dropped when the shape is finished
      if (c.byEscape)
        Escape();
      else
        Click(20, 20, Qt::RightButton);
      const std::string what = std::string(c.what) + (othersExist ? " (others)" : "");
      EXPECT_FALSE(editor->InCreationMode()) << what;
      EXPECT_FALSE(editor->PlacingPoints()) << what;
      EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << what;
      EXPECT_TRUE(editor->isVisible()) << what << ": Esc ends the shape, not the window";
      if (!c.kept) {
        EXPECT_EQ(app.LayerList.size(), before) << what;
        EXPECT_EQ(editor->layerList->count(), before) << what;
        EXPECT_EQ(app.CurrentLayer, othersExist ? 0 : -1) << what;
        continue;
      }
      ASSERT_EQ(app.LayerList.size(), before + 1) << what;
      std::vector<TFixedPoint> expected;
      // The start values are the frame size, so the smallest landed x and y win. For example,
      // curve clicks at (120, 300), (200, 90) and (400, 260) give about left 120 and top 90, which
      // is PosX 18.75 and PosY 18.75.
      int left = 640, top = 480;
      for (QPoint p : c.clicks) {
        const QPoint landed = Landed(p.x(), p.y());
        expected.push_back(Fixed(landed));
        left = std::min(left, landed.x());
        top = std::min(top, landed.y());
      }
      EXPECT_EQ(layer->Settings.Points, expected) << what;
      EXPECT_FALSE(layer->Creating) << what;
      EXPECT_TRUE(layer->ShowHandles) << what;
      EXPECT_EQ(app.CurrentLayer, 0) << what;
      // A line or a curve is placed by its top-left extent, in percent.
      EXPECT_DOUBLE_EQ(layer->Settings.PosX, 100.0 * left / 640) << what;
      EXPECT_DOUBLE_EQ(layer->Settings.PosY, 100.0 * top / 480) << what;
      // The boxes are checked within 0.005, half of their second decimal place.
      EXPECT_NEAR(editor->posXSpin->value(), 100.0 * left / 640, 0.005) << what;
      EXPECT_NEAR(editor->posYSpin->value(), 100.0 * top / 480, 0.005) << what;
    }
  }
}

TEST_F(ShapeEditorTest, ClicksOutsideTheFrameLandOnItsEdgeWhileCreating) {
  Open();
  ChooseType(2);
  editor->onAddLayerClicked();
  // A press beyond the display, which holds the mouse, lands on the frame's edge.
  const QPoint beyond = Display()->mapFromGlobal(editor->mapToGlobal(QPoint(800, 300)));
  QTest::mouseClick(Display(), Qt::LeftButton, Qt::NoModifier, DisplayPoint(100, 100));
  // The display still holds the grab, so it receives this press. The corner is clamped to the
  // right edge, and 637 to 640 allows for the display's scaling.
  QTest::mouseClick(Display(), Qt::LeftButton, Qt::NoModifier, beyond);
  ASSERT_FALSE(Shape(0)->Creating);
  const TFixedPoint corner = Shape(0)->Settings.Points[1];
  EXPECT_LE(corner.X, 640 * kOne);
  EXPECT_GE(corner.X, 637 * kOne);
}

TEST_F(ShapeEditorTest, CreationTipsAppearOnlyForTheFirstShapeOfTheRun) {
  Open();
  // With no shape being created, hovering shows no tips.
  Hover(50, 50);
  EXPECT_FALSE(editor->TipsShown()) << "no shape is being created";
  editor->onAddLayerClicked();
  // The tips appear on the first hover after the add, not on the add itself.
  EXPECT_FALSE(editor->TipsShown());
  Hover(50, 50);
  EXPECT_TRUE(editor->TipsShown());
  EXPECT_TRUE(editor->tipsOverlay->isVisible());
  // Written on the display itself, in white over black, where the tips belong.
  const QImage tips = editor->tipsOverlay->grab().toImage();
  // Counts the white pixels of the overlay inside the band of rows 160 to 204 from column 100 on,
  // and those anywhere else. More than 100 must fall inside the band and none outside it.
  int white = 0, elsewhere = 0;
  for (int y = 0; y < tips.height(); ++y)
    for (int x = 0; x < tips.width(); ++x) {
      if (tips.pixelColor(x, y) != QColor(Qt::white)) continue;
      (y >= 160 && y < 205 && x >= 100 ? white : elsewhere)++;
    }
  EXPECT_GT(white, 100);
  EXPECT_EQ(elsewhere, 0);

  Click(100, 100);
  Hover(200, 200); // the next frame shown takes the tips away
  EXPECT_FALSE(editor->tipsOverlay->isVisible());
  Click(200, 200);
  Click(0, 0, Qt::RightButton);
  ASSERT_EQ(app.LayerList.size(), 1);

  // TipsShown stays true for the rest of the run, but the overlay does not come back for a second
  // shape.
  editor->onAddLayerClicked();
  Hover(50, 50);
  EXPECT_FALSE(editor->tipsOverlay->isVisible());
  EXPECT_TRUE(editor->TipsShown());
}

TEST_F(ShapeEditorTest, PressingPicksTheFirstVisibleShapeHitAndShowsOnlyItsHandles) {
  Open();
  // Two horizontal lines. The one added first ends at index 1 once the second goes on top.
  TShapeLayer *low = Finished(0, {{100, 100}, {300, 100}});
  TShapeLayer *high = Finished(0, {{100, 200}, {300, 200}});
  ASSERT_EQ(Shape(1), low);
  PressAt(200, 104); // 4 pixels off the lower line
  ReleaseAt();
  EXPECT_EQ(app.CurrentLayer, 1);
  EXPECT_TRUE(low->ShowHandles);
  EXPECT_FALSE(high->ShowHandles);

  // A press on empty frame clears handles without changing the current layer.
  PressAt(200, 300); // on nothing: no handles anywhere, the current layer stays
  ReleaseAt();
  EXPECT_FALSE(low->ShowHandles);
  EXPECT_EQ(app.CurrentLayer, 1);

  // An invisible layer shows no move cursor under the mouse and cannot be picked.
  high->Visible = false;
  HoverAt(200, 200);
  EXPECT_EQ(Display()->cursor().shape(), Qt::ArrowCursor);
  PressAt(200, 200);
  ReleaseAt();
  EXPECT_FALSE(high->ShowHandles);
  EXPECT_EQ(app.CurrentLayer, 1);
  high->Visible = true;

  // Freezing others while layer 1 is current stops a press on layer 0 from picking it.
  QTest::mouseClick(editor->freezeButton, Qt::LeftButton);
  PressAt(200, 200);
  ReleaseAt();
  EXPECT_EQ(app.CurrentLayer, 1) << "others are frozen";
  QTest::mouseClick(editor->unfreezeButton, Qt::LeftButton);
  HoverAt(200, 200);
  // Over a pickable shape's body, the move cursor shows.
  EXPECT_EQ(Display()->cursor().shape(), Qt::SizeAllCursor);
  PressAt(200, 200);
  ReleaseAt();
  EXPECT_EQ(app.CurrentLayer, 0);
  EXPECT_TRUE(high->ShowHandles);
  EXPECT_FALSE(low->ShowHandles);
}

TEST_F(ShapeEditorTest, HandleSquaresAreNineForAPressAndSevenForTheCursorOnA640Frame) {
  Open();
  TShapeLayer *line = Finished(0, {{200, 200}, {400, 300}});
  ASSERT_TRUE(line->ShowHandles);
  // At 640 pixels wide, a press picks a handle within 9 pixels on each axis, while the hover
  // cursor needs 7 or less.
  EXPECT_EQ(editor->HandleHalfSize(), 9);
  struct Case {
    int dx, dy;
    bool hoverHandle, pressPicks;
  };
  // (8, 0) picks on a press but shows no handle cursor. (9, 9) still picks, since each axis is
  // checked on its own. Any axis at 10 misses.
  const Case cases[] = {
      {0, 0, true, true},    {7, 0, true, true},    {-7, 7, true, true},
      {8, 0, false, true},   {0, -9, false, true},  {9, 9, false, true},
      {10, 0, false, false}, {0, 10, false, false}, {-9, -10, false, false},
  };
  for (const Case &c : cases) {
    HoverAt(400 + c.dx, 300 + c.dy);
    EXPECT_EQ(Display()->cursor().shape() == Qt::PointingHandCursor, c.hoverHandle)
        << c.dx << "," << c.dy;
    // A press where the handle cursor was shown, then moved off by the case's offset.
    HoverAt(400, 300);
    // Reset before each press, so a miss shows as -1 rather than as the last case's point.
    line->ActivePoint = -1;
    PressAt(400 + c.dx, 300 + c.dy);
    ReleaseAt();
    EXPECT_EQ(line->ActivePoint, c.pressPicks ? 1 : -1) << c.dx << "," << c.dy;
  }
  // A turned shape has no usable handles.
  line->Settings.Rotation = 30;
  HoverAt(200, 200);
  EXPECT_NE(Display()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ShapeEditorTest, DraggingAHandleMovesOnePointAndTheSelectedKeysPoint) {
  Open();
  TShapeLayer *line = Finished(0, {{200, 200}, {400, 300}, {500, 100}});
  HoverAt(400, 300);
  PressAt(400, 300);
  // A handle drag of +10, +20 moves only point 1.
  DragTo(410, 320);
  ReleaseAt();
  EXPECT_EQ(line->ActivePoint, 1);
  EXPECT_EQ(line->Settings.Points, Fixed({{200, 200}, {410, 320}, {500, 100}}));

  // With a key added and selected, handle drags now write that key's points.
  Panel().onAddKeyClicked();
  ASSERT_EQ(line->Settings.CurrentKey, 0);
  HoverAt(500, 100);
  PressAt(500, 100);
  DragTo(530, 110, Qt::ShiftModifier); // sets the axis origin; the first move goes along y
  DragTo(560, 115, Qt::ShiftModifier); // farther right than down: x only
  ReleaseAt();
  EXPECT_EQ(line->ActivePoint, 2);
  // The key's third point ends at (530, 110), the place of the first Shift move. Settings.Points
  // mirrors the selected key.
  EXPECT_EQ(line->Keys[0]->Points, Fixed({{200, 200}, {410, 320}, {530, 110}}));
  EXPECT_EQ(line->Settings.Points, line->Keys[0]->Points);
}

TEST_F(ShapeEditorTest, DraggingAShapeMovesTheSelectedKeysPointsOrElseTheLayers) {
  Open();
  TShapeLayer *line = Finished(0, {{100, 100}, {200, 150}});
  const double posX = line->Settings.PosX, posY = line->Settings.PosY;
  HoverAt(150, 125);
  ASSERT_EQ(Display()->cursor().shape(), Qt::SizeAllCursor);
  PressAt(150, 125);
  // A body drag of +20, +10 moves both points by that amount.
  DragTo(170, 135);
  ReleaseAt();
  EXPECT_EQ(line->Settings.Points, Fixed({{120, 110}, {220, 160}}));
  // The old position is first rounded to a whole pixel, then moved by 20 of 640. For example, with
  // left 100, PosX 15.625 becomes (100 + 20) / 640 * 100 = 18.75.
  EXPECT_DOUBLE_EQ(line->Settings.PosX, (std::nearbyint(posX / 100 * 640) + 20) / 640 * 100);
  EXPECT_DOUBLE_EQ(line->Settings.PosY, (std::nearbyint(posY / 100 * 480) + 10) / 480 * 100);

  // Two keys, the first selected: only its points move.
  Panel().onMinuteScaleClicked(); // second scale: 50 pixels a second
  // Keys at 0 s and 1 s: at 50 pixels a second, x 60 is 1 s and x 10 is 0 s on the strip.
  Panel().onAddKeyClicked();
  SeekStrip(60);
  Panel().onAddKeyClicked();
  SeekStrip(10);
  ASSERT_EQ(line->Settings.CurrentKey, 0);
  const std::vector<TFixedPoint> second = line->Keys[1]->Points;
  HoverAt(170, 135);
  PressAt(170, 135);
  // The drag is -30, +40. Key 0's points go from (120, 110) and (220, 160) to (90, 150) and (190,
  // 200).
  DragTo(140, 175);
  ReleaseAt();
  EXPECT_EQ(line->Keys[0]->Points, Fixed({{90, 150}, {190, 200}}));
  EXPECT_EQ(line->Keys[1]->Points, second);
  EXPECT_EQ(line->Settings.Points, line->Keys[0]->Points) << "drawn from the keys";

  // Shift: only the axis along which the mouse is farther from the drag's first point.
  struct Case {
    int dx, dy;
    QPoint moved;
  };
  // A tie, as in (20, 20), moves along y.
  const Case cases[] = {{30, 10, {30, 0}}, {10, 30, {0, 30}}, {20, 20, {0, 20}}};
  for (const Case &c : cases) {
    const std::vector<TFixedPoint> before = line->Keys[0]->Points;
    const QPointF from(140, 175);
    HoverAt(from.x(), from.y());
    PressAt(from.x(), from.y());
    // This Shift move on the press point itself sets the origin the offsets are measured from.
    DragTo(from.x(), from.y(), Qt::ShiftModifier);
    DragTo(from.x() + c.dx, from.y() + c.dy, Qt::ShiftModifier);
    ReleaseAt();
    std::vector<TFixedPoint> expected = before;
    for (TFixedPoint &p : expected) {
      p.X += c.moved.x() * kOne;
      p.Y += c.moved.y() * kOne;
    }
    EXPECT_EQ(line->Keys[0]->Points, expected) << c.dx << "," << c.dy;
    // Back where it was, for the next case.
    line->Keys[0]->Points = before;
    editor->RenderPreview();
  }
}

TEST_F(ShapeEditorTest, PropertyControlsWriteTheSelectedShape) {
  Open();
  TShapeLayer *layer = Finished(0, {{10, 10}, {50, 50}});
  // Whatever the control showed before, it ends on the value (or checked) and says so.
  const auto Twice = [](auto *control, int value = 1) {
    // control is a pointer, so the branch is chosen by the pointer's type.
    if constexpr (std::is_same_v<decltype(control), QCheckBox *>) {
      control->setChecked(false);
      control->setChecked(true);
    } else {
      control->setValue(value == 1 ? 2 : 1);
      control->setValue(value);
    }
  };
  struct Case {
    const char *control;
    std::function<void()> change;
    std::function<bool(const ShapeLayerSettings &)> written;
  };
  const Case cases[] = {
      {"line width", [&] { Twice(editor->lineWidthSpin, 17); },
       [](const ShapeLayerSettings &s) { return s.LineWidth == 17; }},
      {"line arrow size", [&] { Twice(editor->lineArrowSizeSpin, 33); },
       [](const ShapeLayerSettings &s) { return s.ArrowSize == 33; }},
      {"curve arrow size", [&] { Twice(editor->curveArrowSizeSpin, 44); },
       [](const ShapeLayerSettings &s) { return s.ArrowSize == 44; }},
      {"curve arrow", [&] { Twice(editor->curveArrowCheck); },
       [](const ShapeLayerSettings &s) { return s.Arrow; }},
      {"line fill", [&] { Twice(editor->lineFillCheck); },
       [](const ShapeLayerSettings &s) { return s.Filled; }},
      {"rectangle fill", [&] { Twice(editor->rectangleFillCheck); },
       [](const ShapeLayerSettings &s) { return s.Filled; }},
      {"ellipse fill", [&] { Twice(editor->ellipseFillCheck); },
       [](const ShapeLayerSettings &s) { return s.Filled; }},
      {"pen colour",
       [&] {
         // Queues the answer the recording dialogs give to the next colour request. (1, 2, 3) is
         // then stored as 0x030201.
         dialogs.Answer(DialogAnswer::Color(QColor(1, 2, 3)));
         QTest::mouseClick(editor->drawColorSwatch, Qt::LeftButton);
       },
       [](const ShapeLayerSettings &s) { return s.LineColor == 0x030201; }},
      {"rectangle fill colour",
       [&] {
         // The rectangle radio enables the rectangle fill swatch, which is otherwise disabled
         // while a line is selected.
         editor->rectangleRadio->click();
         dialogs.Answer(DialogAnswer::Color(QColor(4, 5, 6)));
         QTest::mouseClick(editor->rectangleFillSwatch, Qt::LeftButton);
       },
       [](const ShapeLayerSettings &s) { return s.FillColor == 0x060504; }},
  };
  for (const Case &c : cases) {
    const ShapeLayerSettings before = layer->Settings;
    // Nothing selected: nothing written.
    editor->layerList->clearSelection();
    c.change();
    EXPECT_FALSE(c.written(layer->Settings)) << c.control << " without a selection";
    layer->Settings = before;
    editor->layerList->item(0)->setSelected(true);
    // Back to the layer's own values, then the change for real.
    editor->onLayerListSelected(0);
    c.change();
    EXPECT_TRUE(c.written(layer->Settings)) << c.control;
    layer->Settings = before;
    editor->onLayerListSelected(0);
  }
  // The middle button opens the colour dialog too, the right one does not.
  dialogs.Answer(DialogAnswer::Color(QColor(7, 8, 9)));
  QTest::mouseClick(editor->drawColorSwatch, Qt::RightButton);
  // The right click opens no dialog. The middle click takes the queued colour.
  QTest::mouseClick(editor->drawColorSwatch, Qt::MiddleButton);
  EXPECT_EQ(layer->Settings.LineColor, 0x090807);
  // The pen and rectangle-fill cases each asked twice, once without and once with a selection, and
  // the middle button asked once more.
  EXPECT_EQ(dialogs.Calls().size(), 5) << "two swatch cases twice each, then the middle button";
  // A cancelled colour changes neither the swatch nor the layer.
  editor->lineRadio->click();
  const QColor shown = editor->drawColorSwatch->Color();
  const TColor pen = layer->Settings.LineColor;
  // An empty answer stands for a cancelled dialog.
  dialogs.Answer(DialogAnswer::Color(std::nullopt));
  QTest::mouseClick(editor->drawColorSwatch, Qt::LeftButton);
  EXPECT_EQ(editor->drawColorSwatch->Color(), shown);
  EXPECT_EQ(layer->Settings.LineColor, pen);
  // No queued answer is left, so the dialog was asked and cancelled.
  EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_F(ShapeEditorTest, SelectingAShapeLoadsItsTypeAndOptions) {
  Open();
  // The controls are set with nothing selected, so that they reach only the new shapes.
  ChooseType(3);
  editor->ellipseFillCheck->setChecked(true);
  editor->ellipseFillSwatch->SetColor(QColor(0, 0, 200));
  editor->lineWidthSpin->setValue(9);
  // The ellipse is created first, so it ends at index 1 below the curve.
  TShapeLayer *ellipse = Finished(3, {{10, 10}, {60, 40}});
  // Cleared again so that the curve's settings do not reach the ellipse.
  editor->layerList->clearSelection();
  ChooseType(1);
  editor->curveArrowCheck->setChecked(true);
  editor->curveArrowSizeSpin->setValue(30);
  editor->lineWidthSpin->setValue(4);
  TShapeLayer *curve = Finished(1, {{10, 100}, {60, 40}, {100, 100}});
  ASSERT_EQ(Shape(1), ellipse);

  // Selecting a row loads its type, options and width, and shows handles only on that shape.
  editor->layerList->setCurrentRow(1);
  EXPECT_TRUE(editor->ellipseRadio->isChecked());
  EXPECT_TRUE(editor->ellipseFillCheck->isEnabled());
  EXPECT_FALSE(editor->curveArrowCheck->isEnabled());
  EXPECT_TRUE(editor->ellipseFillCheck->isChecked());
  EXPECT_EQ(editor->ellipseFillSwatch->Color(), QColor(0, 0, 200));
  EXPECT_EQ(editor->lineWidthSpin->value(), 9);
  EXPECT_TRUE(ellipse->ShowHandles);
  EXPECT_FALSE(curve->ShowHandles);
  EXPECT_EQ(curve->Settings.LineWidth, 4) << "loading writes nothing";

  editor->layerList->setCurrentRow(0);
  EXPECT_TRUE(editor->curveRadio->isChecked());
  EXPECT_TRUE(editor->curveArrowCheck->isChecked());
  EXPECT_EQ(editor->curveArrowSizeSpin->value(), 30);
  EXPECT_EQ(editor->lineWidthSpin->value(), 4);
  EXPECT_FALSE(ellipse->ShowHandles);
  EXPECT_EQ(ellipse->Settings.LineWidth, 9);
}

TEST_F(ShapeEditorTest, KnobsWriteTheSelectedKeyAndThePositionBoxesDoNot) {
  Open();
  TShapeLayer *line = Finished(0, {{100, 100}, {200, 150}});
  Panel().onAddKeyClicked();
  ASSERT_EQ(line->Settings.CurrentKey, 0);
  // The opacity knob dragged 80 to the left gives 128 and shows 50 %.
  DragKnob(editor->opacityKnob, -80);
  EXPECT_EQ(line->Keys[0]->Opacity, 128);
  EXPECT_EQ(editor->opacityLabel->text(), "50");
  editor->rotationTurnsSpin->setValue(3);
  // With 3 turns, the knob at its end gives a dial of 360 and a rotation of 360 * 3 = 1080.
  DragKnob(editor->rotationKnob, 160);
  EXPECT_EQ(line->Keys[0]->RotationDial, 360);
  EXPECT_EQ(line->Keys[0]->Rotation, 1080);

  const double keyed = line->Keys[0]->PosX;
  // The hidden position box does not write the selected key.
  editor->posXSpin->setValue(keyed + 7);
  EXPECT_EQ(line->Keys[0]->PosX, keyed);
}

TEST_F(ShapeEditorTest, ClosingEndsACreationAndHidesEveryHandle) {
  Open();
  TShapeLayer *kept = Finished(2, {{10, 10}, {60, 40}});
  ASSERT_TRUE(kept->ShowHandles);
  editor->onAddLayerClicked();
  // The unfinished rectangle has one point when the window is accepted.
  Click(100, 100);
  // Accepting ends the creation, drops the one-point shape and releases the mouse. It also clears
  // the handles and active point of each shape.
  editor->accept();
  EXPECT_FALSE(editor->InCreationMode());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  ASSERT_EQ(app.LayerList.size(), 1) << "the unfinished shape had one point";
  EXPECT_FALSE(kept->ShowHandles);
  EXPECT_EQ(kept->ActivePoint, -1);
}

TEST_F(ShapeEditorTest, PointsAndLineWidthStayWithinWhatAShapeMayCost) {
  Open();
  // Presses stop as soon as creation ends, which happens when a limit is reached. Points step one
  // pixel right and alternate between y 20 and y 60.
  const auto place = [this](int type, int clicks) {
    ChooseType(type);
    editor->onAddLayerClicked();
    for (int i = 0; i < clicks && editor->InCreationMode(); ++i)
      editor->onDisplayMousePressed(Qt::LeftButton, QPointF(10 + i % 300, 20 + 40 * (i % 2)));
    if (editor->InCreationMode()) editor->onDisplayMousePressed(Qt::RightButton, {});
    ReleaseAt();
    return Shape(0);
  };
  const struct {
    int type, width, clicks;
    size_t points;
    const char *message; // null: none
  } cases[] = {
      {1, 1000, 12, 10, "A line 1000 pixels wide holds at most 10 points."},
      {0, 2, 205, 200, "A shape holds at most 200 points."},
      {0, 2, 150, 150, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.width << " " << c.clicks);
    dialogs.Clear();
    {
      // Blocking signals keeps the new width from reaching the currently selected shape, so it
      // applies only to the next one.
      const QSignalBlocker quiet(editor->lineWidthSpin); // the width for the next shape only
      editor->lineWidthSpin->setValue(c.width);
    }
    TShapeLayer *shape = place(c.type, c.clicks);
    EXPECT_FALSE(editor->InCreationMode());
    EXPECT_EQ(shape->Settings.Points.size(), c.points);
    EXPECT_EQ(shape->Settings.LineWidth, c.width);
    EXPECT_EQ(dialogs.Texts(), c.message ? QStringList{c.message} : QStringList());
  }

  // The last shape, of 150 points, takes a line at most 10000 / 150 wide.
  dialogs.Clear();
  TShapeLayer *many = Shape(0);
  // 10000 / 150 is about 66.7, so the width is cut to 66, with a message, in both the box and the
  // layer.
  editor->lineWidthSpin->setValue(100);
  EXPECT_EQ(dialogs.Texts(),
            QStringList{"A shape of 150 points takes a line at most 66 pixels wide."});
  EXPECT_EQ(editor->lineWidthSpin->value(), 66);
  EXPECT_EQ(many->Settings.LineWidth, 66);
  editor->lineWidthSpin->setValue(40);
  EXPECT_EQ(many->Settings.LineWidth, 40);
  // 40 fits, so it is taken without a further dialog, and one call remains in total.
  EXPECT_EQ(dialogs.Calls().size(), 1);
}

} // namespace
} // namespace orv
