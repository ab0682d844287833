/*
 * Round-trip tests for watermark templates. Layers are built in code with nearly every field away
 * from its default, written by SerializeTemplate, read back by ParseTemplate and compared field by
 * field through the ExpectSame helpers. The fixture makes a fresh temporary folder holding a
 * templates folder, a pics folder below it and an elsewhere folder, each with the same small PNG,
 * so image layers can name a picture beside, below or outside the template. One test checks each
 * layer kind alone and the picture name written to JSON. Another checks a whole watermark with
 * effects and output choices, and the last checks how SaveTemplateFile treats an existing file and
 * a missing folder.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "output/output_keys.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

// Reading as a user does who agreed to pictures outside the template's folder.
TemplateReadOptions AnywhereOptions() {
  // Only the first test uses this, for its case whose picture lies in the elsewhere folder outside
  // the template's folder.
  TemplateReadOptions options;
  options.allowOutsidePictures = true;
  return options;
}

// Field by field, every field a template keeps (drawing's outputs such as Bounds are not).
#define SAME(f) EXPECT_EQ(a.f, b.f) << where << "." #f

// Every comparison is an EXPECT, so one mismatch does not stop the rest. Each message carries
// where plus the field name, for example layers[0].keys[1].PosX once ExpectSameKeyed has added its
// suffix.
void ExpectSame(const TextLayerSettings &a, const TextLayerSettings &b, const std::string &where) {
  SAME(PosX);
  SAME(PosY);
  SAME(AutoSize);
  SAME(RelFontSize);
  SAME(RelLineGap);
  SAME(Opacity);
  SAME(Color);
  SAME(Rotation);
  SAME(RotationDial);
  SAME(Tiled);
  SAME(TileGap);
  SAME(Scrolling);
  SAME(ScrollDirection);
  SAME(ScrollBoxSize);
  SAME(ScrollMsPerPixel);
  SAME(ScrollRepeat);
  SAME(FadeIn);
  SAME(FadeOut);
  SAME(Bold);
  SAME(Italic);
  SAME(FontName);
  SAME(FontSize);
  SAME(LineGap);
  SAME(CharSpacing);
  SAME(AlignLeft);
  SAME(AlignCenter);
  SAME(AlignRight);
  SAME(ScaleX);
  SAME(ScaleY);
  SAME(Shadow);
  SAME(ShadowColor);
  SAME(ShadowOffset);
  SAME(Stroke);
  SAME(StrokeWidth);
  SAME(StrokeFill);
  SAME(StrokeFillColor);
  SAME(ArcText);
  SAME(ArcRadiusX);
  SAME(ArcRadiusY);
  SAME(ArcEndAngle);
  SAME(ArcStartAngle);
  SAME(KeyTime);
  SAME(CurrentKey);
}

// The list must grow whenever ImageLayerSettings gains a field the template keeps; otherwise a
// field lost on reading would go unnoticed.
void ExpectSame(const ImageLayerSettings &a, const ImageLayerSettings &b,
                const std::string &where) {
  SAME(PosX);
  SAME(PosY);
  SAME(ScaleW);
  SAME(ScaleH);
  SAME(Opacity);
  SAME(Rotation);
  SAME(RotationDial);
  SAME(BlendMode);
  SAME(Tiled);
  SAME(TileGap);
  SAME(AutoSize);
  SAME(RelWidth);
  SAME(KeyTime);
  SAME(CurrentKey);
}

// Both Rotation and AppliedRotation are compared, so a curve whose turn is already folded into its
// points must read back with both unchanged.
void ExpectSame(const ShapeLayerSettings &a, const ShapeLayerSettings &b,
                const std::string &where) {
  SAME(PosX);
  SAME(PosY);
  SAME(Opacity);
  SAME(Rotation);
  SAME(AppliedRotation);
  SAME(RotationDial);
  SAME(LineWidth);
  SAME(Points);
  SAME(LineColor);
  SAME(FillColor);
  SAME(Arrow);
  SAME(ArrowSize);
  SAME(Closed);
  SAME(Filled);
  SAME(Tiled);
  SAME(KeyTime);
  SAME(CurrentKey);
}
#undef SAME

// Compares the live settings first, then each key in order; Keys holds owning pointers, hence the
// dereference. The ASSERT on the count returns from this helper only, so the caller's other checks
// still run, and it keeps the loop from indexing past the shorter list.
template <typename Layer>
void ExpectSameKeyed(const Layer &a, const Layer &b, const std::string &where) {
  ExpectSame(a.Settings, b.Settings, where + ".settings");
  ASSERT_EQ(a.Keys.size(), b.Keys.size()) << where;
  for (size_t i = 0; i < a.Keys.size(); ++i)
    ExpectSame(*a.Keys[i], *b.Keys[i], where + ".keys[" + std::to_string(i) + "]");
}

// Kind and Visible are checked for every layer. Kind is asserted first so that a pair of different
// kinds stops before the casts below, whose result for b is used without a null check.
void ExpectSameLayer(const TLayer *a, const TLayer *b, const std::string &where) {
  ASSERT_EQ(a->Kind, b->Kind) << where;
  EXPECT_EQ(a->Visible, b->Visible) << where;
  if (auto *text = dynamic_cast<const TTextLayer *>(a)) {
    const auto *other = dynamic_cast<const TTextLayer *>(b);
    EXPECT_EQ(text->Lines, other->Lines) << where;
    ExpectSameKeyed(*text, *other, where);
  } else if (auto *image = dynamic_cast<const TImageLayer *>(a)) {
    const auto *other = dynamic_cast<const TImageLayer *>(b);
    // Both paths are cleaned, so the detour case with .. and . segments still matches however the
    // reader joins the stored name to the template folder.
    EXPECT_EQ(QDir::cleanPath(image->FileName), QDir::cleanPath(other->FileName)) << where;
    EXPECT_EQ(image->LoopAnimation, other->LoopAnimation) << where;
    EXPECT_EQ(image->Picture, other->Picture) << where;
    ExpectSameKeyed(*image, *other, where);
  } else if (auto *shape = dynamic_cast<const TShapeLayer *>(a)) {
    const auto *other = dynamic_cast<const TShapeLayer *>(b);
    EXPECT_EQ(shape->ShapeType, other->ShapeType) << where;
    ExpectSameKeyed(*shape, *other, where);
  } else {
    // Reached for a layer type with no branch here, so the test fails instead of passing a layer
    // it never compared.
    ADD_FAILURE() << where << ": a kind this test does not know";
  }
}

// Appends a copy of from as a new key at time at, then returns that copy so the caller can change
// single fields on it. The reference stays valid after later push_back calls because it points
// into the heap object the unique_ptr owns, not into the vector.
template <typename Record> Record &AddKey(KeyList<Record> &keys, const Record &from, int64_t at) {
  keys.push_back(std::make_unique<Record>(from));
  keys.back()->KeyTime = at;
  return *keys.back();
}

// A text layer with no field at its default, keys that change many fields, and lines that
// need escaping.
TLayer *FullTextLayer() {
  // The lines hold a non-ASCII symbol and letters, embedded quotes, an empty line, a backslash and
  // a tab, all of which JSON must escape or carry as UTF-8.
  auto *layer = new TTextLayer({"© Zoë \"quoted\"", "", "back\\slash\ttab"});
  TextLayerSettings &s = layer->Settings;
  // The initialisation is positional: the values follow TextLayerSettings' declaration order, so
  // reordering that struct silently moves them into other fields.
  s = {12.345678901234567,
       -7.25,
       {1, 2, 3, 4},
       true,
       0.3,
       -1.5,
       9,
       8,
       7,
       201,
       0x123456,
       1080,
       45,
       true,
       17,
       true,
       1,
       321.5,
       12.25,
       true,
       true,
       true,
       true,
       true,
       "DejaVu Sans",
       44,
       -3,
       2,
       false,
       false,
       true,
       150,
       80,
       true,
       0x00FF00,
       -4,
       true,
       3,
       true,
       static_cast<TColor>(0x80000005),
       true,
       120,
       90,
       270,
       -90,
       0,
       1};
  // The first key changes only Opacity; the second test expects it written as exactly KeyTime and
  // Opacity.
  AddKey(layer->Keys, s, 0).Opacity = 0;
  // A second key changes several fields at once, including alignment moved from right to centre, a
  // new font name and a Rotation of -720.
  TextLayerSettings &moved = AddKey(layer->Keys, s, 2'500'000);
  moved.PosX = 80.5;
  moved.AlignRight = false;
  moved.AlignCenter = true;
  moved.Color = 0xFFFFFF;
  moved.Rotation = -720;
  moved.FontName = "Serif";
  AddKey(layer->Keys, s, 9'007'199'254'740'992).ScaleX = 500; // 2^53: the last exact integer
  // LastKey points at the final key; ExpectSameLayer does not compare it.
  layer->LastKey = layer->Keys.back().get();
  return layer;
}

TLayer *PlainTextLayer() {
  // Starts from the new-layer defaults and only hides the layer, so Visible false must survive
  // even when every other field is at its default.
  auto *layer = new TTextLayer(NewTextLayerLines());
  layer->Settings = NewTextLayerSettings();
  layer->Visible = false;
  return layer;
}

TLayer *ImageLayer(const QString &file) {
  // Both QImage arguments are empty; the file name is the only link to the PNG the fixture wrote.
  auto *layer = new TImageLayer(QImage(), file, QImage());
  ImageLayerSettings &s = layer->Settings;
  // Positional like the text settings. The keys below add a zero-opacity key at 0 and a key at
  // 1'000'000 that sets both scales to 200 and changes BlendMode.
  s = {33.5, 66.25, 150, 40, {5, 6, 7, 8}, 128, -450, 270, 6, true, 12, true, 0.75, 99, 98, 0, 2};
  layer->LoopAnimation = false;
  AddKey(layer->Keys, s, 0).Opacity = 0;
  ImageLayerSettings &grown = AddKey(layer->Keys, s, 1'000'000);
  grown.ScaleW = grown.ScaleH = 200;
  grown.BlendMode = 8;
  return layer;
}

TFixedPoint Px(double x, double y) {
  // Converts to 16.16 fixed point by multiplying by 65536 and truncating toward zero: Px(10.5,
  // 20.25) gives (688128, 1327104).
  return {static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536)};
}

// A curve whose turn is already folded into its points, as drawing leaves a keyless line.
TLayer *TurnedCurveLayer() {
  auto *layer = new TShapeLayer(1);
  ShapeLayerSettings &s = layer->Settings;
  s = NewSignLayerSettings();
  // These points test precision and range. 100 plus 1/65536 becomes 6553601, one unit above
  // 6553600, and ±32767 becomes ±2147418112, close to the int32 limits.
  s.Points = {Px(10.5, 20.25), Px(100 + 1 / 65536.0, -3), Px(-32767, 32767)};
  // Keys stays empty and CurrentKey is -1; the round trip must keep both the folded rotation and
  // these values.
  s.Rotation = s.AppliedRotation = 30;
  s.RotationDial = 30;
  s.LineWidth = 7;
  s.LineColor = 0x0000FF;
  s.Arrow = true;
  s.ArrowSize = 25;
  s.Tiled = true;
  s.PosX = 50;
  s.PosY = 40;
  s.CurrentKey = -1;
  return layer;
}

TLayer *MovingRectangleLayer() {
  // Two keys 2'000'000 apart. The second moves both points, gives one a half-pixel coordinate and
  // sets Rotation to 90.
  auto *layer = new TShapeLayer(2);
  ShapeLayerSettings &s = layer->Settings;
  s = NewSignLayerSettings();
  s.Points = {Px(100, 100), Px(200, 150)};
  s.Filled = true;
  s.Closed = true;
  s.FillColor = 0x00FF00;
  s.Opacity = 180;
  AddKey(layer->Keys, s, 0);
  ShapeLayerSettings &moved = AddKey(layer->Keys, s, 2'000'000);
  moved.Points = {Px(300, 100), Px(400, 150.5)};
  moved.Rotation = 90;
  return layer;
}

class TemplateWriterTest : public ::testing::Test {
protected:
  // QTemporaryDir removes its folder when the fixture is destroyed, so each test starts empty. The
  // same 6x3 half-transparent PNG is saved in three places so image cases can point beside, below
  // and outside templates.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("templates/pics"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    QImage logo(6, 3, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 128, 255, 200));
    for (const char *name : {"templates/logo.png", "templates/pics/logo.png", "elsewhere/logo.png"})
      ASSERT_TRUE(logo.save(dir.filePath(name)));
    // templates is the base folder handed to every serialize, parse and save call.
    templates = dir.filePath("templates");
  }
  // Every choice away from its start value, the outputs into a folder of their own.
  static OutputChoices SomeChoices() {
    // Format 2 is the one the second test expects to be written as .mp4.
    OutputChoiceState state = StateForFormat(2);
    state.Select(ChoiceList::FrameSize, "1280x720");
    state.Select(ChoiceList::AudioEncoder, "AC3");
    state.Select(ChoiceList::AudioVolume, "0");
    state.SetVBR(true);
    state.SetSubtitles(false);
    state.SetToNewFolder(true);
    state.SetOutputFolder("/srv/out");
    return state.Choices();
  }
  QTemporaryDir dir;
  QString templates;
};

// Each case puts one layer in its own template, serializes it, checks the picture name in the JSON
// where the case gives one, then parses the JSON and compares the layer with the original.
TEST_F(TemplateWriterTest, EveryKindReadsBackAsItWasWritten) {
  const struct {
    const char *name;
    std::function<TLayer *()> make;
    const char *file; // the picture as the file names it; null for other kinds
  } cases[] = {
      {"text, every setting and keys", FullTextLayer, nullptr},
      {"text as a new layer starts, hidden", PlainTextLayer, nullptr},
      {"image beside the template", [&] { return ImageLayer(templates + "/logo.png"); },
       "logo.png"},
      {"image below the template", [&] { return ImageLayer(templates + "/pics/logo.png"); },
       "pics/logo.png"},
      {"image elsewhere", [&] { return ImageLayer(dir.filePath("elsewhere/logo.png")); }, ""},
      {"image named through a detour",
       [&] { return ImageLayer(templates + "/../templates/pics/./logo.png"); }, "pics/logo.png"},
      {"curve turned in its points", TurnedCurveLayer, nullptr},
      {"rectangle moving by keys", MovingRectangleLayer, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WatermarkTemplate original;
    original.LayerList << c.make();
    // Effects and choices are left empty; only the layer matters here.
    const QByteArray json = SerializeTemplate(original.LayerList, {}, {}, templates);
    // A missing key makes toObject() return an empty object, so a wrong layout shows up as a
    // failed check rather than a crash.
    const QJsonObject layer = QJsonDocument::fromJson(json)["layers"][0].toObject();
    if (c.file) {
      // An empty expected name stands for the picture outside templates, which must be written as
      // its absolute path; every other name is relative to templates, even when the layer reached
      // it through .. and . segments.
      const QString want = *c.file ? QString(c.file) : dir.filePath("elsewhere/logo.png");
      EXPECT_EQ(layer["file"].toString(), want);
    }
    // The program reads a picture elsewhere once its user agrees.
    const TemplateLoad load = ParseTemplate(json, templates, AnywhereOptions());
    // On failure this prints the reader's error and the whole JSON, showing what was written.
    ASSERT_TRUE(load.Template) << load.Error.toStdString() << "\n" << json.toStdString();
    ASSERT_EQ(load.Template->LayerList.size(), 1);
    ExpectSameLayer(original.LayerList[0], load.Template->LayerList[0], c.name);
  }
}

// Writes four layers, all effects and a set of output choices together, checks chosen parts of the
// JSON layout, then reads the file back and compares layers, effects and every output choice.
TEST_F(TemplateWriterTest, AWholeWatermarkReadsBackWithEffectsAndChoices) {
  WatermarkTemplate original;
  original.LayerList << FullTextLayer() << ImageLayer(templates + "/logo.png")
                     << MovingRectangleLayer() << PlainTextLayer();
  // Eleven effect values, including -255 and 255; the root must hold exactly eleven named entries
  // for them.
  const EffectSettings effects{1, 1, -255, 255, 17, 100, 10, 3, 9, 255, 10};
  const OutputChoices choices = SomeChoices();
  const QByteArray json = SerializeTemplate(original.LayerList, effects, choices, templates);

  const QJsonObject root = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(root["version"].toInt(), kTemplateVersion);
  EXPECT_EQ(root["effects"].toObject().size(), 11) << "every effect by its field name";
  EXPECT_EQ(root["effects"]["Saturation"].toInt(), 17);
  EXPECT_EQ(root["output"]["format"].toString(), ".mp4");
  EXPECT_EQ(root["output"]["folder"].toString(), "/srv/out");
  EXPECT_EQ(root["output"]["audioCodec"].toString(), "AC3");
  // A key holds its time and what it changes; the settings hold the rest.
  EXPECT_EQ(root["layers"][0]["keys"][0].toObject(), (QJsonObject{{"KeyTime", 0}, {"Opacity", 0}}));
  // 0x80000005 is 2147483653, above the int32 range, so the value is read as a double.
  EXPECT_EQ(root["layers"][0]["settings"]["StrokeFillColor"].toDouble(), 2147483653.0)
      << "a system colour index stays a number";
  // With red in the low byte, a stored 0x123456 is written as #563412: red 0x56, green 0x34, blue
  // 0x12.
  EXPECT_EQ(root["layers"][0]["settings"]["Color"].toString(), "#563412") << "0x00BBGGRR";
  EXPECT_FALSE(root["layers"][0]["settings"].toObject().contains("Bounds"));

  // Read with default options: the one picture lies beside the template, and this test expects it
  // to load without the outside-pictures permission.
  const TemplateLoad load = ParseTemplate(json, templates);
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  const WatermarkTemplate &back = *load.Template;
  ASSERT_EQ(back.LayerList.size(), original.LayerList.size());
  for (qsizetype i = 0; i < back.LayerList.size(); ++i)
    ExpectSameLayer(original.LayerList[i], back.LayerList[i], "layers[" + std::to_string(i) + "]");
  EXPECT_EQ(back.Effects, effects);

  // A fresh state is filled from the parsed output; an empty returned message means every choice
  // was accepted.
  OutputChoiceState state;
  ASSERT_EQ(SetOutputChoices(state, back.Output), "");
  const OutputChoices &got = state.Choices();
  EXPECT_EQ(got.Format, choices.Format);
  // Each choice list is compared on its own, so a failure names its control.
  for (ChoiceList list : AllChoiceLists())
    EXPECT_EQ(got.At(list), choices.At(list)) << ControlName(list).toStdString();
  EXPECT_EQ(got.VBR, choices.VBR);
  EXPECT_EQ(got.Subtitles, choices.Subtitles);
  EXPECT_EQ(got.ToNewFolder, choices.ToNewFolder);
  EXPECT_EQ(got.OutputFolder, choices.OutputFolder);
}

// Keep must only create a file, Replace may overwrite one, and a failed save must leave no file
// behind.
TEST_F(TemplateWriterTest, SavingCreatesExclusivelyAndReplacesOnlyWhenAsked) {
  WatermarkTemplate watermark;
  watermark.LayerList << PlainTextLayer();
  const QString path = templates + "/saved.json";
  const auto save = [&](ExistingTemplate existing, QString &error) {
    return SaveTemplateFile(path, watermark.LayerList, {}, {}, existing, error);
  };
  // Returns an empty array when the file cannot be opened, so a missing file never compares equal
  // to "mine".
  const auto contents = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  // Lists files whose names contain orvanel, hidden ones included; none may remain in the template
  // folder after a replace.
  const auto leftovers = [&] {
    return QDir(templates).entryList(QDir::Files | QDir::Hidden).filter("orvanel");
  };

  QString error;
  ASSERT_TRUE(save(ExistingTemplate::Keep, error)) << error.toStdString();
  const TemplateLoad first = LoadTemplateFile(path);
  ASSERT_TRUE(first.Template) << first.Error.toStdString();
  EXPECT_EQ(first.Template->LayerList.size(), 1);

  // Taken: Keep fails and leaves the file as it was.
  QFile f(path);
  // Overwrites the saved template with bytes that are not a template, so the next checks can tell
  // whether Keep touched it.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("mine");
  f.close();
  EXPECT_FALSE(save(ExistingTemplate::Keep, error));
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_EQ(contents(), "mine");

  // A second layer lets the replaced file be told apart from the first save by its layer count of
  // two.
  watermark.LayerList << TurnedCurveLayer();
  ASSERT_TRUE(save(ExistingTemplate::Replace, error)) << error.toStdString();
  const TemplateLoad replaced = LoadTemplateFile(path);
  ASSERT_TRUE(replaced.Template) << replaced.Error.toStdString();
  EXPECT_EQ(replaced.Template->LayerList.size(), 2);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();

  // A folder that is not there: the message names the file, nothing is left behind.
  const QString nowhere = templates + "/missing/saved.json";
  EXPECT_FALSE(
      SaveTemplateFile(nowhere, watermark.LayerList, {}, {}, ExistingTemplate::Keep, error));
  EXPECT_TRUE(error.contains(nowhere)) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}

} // namespace
} // namespace orv
