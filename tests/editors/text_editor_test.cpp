/*
 * Google Test cases for the text watermark editor, built on the EditorTest fixture, which supplies
 * Open, AddText, Text, Panel, DisplayPoint, the style dialog and the settings file. They use real
 * Qt events on the display, layer list, timeline strip, knobs and spin boxes, and check TTextLayer
 * settings, keys, picking, limits and the rendered preview. The frame is 640 x 480, so a
 * percentage maps to pixels through 6.4 and 4.8. Each test calls Open first. AddText puts a new
 * text layer on top and selects it.
 */
#include <QSettings>
#include <functional>
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace orv {
namespace {

using test::DragKnob;
using test::EditorTest;
using test::SendMove;

class TextEditorTest : public EditorTest {
protected:
  // A text layer whose last drawn box is known, for picking on the display.
  TTextLayer *Boxed(TRect32 box) {
    TTextLayer *layer = AddText();
    layer->Settings.PosX = 100.0 * box.Left / 640;
    layer->Settings.PosY = 100.0 * box.Bottom / 480;
    layer->Settings.Bounds = box;
    return layer;
  }
  QWidget *Display() { return editor->display; }
  // Unlike the shape tests, every display helper here sends real Qt mouse events through the
  // display's scaling.
  void Hover(double x, double y) { SendMove(Display(), DisplayPoint(x, y), Qt::NoButton); }
  void Press(double x, double y) {
    QTest::mousePress(Display(), Qt::LeftButton, Qt::NoModifier, DisplayPoint(x, y));
  }
  void Drag(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    SendMove(Display(), DisplayPoint(x, y), Qt::LeftButton, m);
  }
  void Release(double x, double y) {
    QTest::mouseRelease(Display(), Qt::LeftButton, Qt::NoModifier, DisplayPoint(x, y));
  }
};

TEST_F(TextEditorTest, OpensWithTheFirstFrameAndTheLayoutOfTheWindow) {
  Open();
  EXPECT_EQ(editor->windowTitle(), "Text Watermark");
  EXPECT_EQ(editor->size(), QSize(896, 585));
  EXPECT_EQ(editor->display->geometry(), QRect(0, 24, 481, 361));
  EXPECT_EQ(editor->layerList->geometry(), QRect(744, 54, 144, 351));
  EXPECT_EQ(Panel().stripScrollArea->geometry(), QRect(0, 470, 896, 80));
  EXPECT_EQ(editor->textEdit->toPlainText(), "NEW TEXT WATERMARK");
  EXPECT_EQ(app.EditorFrame.size(), QSize(640, 480));
  EXPECT_EQ(Panel().durationLabel->text(), "00:00:03");
  EXPECT_EQ(editor->opacityKnob->x(), 711);
  EXPECT_EQ(editor->rotationKnob->x(), 551);
  EXPECT_EQ(editor->tileGapKnob->x(), 639);
  // With no layers, the list and the unfreeze button are hidden.
  EXPECT_TRUE(editor->layerList->isHidden());
  EXPECT_TRUE(editor->unfreezeButton->isHidden());
}

TEST_F(TextEditorTest, NewLayersLandAtRandomOnTopAndSelected) {
  Open();
  editor->textEdit->setPlainText("first\nsecond");
  // Twelve adds check that each random place is a whole percent from 10 to 49 across and from 30
  // to 69 down, and that each new layer goes on top and is selected.
  for (int i = 0; i < 12; ++i) {
    editor->onAddLayerClicked();
    const TTextLayer *layer = Text(0);
    EXPECT_EQ(layer->Lines, (QStringList{"first", "second"}));
    EXPECT_GE(layer->Settings.PosX, 10);
    EXPECT_LE(layer->Settings.PosX, 49);
    EXPECT_GE(layer->Settings.PosY, 30);
    EXPECT_LE(layer->Settings.PosY, 69);
    EXPECT_EQ(layer->Settings.PosX, std::floor(layer->Settings.PosX));
    EXPECT_EQ(app.CurrentLayer, 0);
    EXPECT_EQ(editor->layerList->currentRow(), 0);
  }
  EXPECT_EQ(app.LayerList.size(), 12);
  EXPECT_EQ(editor->layerList->count(), 12);
  EXPECT_FALSE(editor->layerList->isHidden());
  const TextLayerSettings &s = Text(0)->Settings;
  EXPECT_EQ(s.Opacity, 255);
  EXPECT_EQ(s.FontSize, 18);
  EXPECT_EQ(s.LineGap, 10);
  // TColor is 0x00BBGGRR, so 0x0000ff is red and 0x00ffff is yellow.
  EXPECT_EQ(s.Color, 0x0000ff); // the style dialog's red
  EXPECT_EQ(s.StrokeFillColor, 0x00ffff);
  EXPECT_EQ(s.ArcStartAngle, -179);
  EXPECT_EQ(s.ScrollBoxSize, 200);
  EXPECT_TRUE(s.AlignLeft);
  EXPECT_EQ(s.CurrentKey, -1);

  // A size that is not a number gives 18.
  style->fontSizeBox->setEditText("");
  editor->onAddLayerClicked();
  EXPECT_EQ(Text(0)->Settings.FontSize, 18);
}

TEST_F(TextEditorTest, TextEditsTheSelectedLayerButNeverEmptiesIt) {
  Open();
  TTextLayer *layer = AddText();
  editor->textEdit->setPlainText("changed");
  EXPECT_EQ(layer->Lines, QStringList{"changed"});
  // Clearing the box keeps the layer's last lines.
  editor->textEdit->clear();
  EXPECT_EQ(layer->Lines, QStringList{"changed"});
}

TEST_F(TextEditorTest, AWatermarkStaysWithinItsLimits) {
  Open();
  TTextLayer *layer = AddText();
  // Text past the limit is cut where it goes over; line breaks do not count.
  const QString line(6000, 'x');
  // 6000 + 6000 characters are cut to 6000 + 4000 = 10000. The line break is not counted.
  editor->textEdit->setPlainText(line + "\n" + line);
  EXPECT_EQ(layer->Lines, (QStringList{line, QString(4000, 'x')}));
  // Lines are cut at theirs, empty ones counting too.
  editor->textEdit->setPlainText(QString("y\n").repeated(1500));
  EXPECT_EQ(layer->Lines, QStringList(1000, "y"));
  // 999 empty lines plus "last" make exactly 1000, so none is cut.
  editor->textEdit->setPlainText(QString(999, '\n') + "last");
  ASSERT_EQ(layer->Lines.size(), 1000);
  EXPECT_EQ(layer->Lines.back(), "last");
  editor->textEdit->setPlainText(QString(100000, '\n'));
  EXPECT_LE(layer->Lines.size(), 1000);

  while (app.LayerList.size() < 99) app.LayerList.append(new TTextLayer({"below"}));
  AddText();
  ASSERT_TRUE(dialogs.Calls().isEmpty());
  editor->onAddLayerClicked();
  EXPECT_EQ(app.LayerList.size(), 100);
  ASSERT_EQ(dialogs.Calls().size(), 1);
  EXPECT_EQ(dialogs.Calls()[0].text, "A watermark holds at most 100 layers.");
}

TEST_F(TextEditorTest, ListButtonsKeepTheirLimits) {
  Open();
  // Each AddText goes on top, so adding c, b, a gives the order a, b, c.
  TTextLayer *c = AddText(), *b = AddText(), *a = AddText();
  const QList<TLayer *> order{a, b, c};
  // Up on the top layer and down on the bottom one leave the order unchanged.
  editor->onMoveUpClicked(); // up on index 0
  EXPECT_EQ(app.LayerList, order);
  EXPECT_EQ(app.CurrentLayer, 0);
  editor->layerList->setCurrentRow(2);
  EXPECT_EQ(app.CurrentLayer, 2);
  editor->onMoveDownClicked(); // down on the last
  EXPECT_EQ(app.LayerList, order);
  // Moving up swaps the selection with the layer above and keeps it selected at its new row.
  editor->onMoveUpClicked();
  EXPECT_EQ(app.LayerList, (QList<TLayer *>{a, c, b}));
  EXPECT_EQ(app.CurrentLayer, 1);
  EXPECT_EQ(editor->layerList->currentRow(), 1);
}

TEST_F(TextEditorTest, DeletingLeavesAValidSelection) {
  Open();
  AddText();
  TTextLayer *top = AddText();
  editor->layerList->setCurrentRow(1);
  // Deleting the last row makes the row before it current.
  editor->onDeleteLayerClicked(); // the last item: the one before it becomes current
  EXPECT_EQ(app.LayerList, QList<TLayer *>{top});
  EXPECT_EQ(app.CurrentLayer, 0);
  QTest::mouseClick(editor->deleteLayerButton, Qt::LeftButton);
  EXPECT_TRUE(app.LayerList.isEmpty());
  EXPECT_EQ(app.CurrentLayer, -1);
  EXPECT_EQ(editor->layerList->count(), 0);
  // With nothing left, deleting is a no-op and the current layer stays -1.
  editor->onDeleteLayerClicked(); // nothing left: nothing happens
  EXPECT_EQ(app.CurrentLayer, -1);
}

TEST_F(TextEditorTest, DeletingBeforeAnImageLayerLeavesNoCurrentLayer) {
  Open();
  // An image layer is put at the bottom, below the text layer added next.
  app.LayerList.insert(0, new TImageLayer(QImage(8, 8, QImage::Format_RGB32), {}, {}));
  editor->layerList->Reload();
  AddText();
  // Only the image layer remains, and it is not a text layer, so no layer is current.
  editor->onDeleteLayerClicked();
  EXPECT_EQ(app.LayerList.size(), 1);
  EXPECT_EQ(app.CurrentLayer, -1);
}

TEST_F(TextEditorTest, TheEyeHidesTheLayerFromPicking) {
  Open();
  TTextLayer *layer = Boxed({100, 100, 200, 130});
  AddText(); // another on top, elsewhere
  QWidget *viewport = editor->layerList->viewport();
  // The press at x 20 in the second row toggles that row's eye, hiding the lower layer and making
  // it current.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(20, 46 + 20));
  EXPECT_FALSE(layer->Visible);
  EXPECT_EQ(app.CurrentLayer, 1);
  EXPECT_FALSE(editor->Pickable(1));
  // With row 0 current, the hidden layer's box gives no move cursor, and a press there picks
  // nothing.
  editor->layerList->setCurrentRow(0);
  Hover(150, 115);
  EXPECT_EQ(Display()->cursor().shape(), Qt::ArrowCursor);
  Press(150, 115);
  Release(150, 115);
  EXPECT_EQ(app.CurrentLayer, 0);
  // A press beside the eye selects without toggling; the eye shows it again.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 46 + 20));
  EXPECT_FALSE(layer->Visible);
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(20, 46 + 20));
  EXPECT_TRUE(layer->Visible);
}

// The display is scaled, so the 32 and 16 pixel moves, read back from percent through 6.4 and 4.8,
// are allowed one pixel of error.
TEST_F(TextEditorTest, DraggingMovesTheTextAndShiftLocksTheAxis) {
  Open();
  TTextLayer *layer = Boxed({100, 100, 300, 140});
  const double x0 = layer->Settings.PosX, y0 = layer->Settings.PosY;
  Hover(150, 120);
  ASSERT_EQ(Display()->cursor().shape(), Qt::SizeAllCursor);
  Press(150, 120);
  Drag(182, 136);
  const QPoint moved(static_cast<int>(std::lround(layer->Settings.PosX * 6.4)) -
                         static_cast<int>(std::lround(x0 * 6.4)),
                     static_cast<int>(std::lround(layer->Settings.PosY * 4.8)) -
                         static_cast<int>(std::lround(y0 * 4.8)));
  EXPECT_NEAR(moved.x(), 32, 1);
  EXPECT_NEAR(moved.y(), 16, 1);
  // The box shows the position rounded to two decimals.
  EXPECT_DOUBLE_EQ(editor->posXSpin->value(), std::round(layer->Settings.PosX * 100) / 100);
  Release(182, 136);

  // With Shift: the first move sets the origin, then only the farther axis moves.
  Press(182, 136);
  // This first Shift move, one pixel away, sets the origin at (183, 137).
  Drag(183, 137, Qt::ShiftModifier);
  double px = layer->Settings.PosX, py = layer->Settings.PosY;
  // From the origin, (223, 147) is 40 right and 10 down, so only x moves.
  Drag(223, 147, Qt::ShiftModifier); // mostly right
  EXPECT_GT(layer->Settings.PosX, px);
  EXPECT_EQ(layer->Settings.PosY, py);
  px = layer->Settings.PosX;
  // From the origin, (228, 207) is 45 right and 70 down, so only y moves.
  Drag(228, 207, Qt::ShiftModifier); // now farther down than right from the origin
  EXPECT_EQ(layer->Settings.PosX, px);
  EXPECT_GT(layer->Settings.PosY, py);
  Release(228, 207);
}

TEST_F(TextEditorTest, FrozenOthersAndTilesCannotBePicked) {
  Open();
  TTextLayer *lower = Boxed({300, 300, 400, 330});
  TTextLayer *upper = Boxed({50, 50, 150, 80});
  (void)upper;
  // Adding the upper layer drew the lower one again and measured its real box.
  lower->Settings.Bounds = {300, 300, 400, 330};
  // Freezing others while the upper layer is current keeps the lower one from being picked.
  QTest::mouseClick(editor->freezeButton, Qt::LeftButton);
  EXPECT_TRUE(editor->freezeButton->isHidden());
  EXPECT_FALSE(editor->unfreezeButton->isHidden());
  Press(350, 315);
  Release(350, 315);
  EXPECT_EQ(app.CurrentLayer, 0);
  QTest::mouseClick(editor->unfreezeButton, Qt::LeftButton);
  EXPECT_TRUE(editor->unfreezeButton->isHidden());
  Press(350, 315);
  Release(350, 315);
  EXPECT_EQ(app.CurrentLayer, 1);

  editor->layerList->setCurrentRow(0);
  // A tiled layer gives no move cursor and cannot be picked even when it is not frozen.
  lower->Settings.Tiled = true;
  Hover(350, 315);
  EXPECT_EQ(Display()->cursor().shape(), Qt::ArrowCursor);
  Press(350, 315);
  Release(350, 315);
  EXPECT_EQ(app.CurrentLayer, 0);
}

TEST_F(TextEditorTest, KnobsReachTheirEnds) {
  Open();
  TTextLayer *layer = AddText();
  DragKnob(editor->opacityKnob, -100);
  // The opacity knob runs from x 611 to x 711.
  EXPECT_EQ(editor->opacityKnob->x(), 611);
  EXPECT_EQ(layer->Settings.Opacity, 96); // round(60 * 1.59375) = round(95.625)
  DragKnob(editor->opacityKnob, 100);
  EXPECT_EQ(editor->opacityKnob->x(), 711);
  EXPECT_EQ(layer->Settings.Opacity, 255);
  EXPECT_EQ(editor->opacityLabel->text(), "100");
  // Dragging past the end is refused, so the knob stays at 711.
  DragKnob(editor->opacityKnob, 5); // past the end: refused
  EXPECT_EQ(editor->opacityKnob->x(), 711);

  editor->rotationSpin->setValue(3);
  // With 3 turns, the knob at its end gives a dial of 360 and a rotation of 1080. Changing the
  // turns to 2 gives 720 at once.
  DragKnob(editor->rotationKnob, 160);
  EXPECT_EQ(editor->rotationKnob->x(), 711);
  EXPECT_EQ(layer->Settings.RotationDial, 360);
  EXPECT_EQ(layer->Settings.Rotation, 1080);
  EXPECT_EQ(editor->rotationLabel->text(), "360");
  editor->rotationSpin->setValue(2);
  EXPECT_EQ(layer->Settings.Rotation, 720);

  // A 72-pixel drag puts the tile gap at 100.
  DragKnob(editor->tileGapKnob, 72);
  EXPECT_EQ(layer->Settings.TileGap, 100);
  EXPECT_EQ(editor->tileGapLabel->text(), "100");
  editor->tileModeBox->setCurrentIndex(1);
  EXPECT_TRUE(layer->Settings.Tiled);

  // Loading the layer again puts the knobs where its values say.
  editor->LoadKeyIntoControls(-1);
  editor->onLayerListSelected(0);
  EXPECT_EQ(editor->rotationKnob->x(), 711);
  EXPECT_EQ(editor->rotationSpin->value(), 2);
}

TEST_F(TextEditorTest, EditsOfAnimatedFieldsGoToTheSelectedKey) {
  Open();
  TTextLayer *layer = Boxed({100, 100, 300, 140});
  Panel().onAddKeyClicked();
  ASSERT_EQ(layer->Settings.CurrentKey, 0);
  Hover(150, 120);
  Press(150, 120);
  // A drag with a key selected writes the new position to both the key and the settings.
  Drag(190, 140);
  Release(190, 140);
  EXPECT_EQ(layer->Keys[0]->PosX, layer->Settings.PosX);
  EXPECT_EQ(layer->Keys[0]->PosY, layer->Settings.PosY);
  DragKnob(editor->opacityKnob, -80);
  EXPECT_EQ(layer->Keys[0]->Opacity, 128);

  // Off the keys, after the last one, an edit reaches no key; the next render puts back in the
  // settings the position the keys give (a typed one waits beside them for Add Key).
  Panel().onMinuteScaleClicked();
  // At 50 pixels a second, x 60 is 1 s, after the only key, so no key is current.
  QTest::mousePress(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
  QTest::mouseRelease(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
  ASSERT_EQ(layer->Settings.CurrentKey, -1);
  const double keyed = layer->Keys[0]->PosX;
  editor->posXSpin->setValue(77);
  EXPECT_EQ(layer->Keys[0]->PosX, keyed);
  EXPECT_EQ(layer->Settings.PosX, keyed);
}

TEST_F(TextEditorTest, ControlsFollowThePlayheadSoAnEditAtAKeyKeepsItsOtherValues) {
  Open();
  TTextLayer *layer = AddText();
  Panel().onMinuteScaleClicked(); // second scale: 50 pixels a second
  // The first key, at 0 s, holds 20, 30, and the second, at 1 s, holds 60, 70.
  editor->posXSpin->setValue(20);
  editor->posYSpin->setValue(30);
  Panel().onAddKeyClicked();
  const auto pressAt = [this](int x) {
    // Above the key diamonds: a plain seek, not a key click.
    QTest::mousePress(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
    QTest::mouseRelease(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
  };
  pressAt(60); // 1 s
  Panel().onAddKeyClicked();
  editor->posXSpin->setValue(60);
  editor->posYSpin->setValue(70);
  ASSERT_EQ(layer->Keys.size(), 2u);

  struct Case {
    const char *how;
    std::function<void()> seek;
    double x, y;
  };
  // Halfway between the keys, at 0.5 s, the place is interpolated to 40, 50. After the last key it
  // holds that key's place, and stop goes back to 0 s.
  const Case cases[] = {
      {"press on the first key's time", [&] { pressAt(10); }, 20, 30},
      {"press half way", [&] { pressAt(35); }, 40, 50},
      {"press after the last key", [&] { pressAt(110); }, 60, 70},
      {"stop", [&] { Panel().onStopClicked(); }, 20, 30},
  };
  for (const Case &c : cases) {
    // Each case first seeks to the second key, so the boxes change before the seek being tested.
    pressAt(60);
    c.seek();
    EXPECT_DOUBLE_EQ(editor->posXSpin->value(), c.x) << c.how;
    EXPECT_DOUBLE_EQ(editor->posYSpin->value(), c.y) << c.how;
  }

  // On the first key again, moving only X leaves that key's Y where it was.
  pressAt(10);
  ASSERT_EQ(layer->Settings.CurrentKey, 0);
  // Only X is typed, so key 0 keeps Y 30 and key 1 is untouched.
  editor->posXSpin->setValue(25);
  EXPECT_EQ(layer->Keys[0]->PosX, 25);
  EXPECT_EQ(layer->Keys[0]->PosY, 30);
  EXPECT_EQ(layer->Keys[1]->PosY, 70);
}

// The box around every pixel in which two pictures of one size differ; empty when none does.
QRect ChangedBox(const QImage &a, const QImage &b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(TextEditorTest, PlaceTypedBetweenKeysReachesTheKeyAndThePreview) {
  Open();
  QImage bare;
  // Where the preview shows the layer, in percent of the 640 x 480 frame: its left end and the
  // line its text stands on.
  const auto expectShownAt = [&](double x, double y, const std::string &what) {
    // The decoder's picture has no layer drawn on it, so any difference from EditorFrame is the
    // text.
    ASSERT_TRUE(decoder.CopyPicture(bare));
    ASSERT_EQ(bare.size(), app.EditorFrame.size());
    const QRect box = ChangedBox(bare, app.EditorFrame.convertToFormat(bare.format()));
    ASSERT_FALSE(box.isEmpty()) << what;
    EXPECT_NEAR(box.left(), x * 6.4, 4) << what;
    EXPECT_LT(box.top(), y * 4.8) << what;
    EXPECT_GT(box.bottom(), y * 4.8 - 12) << what;
  };
  const auto pressAt = [this](int x) {
    QTest::mousePress(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
    QTest::mouseRelease(Panel().strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
  };
  const auto type = [](QDoubleSpinBox *box, const QString &text) {
    box->selectAll();
    QTest::keyClicks(box, text);
  };
  const std::function<void(QDoubleSpinBox *)> enter = [](QDoubleSpinBox *box) {
    QTest::keyClick(box, Qt::Key_Return);
  };
  const std::function<void(QDoubleSpinBox *)> focusLoss = [](QDoubleSpinBox *box) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
  };
  struct Case {
    const char *how;
    std::function<void(QDoubleSpinBox *)> finish; // after typing into each box
    std::function<void()> beforeAdd;
    double keyX, keyY; // the place of the key added at 3 s
  };
  // Enter, focus loss, or nothing at all all keep the typed 70, 80 for the new key. Moving the
  // playhead away and back drops the typed place, so the key takes the 5, 10 the first key gives.
  const Case cases[] = {
      {"Enter", enter, {}, 70, 80},
      {"focus loss", focusLoss, {}, 70, 80},
      {"Add Key straight after typing", {}, {}, 70, 80},
      {"the playhead moved away and back", enter,
       [&] {
         pressAt(60);
         pressAt(160);
       },
       5, 10},
  };
  Panel().onMinuteScaleClicked(); // second scale: 3 s lies at x = 160
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    Panel().onStopClicked();
    TTextLayer *layer = AddText();
    editor->posXSpin->setValue(5);
    editor->posYSpin->setValue(10);
    Panel().onAddKeyClicked();
    ASSERT_EQ(layer->Keys.size(), 1u);
    // At 50 pixels a second, x 160 is 3 s, after the only key, so no key is current and the boxes
    // show 5.
    pressAt(160);
    ASSERT_EQ(editorState.CurrentTimeUs(), 3000000);
    ASSERT_EQ(layer->Settings.CurrentKey, -1);
    ASSERT_DOUBLE_EQ(editor->posXSpin->value(), 5);

    type(editor->posXSpin, "70");
    if (c.finish) c.finish(editor->posXSpin);
    type(editor->posYSpin, "80");
    if (c.finish) c.finish(editor->posYSpin);
    expectShownAt(70, 80, "as typed");
    if (c.beforeAdd) c.beforeAdd();
    ASSERT_TRUE(Panel().addKeyButton->isEnabled());
    QTest::mouseClick(Panel().addKeyButton, Qt::LeftButton);

    ASSERT_EQ(layer->Keys.size(), 2u);
    EXPECT_EQ(layer->Keys[1]->KeyTime, 3000000);
    EXPECT_DOUBLE_EQ(layer->Keys[1]->PosX, c.keyX);
    EXPECT_DOUBLE_EQ(layer->Keys[1]->PosY, c.keyY);
    EXPECT_DOUBLE_EQ(layer->Keys[0]->PosX, 5) << "the key at 0 s keeps its place";
    EXPECT_DOUBLE_EQ(editor->posXSpin->value(), c.keyX);
    expectShownAt(c.keyX, c.keyY, "with the new key");
    // Removes the layer, so each case starts with one fresh layer.
    editor->onDeleteLayerClicked();
  }
}

TEST_F(TextEditorTest, PresetsPlaceTheText) {
  Open();
  // Without lines nothing is drawn, so the measured block below stays as set.
  editor->textEdit->clear();
  TTextLayer *layer = AddText();
  layer->Settings.FontSize = 18;
  layer->Settings.BlockWidth = 200;
  layer->Settings.BlockHeight = 40;
  layer->Settings.LineHeight = 30;
  struct Case {
    int preset;
    double x, y;
  };
  // Each preset's place is worked from the frame and the block size set above, then rounded to a
  // whole percent.
  const Case cases[] = {
      {1, 1, 4},   // round(1.40625), round(3.75)
      {5, 34, 52}, // round(34.375), round(52.083)
      {9, 67, 95}, // round(67.34375), round(94.79)
  };
  for (const Case &c : cases) {
    QTest::mouseClick(editor->presetButtons[c.preset - 1], Qt::LeftButton);
    EXPECT_EQ(layer->Settings.PosX, c.x) << c.preset;
    EXPECT_EQ(layer->Settings.PosY, c.y) << c.preset;
    EXPECT_EQ(editor->posXSpin->value(), c.x);
  }
}

TEST_F(TextEditorTest, ScrollingNoticeComesOncePerInstallation) {
  Open();
  TTextLayer *layer = AddText();
  // The first time scrolling is turned on, a notice appears and is recorded in the settings file.
  editor->scrollCheck->setChecked(true);
  ASSERT_EQ(dialogs.Texts().size(), 1);
  EXPECT_EQ(dialogs.Texts()[0],
            "After activated the \"Scrolling\" function, you will can not \ruse \"Tile\" and "
            "\"Distorted Text\" function.");
  EXPECT_EQ(dialogs.Titles()[0], "Tips");
  EXPECT_EQ(Ini().ScrollTip(), "1");
  EXPECT_TRUE(layer->Settings.Scrolling);
  editor->scrollCheck->setChecked(false);
  EXPECT_FALSE(layer->Settings.Scrolling);
  // Turning scrolling on again shows no second notice.
  editor->scrollCheck->setChecked(true);
  EXPECT_EQ(dialogs.Texts().size(), 1);

  // A new window on the same settings file stays quiet too.
  TextStyleDialog otherStyle(editorState, dialogs);
  // A new window on the same settings file reads the record and stays quiet too.
  TextEditor other(app, editorState, dialogs, decoder, Ini(), otherStyle);
  other.scrollCheck->setChecked(true);
  EXPECT_EQ(dialogs.Texts().size(), 1);
}

TEST_F(TextEditorTest, AutoSizeRelatesSizesToTheFrame) {
  Open();
  TTextLayer *layer = AddText();
  layer->Settings.FontSize = 32;
  layer->Settings.LineGap = 12;
  // Turning auto size on stores the sizes relative to the frame: 32 / 640 = 0.05 and 12 / 480 =
  // 0.025.
  editor->autoSizeCheck->setChecked(true);
  EXPECT_TRUE(layer->Settings.AutoSize);
  EXPECT_DOUBLE_EQ(layer->Settings.RelFontSize, 32.0 / 640);
  EXPECT_DOUBLE_EQ(layer->Settings.RelLineGap, 12.0 / 480);
}

TEST_F(TextEditorTest, ReopeningListsTheLayersAndSelectsTheTopOne) {
  Open();
  AddText();
  AddText();
  editor->layerList->setCurrentRow(1);
  // The text goes to layer 1, so the top layer keeps its default text.
  editor->textEdit->setPlainText("bottom");
  Panel().onPlayClicked();
  // Closing stops playback.
  editor->accept();
  EXPECT_FALSE(Panel().playTimer.isActive());
  // Showing again reloads the list, selects the top layer and loads its text.
  editor->show();
  EXPECT_EQ(editor->layerList->count(), 2);
  EXPECT_EQ(app.CurrentLayer, 0);
  EXPECT_EQ(editor->textEdit->toPlainText(), "NEW TEXT WATERMARK");
}

} // namespace
} // namespace orv
