#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace orv {
namespace {

using test::EditorTest;

class TextStyleTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    Open();
  }
  void ClickSwatch(ColorSwatch *swatch, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(swatch, button, Qt::NoModifier, QPoint(5, 5));
  }
  void TypeSize(const QString &keys) {
    style->fontsizeBox->setFocus();
    QTest::keyClicks(style->fontsizeBox->lineEdit(), keys);
  }
};

TEST_F(TextStyleTest, ControlsWriteTheirFields) {
  EXPECT_EQ(style->windowTitle(), "Font");
  EXPECT_EQ(style->size(), QSize(338, 407));
  EXPECT_TRUE(style->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_GT(style->font_list1->count(), 0);
  TTextLayer *layer = AddText();
  const TMyTEXT_LAYER &s = layer->Settings;

  QTest::mouseClick(style->SpeedButton6, Qt::LeftButton);
  EXPECT_TRUE(s.AlignCenter);
  EXPECT_FALSE(s.AlignLeft);
  EXPECT_FALSE(s.AlignRight);
  QTest::mouseClick(style->checkbox16, Qt::LeftButton);
  EXPECT_TRUE(s.Bold);
  style->circle_box3->setValue(90);
  EXPECT_EQ(s.ArcEndAngle, 90);
  style->circle_box4->setValue(-20);
  EXPECT_EQ(s.ArcStartAngle, 200);
  style->circle_box1->setValue(150);
  EXPECT_EQ(s.ArcRadiusX, 150);
  style->bsSkinSpinEdit1->setValue(15);
  EXPECT_EQ(s.CharSpacing, 15);
  EXPECT_EQ(s.LineGap, 10);
  style->Scale_h->setValue(250);
  EXPECT_EQ(s.ScaleY, 250);
  style->edit2->setValue(-4);
  EXPECT_EQ(s.ShadowOffset, -4);

  style->fontsizeBox->setEditText("0");
  EXPECT_EQ(s.FontSize, 0);
  style->fontsizeBox->setEditText("");
  EXPECT_EQ(s.FontSize, 20);
}

TEST_F(TextStyleTest, SizeBoxTakesOnlyDigits) {
  TTextLayer *layer = AddText();
  style->fontsizeBox->lineEdit()->clear();
  TypeSize("3a6");
  EXPECT_EQ(style->fontsizeBox->currentText(), "36");
  EXPECT_EQ(layer->Settings.FontSize, 36);
  QTest::keyClick(style->fontsizeBox->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(style->fontsizeBox->currentText(), "36");
}

TEST_F(TextStyleTest, OutlineAndArcExcludeEachOther) {
  TTextLayer *layer = AddText();
  style->TEXT3D->setChecked(true);
  EXPECT_TRUE(layer->Settings.ArcText);
  style->TEXTStroke->setChecked(true);
  EXPECT_TRUE(layer->Settings.Stroke);
  EXPECT_FALSE(style->TEXT3D->isChecked());
  EXPECT_FALSE(layer->Settings.ArcText);
  style->TEXT3D->setChecked(true);
  EXPECT_FALSE(layer->Settings.Stroke);
}

TEST_F(TextStyleTest, SwatchesAskForAColour) {
  TTextLayer *layer = AddText();
  const TMyTEXT_LAYER before = layer->Settings;
  ClickSwatch(style->Shape12, Qt::RightButton);
  EXPECT_TRUE(dialogs.calls().isEmpty());

  dialogs.answer(DialogAnswer::Cancelled(DialogKind::Color));
  ClickSwatch(style->Shape12);
  EXPECT_EQ(style->Shape12->Color(), QColor(Qt::red));
  EXPECT_EQ(layer->Settings.Color, before.Color);

  dialogs.answer(DialogAnswer::Color(QColor(0x12, 0x34, 0x56)));
  ClickSwatch(style->Shape43);
  EXPECT_EQ(style->Shape43->Color(), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(layer->Settings.ShadowColor, 0x563412);
  EXPECT_EQ(dialogs.calls().size(), 2);
}

TEST_F(TextStyleTest, WithoutATextLayerOnlyTheControlsChange) {
  // An image layer selected: the swatch takes the colour, no layer changes.
  auto *image = new TImageLayer(QImage(8, 8, QImage::Format_RGB32), {}, {});
  app.LayerList.insert(0, image);
  editor->layer_list->Reload();
  editor->layer_list->setCurrentRow(0);
  dialogs.answer(DialogAnswer::Color(QColor(Qt::green)));
  ClickSwatch(style->Shape12);
  EXPECT_EQ(style->Shape12->Color(), QColor(Qt::green));
  const TMyIMAGE_LAYER untouched = image->Settings;
  style->checkbox16->setChecked(true);
  EXPECT_EQ(image->Settings.Opacity, untouched.Opacity);

  // Nothing selected: Cancel just closes.
  editor->layer_list->clearSelection();
  style->show();
  style->fontsizeBox->setEditText("48");
  QTest::mouseClick(style->ZemButton1, Qt::LeftButton);
  EXPECT_FALSE(style->isVisible());
  EXPECT_EQ(style->fontsizeBox->currentText(), "48");
}

TEST_F(TextStyleTest, CancelPutsBackWhatTheDialogFound) {
  TTextLayer *layer = AddText();
  style->show();
  QTest::mouseClick(style->SpeedButton2, Qt::LeftButton); // appends "™" to the text
  EXPECT_EQ(layer->Lines, QStringList{"NEW TEXT WATERMARK\u2122"});
  style->fontsizeBox->setEditText("72");
  QTest::mouseClick(style->checkbox16, Qt::LeftButton);
  QTest::mouseClick(style->SpeedButton7, Qt::LeftButton);
  style->CheckBox14->setChecked(true);
  style->circle_box3->setValue(45);
  dialogs.answer(DialogAnswer::Color(QColor(Qt::blue)));
  ClickSwatch(style->Shape1);
  ASSERT_EQ(layer->Settings.FontSize, 72);

  QTest::mouseClick(style->ZemButton1, Qt::LeftButton);
  EXPECT_FALSE(style->isVisible());
  const TMyTEXT_LAYER &s = layer->Settings;
  EXPECT_EQ(layer->Lines, QStringList{"NEW TEXT WATERMARK"});
  EXPECT_EQ(editor->Memo1->toPlainText(), "NEW TEXT WATERMARK");
  EXPECT_EQ(s.FontSize, 18);
  EXPECT_FALSE(s.Bold);
  EXPECT_TRUE(s.AlignLeft);
  EXPECT_FALSE(s.AlignRight);
  EXPECT_FALSE(s.Shadow);
  EXPECT_EQ(s.ArcEndAngle, 180);
  EXPECT_EQ(s.StrokeFillColor, 0x00ffff);
  EXPECT_EQ(style->Shape1->Color(), QColor(Qt::yellow));

  // OK keeps.
  style->show();
  style->fontsizeBox->setEditText("24");
  QTest::mouseClick(style->ADD_TEXT_BUTTON, Qt::LeftButton);
  EXPECT_EQ(s.FontSize, 24);
}

TEST_F(TextStyleTest, SelectingALayerLoadsItsStyle) {
  TTextLayer *plain = AddText();
  TTextLayer *fancy = AddText();
  fancy->Settings.Shadow = true;
  fancy->Settings.ArcStartAngle = 100;
  fancy->Settings.FontSize = 40;
  plain->Settings.Italic = true;
  editor->layer_list->setCurrentRow(1);
  EXPECT_TRUE(style->CheckBox9->isChecked());
  EXPECT_FALSE(style->CheckBox14->isChecked());
  editor->layer_list->setCurrentRow(0);
  EXPECT_TRUE(style->CheckBox14->isChecked());
  EXPECT_EQ(style->circle_box4->value(), 80);
  EXPECT_EQ(style->fontsizeBox->currentText(), "40");
  EXPECT_FALSE(style->CheckBox9->isChecked());
  // Loading wrote nothing back.
  EXPECT_TRUE(plain->Settings.Italic);
  EXPECT_FALSE(fancy->Settings.Italic);
}

TEST_F(TextStyleTest, SizeChangesRefreshAutoSize) {
  TTextLayer *layer = AddText();
  editor->AutoSizeCheck->setChecked(true);
  style->fontsizeBox->setEditText("64");
  EXPECT_DOUBLE_EQ(layer->Settings.RelFontSize, 64.0 / 640);
  style->LabeledEdit1->setValue(24);
  EXPECT_DOUBLE_EQ(layer->Settings.RelLineGap, 24.0 / 480);
}

} // namespace
} // namespace orv
