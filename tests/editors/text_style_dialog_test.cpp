/*
 * Checks that the text style dialog writes each control straight into the selected text layer's
 * settings, and that selecting a layer loads its style into the controls without writing anything
 * back. Each test adds a text layer through the fixture, drives the controls or the stub colour
 * dialog, and reads the layer's Settings. Cancel restores the settings and text the dialog found
 * when shown, while OK keeps the edits. With an image layer or no layer selected, only the
 * controls change.
 */
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace orv {
namespace {

using test::EditorTest;

class TextStyleTest : public EditorTest {
protected:
  // The base setup runs first, then Open(), so every test body starts with the editor and the
  // style dialog it reaches through style already in place.
  void SetUp() override {
    EditorTest::SetUp();
    Open();
  }
  // The click lands at (5, 5), inside the swatch. A left click asks the stub dialogs for a colour,
  // and a right click, as one test shows, asks nothing.
  void ClickSwatch(ColorSwatch *swatch, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(swatch, button, Qt::NoModifier, QPoint(5, 5));
  }
  // Focus goes to the box first, and the keys go to its own line edit, so they pass through the
  // same input filtering a user's typing would.
  void TypeSize(const QString &keys) {
    style->fontSizeBox->setFocus();
    QTest::keyClicks(style->fontSizeBox->lineEdit(), keys);
  }
};

TEST_F(TextStyleTest, ControlsWriteTheirFields) {
  EXPECT_EQ(style->windowTitle(), "Font");
  EXPECT_EQ(style->size(), QSize(338, 407));
  EXPECT_TRUE(style->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_GT(style->fontBox->count(), 0);
  TTextLayer *layer = AddText();
  const TextLayerSettings &s = layer->Settings;

  QTest::mouseClick(style->alignCenterButton, Qt::LeftButton);
  EXPECT_TRUE(s.AlignCenter);
  EXPECT_FALSE(s.AlignLeft);
  EXPECT_FALSE(s.AlignRight);
  QTest::mouseClick(style->boldButton, Qt::LeftButton);
  EXPECT_TRUE(s.Bold);
  style->arcEndAngleSpin->setValue(90);
  EXPECT_EQ(s.ArcEndAngle, 90);
  // The field holds 180 minus the spin value, so -20 is stored as 200.
  // SelectingALayerLoadsItsStyle checks the reverse, where a stored 100 shows as 80.
  style->arcStartAngleSpin->setValue(-20);
  EXPECT_EQ(s.ArcStartAngle, 200);
  style->arcRadiusXSpin->setValue(150);
  EXPECT_EQ(s.ArcRadiusX, 150);
  style->charSpacingSpin->setValue(15);
  EXPECT_EQ(s.CharSpacing, 15);
  // Changing the character spacing leaves LineGap at its default of 10.
  EXPECT_EQ(s.LineGap, 10);
  style->scaleHeightSpin->setValue(250);
  EXPECT_EQ(s.ScaleY, 250);
  style->shadowOffsetSpin->setValue(-4);
  EXPECT_EQ(s.ShadowOffset, -4);

  // Sizes a template cannot hold become the nearest it can.
  style->fontSizeBox->setEditText("0");
  // The size is held to the range 1 to 10000, so 0 becomes 1 and 100000 becomes 10000. An empty
  // box gives 20.
  EXPECT_EQ(s.FontSize, 1);
  style->fontSizeBox->setEditText("100000");
  EXPECT_EQ(s.FontSize, 10000);
  style->fontSizeBox->setEditText("");
  EXPECT_EQ(s.FontSize, 20);
}

TEST_F(TextStyleTest, SizeBoxTakesOnlyDigits) {
  TTextLayer *layer = AddText();
  style->fontSizeBox->lineEdit()->clear();
  // The letter is dropped as it is typed, so "3a6" reaches both the box and the layer as 36.
  TypeSize("3a6");
  EXPECT_EQ(style->fontSizeBox->currentText(), "36");
  EXPECT_EQ(layer->Settings.FontSize, 36);
  QTest::keyClick(style->fontSizeBox->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(style->fontSizeBox->currentText(), "36");
}

TEST_F(TextStyleTest, OutlineAndArcExcludeEachOther) {
  TTextLayer *layer = AddText();
  style->arcCheck->setChecked(true);
  EXPECT_TRUE(layer->Settings.ArcText);
  // Checking outline unchecks arc and clears ArcText. Below, checking arc again clears Stroke, so
  // at most one of the two stays on.
  style->outlineCheck->setChecked(true);
  EXPECT_TRUE(layer->Settings.Stroke);
  EXPECT_FALSE(style->arcCheck->isChecked());
  EXPECT_FALSE(layer->Settings.ArcText);
  style->arcCheck->setChecked(true);
  EXPECT_FALSE(layer->Settings.Stroke);
}

TEST_F(TextStyleTest, SwatchesAskForAColour) {
  TTextLayer *layer = AddText();
  const TextLayerSettings before = layer->Settings;
  // A right click opens no dialog, so the stub records no call.
  ClickSwatch(style->textColorSwatch, Qt::RightButton);
  EXPECT_TRUE(dialogs.Calls().isEmpty());

  // A cancelled colour dialog leaves the swatch at its red and the layer's colour as it was.
  dialogs.Answer(DialogAnswer::Cancelled(DialogKind::Color));
  ClickSwatch(style->textColorSwatch);
  EXPECT_EQ(style->textColorSwatch->Color(), QColor(Qt::red));
  EXPECT_EQ(layer->Settings.Color, before.Color);

  dialogs.Answer(DialogAnswer::Color(QColor(0x12, 0x34, 0x56)));
  ClickSwatch(style->shadowColorSwatch);
  EXPECT_EQ(style->shadowColorSwatch->Color(), QColor(0x12, 0x34, 0x56));
  // The colour is packed with blue in the high byte and red in the low byte, so (0x12, 0x34, 0x56)
  // is stored as 0x563412.
  EXPECT_EQ(layer->Settings.ShadowColor, 0x563412);
  // Two calls are counted: the cancelled one and this one. The right click made none.
  EXPECT_EQ(dialogs.Calls().size(), 2);
}

TEST_F(TextStyleTest, WithoutATextLayerOnlyTheControlsChange) {
  // An image layer selected: the swatch takes the colour, no layer changes.
  auto *image = new TImageLayer(QImage(8, 8, QImage::Format_RGB32), {}, {});
  app.LayerList.insert(0, image);
  editor->layerList->Reload();
  editor->layerList->setCurrentRow(0);
  dialogs.Answer(DialogAnswer::Color(QColor(Qt::green)));
  ClickSwatch(style->textColorSwatch);
  EXPECT_EQ(style->textColorSwatch->Color(), QColor(Qt::green));
  const ImageLayerSettings untouched = image->Settings;
  style->boldButton->setChecked(true);
  EXPECT_EQ(image->Settings.Opacity, untouched.Opacity);

  // Nothing selected: Cancel just closes.
  editor->layerList->clearSelection();
  style->show();
  // With no layer selected, Cancel only hides the dialog. The typed "48" stays in the box because
  // nothing is restored.
  style->fontSizeBox->setEditText("48");
  QTest::mouseClick(style->cancelButton, Qt::LeftButton);
  EXPECT_FALSE(style->isVisible());
  EXPECT_EQ(style->fontSizeBox->currentText(), "48");
}

TEST_F(TextStyleTest, CancelPutsBackWhatTheDialogFound) {
  TTextLayer *layer = AddText();
  style->show();
  QTest::mouseClick(style->trademarkButton, Qt::LeftButton); // appends "™" to the text
  EXPECT_EQ(layer->Lines, QStringList{"NEW TEXT WATERMARK\u2122"});
  style->fontSizeBox->setEditText("72");
  QTest::mouseClick(style->boldButton, Qt::LeftButton);
  QTest::mouseClick(style->alignRightButton, Qt::LeftButton);
  style->shadowCheck->setChecked(true);
  style->arcEndAngleSpin->setValue(45);
  dialogs.Answer(DialogAnswer::Color(QColor(Qt::blue)));
  ClickSwatch(style->fillColorSwatch);
  // The edits are confirmed to have reached the layer first, so the checks after Cancel show a
  // restore and not edits that never landed.
  ASSERT_EQ(layer->Settings.FontSize, 72);

  // Cancel puts back the values the dialog found when shown: size 18, left alignment, arc end 180,
  // and a yellow fill. Packed blue-high, yellow is 0x00ffff.
  QTest::mouseClick(style->cancelButton, Qt::LeftButton);
  EXPECT_FALSE(style->isVisible());
  const TextLayerSettings &s = layer->Settings;
  EXPECT_EQ(layer->Lines, QStringList{"NEW TEXT WATERMARK"});
  EXPECT_EQ(editor->textEdit->toPlainText(), "NEW TEXT WATERMARK");
  EXPECT_EQ(s.FontSize, 18);
  EXPECT_FALSE(s.Bold);
  EXPECT_TRUE(s.AlignLeft);
  EXPECT_FALSE(s.AlignRight);
  EXPECT_FALSE(s.Shadow);
  EXPECT_EQ(s.ArcEndAngle, 180);
  EXPECT_EQ(s.StrokeFillColor, 0x00ffff);
  EXPECT_EQ(style->fillColorSwatch->Color(), QColor(Qt::yellow));

  // OK keeps.
  style->show();
  style->fontSizeBox->setEditText("24");
  // The dialog is shown again before this edit, and OK leaves the new size 24 on the layer.
  QTest::mouseClick(style->okButton, Qt::LeftButton);
  EXPECT_EQ(s.FontSize, 24);
}

TEST_F(TextStyleTest, CancelPutsBackTheTextToTheLastLineBreak) {
  AddText();
  editor->textEdit->setPlainText("two\nlines\n");
  style->show();
  QTest::mouseClick(style->copyrightButton, Qt::LeftButton);
  QTest::mouseClick(style->registeredButton, Qt::LeftButton);
  // The symbol buttons append to the editor's text after its trailing line break.
  EXPECT_EQ(editor->textEdit->toPlainText(), "two\nlines\n\u00a9\u00ae");
  QTest::mouseClick(style->cancelButton, Qt::LeftButton);
  // Cancel cuts the text back to its last line break, which drops both appended symbols and keeps
  // the text that was set before showing.
  EXPECT_EQ(editor->textEdit->toPlainText(), "two\nlines\n");
}

TEST_F(TextStyleTest, SelectingALayerLoadsItsStyle) {
  TTextLayer *plain = AddText();
  TTextLayer *fancy = AddText();
  fancy->Settings.Shadow = true;
  fancy->Settings.ArcStartAngle = 100;
  fancy->Settings.FontSize = 40;
  plain->Settings.Italic = true;
  // Each AddText places the newest layer at row 0, so row 1 holds plain (italic) and row 0 holds
  // fancy.
  editor->layerList->setCurrentRow(1);
  EXPECT_TRUE(style->italicButton->isChecked());
  EXPECT_FALSE(style->shadowCheck->isChecked());
  editor->layerList->setCurrentRow(0);
  EXPECT_TRUE(style->shadowCheck->isChecked());
  // The stored arc start of 100 shows as 180 - 100 = 80.
  EXPECT_EQ(style->arcStartAngleSpin->value(), 80);
  EXPECT_EQ(style->fontSizeBox->currentText(), "40");
  EXPECT_FALSE(style->italicButton->isChecked());
  // Loading wrote nothing back.
  EXPECT_TRUE(plain->Settings.Italic);
  EXPECT_FALSE(fancy->Settings.Italic);
}

TEST_F(TextStyleTest, SizeChangesRefreshAutoSize) {
  TTextLayer *layer = AddText();
  editor->autoSizeCheck->setChecked(true);
  style->fontSizeBox->setEditText("64");
  // With auto size on, the relative values are the size over 640 and the gap over 480: 64 / 640
  // and 24 / 480.
  EXPECT_DOUBLE_EQ(layer->Settings.RelFontSize, 64.0 / 640);
  style->lineGapSpin->setValue(24);
  EXPECT_DOUBLE_EQ(layer->Settings.RelLineGap, 24.0 / 480);
}

} // namespace
} // namespace orv
