/*
 * Tests for the image watermark editor. The fixture builds ImageEditor over app state, editor
 * state, recording dialogs, a decoder and settings kept in a temporary folder, and replaces
 * ShowGallery with a stub that counts its calls and writes galleryChoice into app.ChosenImageFile,
 * so Choose() stands in for picking a picture in the gallery. The tests check the window layout,
 * defaults of new layers, the remembered choice, knob tracks, position presets, picking and
 * dragging in the display, keyframes and thumbnail placement.
 */
#include <QImageWriter>
#include <QSettings>
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "editors/image_editor.h"
#include "support/picture_fixtures.h"

namespace orv {
namespace {

using test::DragKnob;
using test::EditorClip;
using test::SendMove;

// The image editor opened on the test clip, with its own settings file and a gallery that
// answers as a test says.
class ImageEditorTest : public ::testing::Test {
protected:
  // Adds the test clip as a source and writes a red 128 x 64 logo used by most tests.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(EditorClip().isEmpty());
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    test::AddEditorClipSource(app);
    logo = Picture("logo.png", QSize(128, 64), Qt::red);
  }
  // An empty galleryChoice leaves app.ChosenImageFile as it was, which is how a cancelled gallery
  // is modelled.
  void Make() {
    editor = std::make_unique<ImageEditor>(app, editorState, dialogs, decoder, Ini());
    editor->ShowGallery = [this](QWidget *) {
      ++galleryShown;
      if (!galleryChoice.isEmpty()) app.ChosenImageFile = galleryChoice;
    };
  }
  // An editor already made by Make() is reused; once shown, the decoder is expected to have opened
  // the clip.
  void Open() {
    if (!editor) Make();
    editor->show();
    ASSERT_TRUE(decoder.IsOpen());
  }
  void TearDown() override { editor.reset(); }

  // Both Folders entries are the temporary folder, and every call makes a new SetupIni over it.
  SetupIni Ini() const { return SetupIni(Folders{folder.path() + "/", folder.path() + "/"}); }
  QString Picture(const QString &name, QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = folder.path() + "/" + name;
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // The cast takes for granted that layer i is an image layer.
  TImageLayer *Image(int i) { return static_cast<TImageLayer *>(app.LayerList[i]); }
  // The new layer lands at index 0, the top of LayerList.
  TImageLayer *AddImage() {
    editor->onAddLayerClicked();
    return Image(0);
  }
  // Maps a picture pixel to a display point: target corner plus the pixel's centre times the
  // scale; with scale 0.75 and the target at (0, 0), x = 100 gives 75.375, rounded to 75.
  QPoint DisplayPoint(double x, double y) const {
    const DisplayMapping m = editor->display->Mapping();
    return (m.Target().topLeft() + QPointF(x + 0.5, y + 0.5) * m.Scale()).toPoint();
  }
  void Choose(const QString &file) {
    galleryChoice = file;
    editor->onChooseClicked();
  }

  QTemporaryDir folder;
  AppState app;
  EditorState editorState;
  RecordingDialogs dialogs;
  TFFDecoder decoder;
  std::unique_ptr<ImageEditor> editor;
  QString logo;
  QString galleryChoice;
  int galleryShown = 0;
};

// The knob track runs from 669 to 711 for 0 to 200 percent, so 100 sits at 669 + 21 = 690; opacity
// starts at 711, the right end.
TEST_F(ImageEditorTest, OpensWithTheLayoutOfTheWindowAndItsStartValues) {
  Open();
  EXPECT_EQ(editor->windowTitle(), "Image Watermark");
  EXPECT_EQ(editor->size(), QSize(896, 585));
  EXPECT_EQ(editor->display->geometry(), QRect(0, 24, 481, 361));
  EXPECT_EQ(editor->layerList->geometry(), QRect(744, 80, 144, 325));
  EXPECT_EQ(editor->thumbnail->geometry(), QRect(497, 57, 120, 120));
  EXPECT_EQ(editor->widthKnob->x(), 690);
  EXPECT_EQ(editor->heightKnob->x(), 690);
  EXPECT_EQ(editor->widthLabel->text(), "100");
  EXPECT_EQ(editor->opacityKnob->x(), 711);
  EXPECT_EQ(editor->rotationKnob->x(), 551);
  EXPECT_EQ(editor->tileGapKnob->x(), 639);
  EXPECT_TRUE(editor->SizeLocked());
  QStringList modes;
  for (int i = 0; i < editor->blendModeBox->count(); ++i)
    modes << editor->blendModeBox->itemText(i);
  EXPECT_EQ(modes, QStringList({"Normal", "Linear Dodge", "Linear Burn", "Multiply", "Screen",
                                "Lighten", "Darken", "Exclusion", "Difference"}));
  // No picture chosen yet: the built-in one, and nothing to loop.
  EXPECT_EQ(editor->ThumbPicture().size(), ImageEditor::DefaultPicture().size());
  EXPECT_FALSE(editor->keepLoopCheck->isEnabled());
}

// Before any choice a layer gets the built-in picture; afterwards twenty layers check that every
// start position stays within 40 to 59 on both axes and every other default is fixed.
TEST_F(ImageEditorTest, NewLayersTakeTheChosenPictureOrTheBuiltInOne) {
  Open();
  TImageLayer *plain = AddImage();
  EXPECT_EQ(plain->Picture.size(), ImageEditor::DefaultPicture().size());
  Choose(logo);
  for (int round = 0; round < 20; ++round) {
    TImageLayer *layer = AddImage();
    const ImageLayerSettings &s = layer->Settings;
    EXPECT_GE(s.PosX, 40);
    EXPECT_LE(s.PosX, 59);
    EXPECT_GE(s.PosY, 40);
    EXPECT_LE(s.PosY, 59);
    EXPECT_EQ(s.ScaleW, 100);
    EXPECT_EQ(s.ScaleH, 100);
    EXPECT_EQ(s.Opacity, 255);
    EXPECT_EQ(s.BlendMode, 0);
    EXPECT_FALSE(s.Tiled);
    EXPECT_TRUE(layer->LoopAnimation);
    EXPECT_EQ(layer->FileName, logo);
    EXPECT_EQ(layer->Picture.size(), QSize(128, 64));
  }
  EXPECT_EQ(app.CurrentLayer, 0);
  EXPECT_EQ(editor->layerList->currentRow(), 0);
}

// A readable picture is shown and written to the settings; an unreadable one changes neither.
TEST_F(ImageEditorTest, TheChosenPictureIsRememberedAndAnUnreadableOneChangesNothing) {
  Make();
  editor->LoadChosenImage(logo);
  EXPECT_EQ(editor->ThumbPicture().size(), QSize(128, 64));
  EXPECT_EQ(Ini().Logo(), logo);

  const QString text = folder.path() + "/not a picture.png";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello");
  f.close();
  editor->LoadChosenImage(text);
  EXPECT_EQ(editor->ThumbPicture().size(), QSize(128, 64));
  EXPECT_EQ(Ini().Logo(), logo) << "a picture that cannot be read is not remembered";

  // The next window starts on the remembered picture.
  editor.reset();
  // Cleared so the value seen after Make() can only come from the remembered setting.
  app.ChosenImageFile.clear();
  Make();
  EXPECT_EQ(app.ChosenImageFile, logo);
  EXPECT_EQ(editor->ThumbPicture().size(), QSize(128, 64));
}

// Keep looping is offered only while the chosen picture has more than one frame.
TEST_F(ImageEditorTest, KeepLoopingFollowsThePicturesFrameCount) {
  const QString gif = folder.path() + "/anim.gif";
  QFile file(gif);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(test::GifOfColours(3, 10));
  file.close();
  Open();
  Choose(gif);
  EXPECT_TRUE(editor->ChosenImageAnimated());
  EXPECT_TRUE(editor->keepLoopCheck->isEnabled());
  Choose(logo);
  EXPECT_FALSE(editor->ChosenImageAnimated());
  EXPECT_FALSE(editor->keepLoopCheck->isEnabled());
}

// DrawnWidth takes the picture's 128 pixels, and RelWidth relates it to a 640-wide frame: 128 /
// 640 = 0.2.
TEST_F(ImageEditorTest, ChoosingGivesTheSelectedLayerThePictureAndCancelGivesTheLastChoice) {
  const QString blue = Picture("blue.png", QSize(60, 30), Qt::blue);
  Open();
  TImageLayer *layer = AddImage();
  Choose(logo);
  EXPECT_EQ(layer->FileName, logo);
  EXPECT_EQ(layer->Picture.size(), QSize(128, 64));
  EXPECT_EQ(layer->Settings.DrawnWidth, 128);
  EXPECT_EQ(layer->Settings.DrawnHeight, 64);
  EXPECT_DOUBLE_EQ(layer->Settings.RelWidth, 128.0 / 640);

  // Another layer gets its own picture; cancelling the gallery then re-applies the choice
  // that stands, the logo, to the selected layer.
  TImageLayer *second = AddImage();
  Choose(blue);
  EXPECT_EQ(second->Picture.size(), QSize(60, 30));
  // The layer is switched to the logo by hand, so only a re-application of the standing choice can
  // bring back blue.
  second->FileName = logo;
  second->LoadFrame(0);
  Choose(QString()); // cancelled
  EXPECT_EQ(galleryShown, 3);
  EXPECT_EQ(second->FileName, blue);
  EXPECT_EQ(second->Picture.size(), QSize(60, 30));
}

// The 42-pixel track maps to 0 to 200 percent; 21 pixels right of 690 reaches 711, which is 200.
TEST_F(ImageEditorTest, SizeKnobsMoveTogetherWhileLockedAndStayInTheirTrack) {
  Open();
  TImageLayer *layer = AddImage();
  DragKnob(editor->widthKnob, 21); // to the right end
  EXPECT_EQ(editor->widthKnob->x(), 711);
  EXPECT_EQ(editor->heightKnob->x(), 711);
  EXPECT_EQ(layer->Settings.ScaleW, 200);
  EXPECT_EQ(layer->Settings.ScaleH, 200);
  EXPECT_EQ(editor->heightLabel->text(), "200");

  editor->onSizeLockClicked();
  EXPECT_FALSE(editor->SizeLocked());
  DragKnob(editor->widthKnob, -42); // to the left end
  EXPECT_EQ(editor->widthKnob->x(), 669);
  EXPECT_EQ(layer->Settings.ScaleW, 0);
  EXPECT_EQ(layer->Settings.ScaleH, 200) << "unlocked, the height stays";
  DragKnob(editor->widthKnob, -1); // past the end: refused
  EXPECT_EQ(editor->widthKnob->x(), 669);

  // Locked again with the knobs apart: a move that would take one out of its track leaves
  // that one where it is.
  editor->onSizeLockClicked();
  DragKnob(editor->widthKnob, 10);
  EXPECT_EQ(editor->widthKnob->x(), 679);
  EXPECT_EQ(editor->heightKnob->x(), 711);
  // (679 - 669) / 42 * 200 = 47.6, rounded to 48; the height knob at 711 would have gone to 721,
  // outside the track, so it and ScaleH stay.
  EXPECT_EQ(layer->Settings.ScaleW, 48);
  EXPECT_EQ(layer->Settings.ScaleH, 200);
}

// The preview is rendered first so the layer has measured its drawn picture before auto size
// relates it to the frame.
TEST_F(ImageEditorTest, AutoSizeLocksTheHeightAndMeasuresTheWidthAgain) {
  Open();
  Choose(logo);
  TImageLayer *layer = AddImage();
  editor->RenderPreview();
  editor->autoSizeCheck->click();
  EXPECT_TRUE(layer->Settings.AutoSize);
  EXPECT_FALSE(editor->heightKnob->isEnabled());
  EXPECT_DOUBLE_EQ(layer->Settings.RelWidth, 128.0 / 640);
  DragKnob(editor->widthKnob, 21); // 200 %: the picture is drawn larger, then related again
  EXPECT_TRUE(layer->Settings.AutoSize);
  EXPECT_GT(layer->Settings.RelWidth, 128.0 / 640);
  editor->autoSizeCheck->click();
  EXPECT_TRUE(editor->heightKnob->isEnabled());
  EXPECT_FALSE(layer->Settings.AutoSize);
}

// Presets are numbered as on a keypad; positions are percents of a 640 x 480 frame with the 128 x
// 64 picture kept inside, and the top-left corner keeps a margin of 5.
TEST_F(ImageEditorTest, PresetsPutThePicturesEdgeOnTheFramesEdge) {
  Open();
  TImageLayer *layer = AddImage();
  layer->Settings.DrawnWidth = 128;
  layer->Settings.DrawnHeight = 64;
  const struct {
    int preset;
    double x, y;
  } cases[] = {
      {3, 80, 5},  // top right: round((640 - 128) / 640 * 100)
      {1, 5, 5},   // top left keeps a margin
      {5, 40, 43}, // centre: round(256 / 640 * 100), round(208 / 480 * 100)
      {9, 80, 87}, // bottom right: round(416 / 480 * 100)
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.preset);
    editor->onPresetClicked(c.preset);
    layer->Settings.DrawnWidth = 128; // a render in between measured the real picture
    layer->Settings.DrawnHeight = 64;
    EXPECT_EQ(layer->Settings.PosX, c.x);
    EXPECT_EQ(layer->Settings.PosY, c.y);
  }
}

// Layers are added on top, so index 0 is the visible untiled layer, 1 the hidden one and 2 the
// tiled one; PosX 10 puts its left edge at 10 % of 640 = 64.
TEST_F(ImageEditorTest, OnlyVisibleUntiledImageLayersArePickedAndDragged) {
  Open();
  Choose(logo);
  TImageLayer *tiled = AddImage();
  tiled->Settings.Tiled = true;
  TImageLayer *hidden = AddImage();
  hidden->Visible = false;
  TImageLayer *layer = AddImage();
  layer->Settings.PosX = 10;
  layer->Settings.PosY = 10;
  editor->RenderPreview();
  ASSERT_EQ(layer->Settings.Bounds.Left, 64);
  EXPECT_TRUE(editor->Pickable(0));
  EXPECT_FALSE(editor->Pickable(1)) << "hidden";
  EXPECT_FALSE(editor->Pickable(2)) << "tiled";

  // A drag moves the top-left corner and writes into the selected key as well.
  editor->timeline->onAddKeyClicked();
  ASSERT_EQ(layer->Settings.CurrentKey, 0);
  QWidget *display = editor->display;
  // A move of 64 picture pixels is 10 % of 640, so PosX goes from 10 to 20; the later vertical
  // move of 48 is dropped because Shift keeps the axis moved first.
  SendMove(display, DisplayPoint(100, 70), Qt::NoButton);
  QTest::mousePress(display, Qt::LeftButton, Qt::NoModifier, DisplayPoint(100, 70));
  SendMove(display, DisplayPoint(100, 70), Qt::LeftButton, Qt::ShiftModifier);
  SendMove(display, DisplayPoint(164, 70), Qt::LeftButton, Qt::ShiftModifier);
  SendMove(display, DisplayPoint(164, 118), Qt::LeftButton, Qt::ShiftModifier);
  QTest::mouseRelease(display, Qt::LeftButton, Qt::NoModifier, DisplayPoint(164, 118));
  EXPECT_NEAR(layer->Settings.PosX, 20, 0.01);
  EXPECT_NEAR(layer->Settings.PosY, 10, 0.01) << "Shift keeps the first axis";
  EXPECT_EQ(layer->Keys[0]->PosX, layer->Settings.PosX);
  EXPECT_EQ(editor->posXSpin->value(), layer->Settings.PosX);

  // Frozen others: only the current layer can be picked.
  editor->freezeButton->Clicked();
  // The hidden layer is made visible again so that only the freeze explains why it cannot be
  // picked.
  app.CurrentLayer = 0;
  hidden->Visible = true;
  EXPECT_FALSE(editor->Pickable(1));
  EXPECT_TRUE(editor->Pickable(0));
}

TEST_F(ImageEditorTest, AnimatedFieldsGoIntoTheSelectedKeyAndTheOthersDoNot) {
  Open();
  TImageLayer *layer = AddImage();
  editor->timeline->onAddKeyClicked();
  ASSERT_EQ(layer->Settings.CurrentKey, 0);
  // From 690, -10 gives 680, and round(11 / 42 * 200) = 52; the lock carries the height with it.
  DragKnob(editor->widthKnob, -10);
  DragKnob(editor->opacityKnob, -80);
  DragKnob(editor->rotationKnob, 40);
  editor->blendModeBox->setCurrentIndex(3);
  editor->tileGapKnob->move(639, editor->tileGapKnob->y());
  DragKnob(editor->tileGapKnob, 36);
  const ImageLayerSettings &key = *layer->Keys[0];
  EXPECT_EQ(key.ScaleW, layer->Settings.ScaleW);
  EXPECT_EQ(key.ScaleW, 52);
  EXPECT_EQ(key.ScaleH, 52);
  EXPECT_EQ(key.Opacity, 128);
  EXPECT_EQ(key.RotationDial, 90);
  EXPECT_EQ(layer->Settings.BlendMode, 3);
  EXPECT_EQ(key.BlendMode, 0) << "blending is not keyed";
  EXPECT_EQ(layer->Settings.TileGap, 50);
  EXPECT_EQ(key.TileGap, 0) << "the gap is not keyed";
}

// A key is added at the start with rotation 90, then the cursor moves to 3 s, where no key lies.
TEST_F(ImageEditorTest, TypedPlaceAndTurnsBetweenKeysGoIntoTheNextKey) {
  Open();
  TImageLayer *layer = AddImage();
  DragKnob(editor->rotationKnob, 40);       // 90 degrees
  editor->timeline->onMinuteScaleClicked(); // second scale: 3 s lies at x = 160
  editor->timeline->onAddKeyClicked();
  ASSERT_EQ(layer->Keys.size(), 1u);
  const double keyedX = layer->Keys[0]->PosX;
  QTest::mousePress(editor->timeline->strip, Qt::LeftButton, Qt::NoModifier, QPoint(160, 20));
  QTest::mouseRelease(editor->timeline->strip, Qt::LeftButton, Qt::NoModifier, QPoint(160, 20));
  // -1 means the cursor is on no key, so typed values are not written into key 0.
  ASSERT_EQ(layer->Settings.CurrentKey, -1);

  editor->posXSpin->selectAll();
  QTest::keyClicks(editor->posXSpin, "60");
  QTest::keyClick(editor->posXSpin, Qt::Key_Return);
  editor->rotationSpin->selectAll();
  QTest::keyClicks(editor->rotationSpin, "3");
  QTest::keyClick(editor->rotationSpin, Qt::Key_Return);
  QTest::mouseClick(editor->timeline->addKeyButton, Qt::LeftButton);

  ASSERT_EQ(layer->Keys.size(), 2u);
  // The typed place and turn go into the new key while key 0 keeps its X and its rotation of 90.
  EXPECT_DOUBLE_EQ(layer->Keys[1]->PosX, 60);
  EXPECT_EQ(layer->Keys[1]->RotationDial, 90);
  EXPECT_EQ(layer->Keys[1]->Rotation, 270);
  EXPECT_EQ(layer->Keys[1]->ScaleW, layer->Keys[0]->ScaleW) << "what was not typed stays keyed";
  EXPECT_DOUBLE_EQ(layer->Keys[0]->PosX, keyedX);
  EXPECT_EQ(layer->Keys[0]->Rotation, 90);
}

// Pictures are scaled to fit a 120 x 120 box, centred: 200 x 100 becomes 120 x 60 at y = 30, 1 x
// 1000 keeps a width of one pixel at x = 60, and a zero side gives an empty rectangle.
TEST_F(ImageEditorTest, ThumbnailsFitTheirBoxCentred) {
  const struct {
    QSize picture;
    QRect place;
  } cases[] = {
      {{200, 100}, {0, 30, 120, 60}},
      {{100, 200}, {30, 0, 60, 120}},
      {{120, 120}, {0, 0, 120, 120}},
      {{1, 1000}, {60, 0, 1, 120}},
      {{0, 10}, {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ThumbnailView::Placement(c.picture, {120, 120}), c.place)
        << c.picture.width() << "x" << c.picture.height();
  }
}

// The first layer gets the logo and odd settings, the second takes blue; selecting row 1 must
// bring back the first layer's picture and controls.
TEST_F(ImageEditorTest, SelectingALayerShowsItsPictureAndSettings) {
  const QString blue = Picture("blue.png", QSize(60, 30), Qt::blue);
  Open();
  Choose(logo);
  TImageLayer *first = AddImage();
  first->Settings.ScaleW = 50;
  first->Settings.ScaleH = 150;
  first->Settings.BlendMode = 7;
  first->Settings.AutoSize = true;
  first->LoopAnimation = false;
  AddImage();
  Choose(blue); // the new, selected layer takes it
  EXPECT_EQ(editor->ThumbPicture().size(), QSize(60, 30));
  editor->layerList->setCurrentRow(1);
  EXPECT_EQ(editor->ThumbPicture().size(), QSize(128, 64));
  EXPECT_EQ(editor->widthKnob->x(), 669 + 10); // round(50 * 0.21)
  // round(150 * 0.21) = round(31.5) = 32.
  EXPECT_EQ(editor->heightKnob->x(), 669 + 32);
  EXPECT_EQ(editor->blendModeBox->currentIndex(), 7);
  EXPECT_TRUE(editor->autoSizeCheck->isChecked());
  EXPECT_FALSE(editor->heightKnob->isEnabled());
  EXPECT_FALSE(editor->keepLoopCheck->isChecked());
  EXPECT_EQ(app.ChosenImageFile, blue) << "selecting shows, it does not choose";
}

} // namespace
} // namespace orv
