#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

TEST(TemplateFileTest, ReadsTextLayersEffectsAndOutput) {
  TemplateLoad load = ParseTemplate(R"({
    "version": 1,
    "layers": [
      {"kind": "text", "lines": ["top", "two"],
       "settings": {"FontSize": 32, "Color": "#FF8000", "AlignRight": true, "Rotation": 720},
       "keys": [{"KeyTime": 2000000, "Opacity": 0}, {"KeyTime": 1000000, "PosX": 50.5}]},
      {"kind": "text", "visible": false}
    ],
    "effects": {"Blur": 3, "Brightness": -20},
    "output": {"cboFrameSize": "640x480", "VBR_CHECK": false}
  })");
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  const WatermarkTemplate &t = *load.Template;
  ASSERT_EQ(t.LayerList.size(), 2);

  const auto *top = static_cast<const TTextLayer *>(t.LayerList[0]);
  EXPECT_EQ(top->Kind, TLayer::KindText);
  EXPECT_EQ(top->Lines, QStringList({"top", "two"}));
  EXPECT_EQ(top->Settings.FontSize, 32);
  EXPECT_EQ(top->Settings.Color, 0x0080FF) << "#RRGGBB becomes 0x00BBGGRR";
  EXPECT_TRUE(top->Settings.AlignRight);
  EXPECT_FALSE(top->Settings.AlignLeft) << "naming one alignment turns the others off";
  EXPECT_EQ(top->Settings.Rotation, 720);
  // Keys are copies of the settings with their own fields, sorted by time.
  ASSERT_EQ(top->Keys.size(), 2u);
  EXPECT_EQ(top->Keys[0]->KeyTime, 1000000);
  EXPECT_EQ(top->Keys[0]->PosX, 50.5);
  EXPECT_EQ(top->Keys[0]->FontSize, 32);
  EXPECT_EQ(top->Keys[1]->Opacity, 0);
  EXPECT_EQ(top->LastKey, top->Keys[0].get()) << "the key listed last, sorted first";

  // Everything left out is what the text editor gives a new layer.
  const auto *bottom = static_cast<const TTextLayer *>(t.LayerList[1]);
  EXPECT_FALSE(bottom->Visible);
  EXPECT_EQ(bottom->Lines, QStringList({"NEW TEXT WATERMARK"}));
  const TMyTEXT_LAYER fresh = NewTextLayerSettings();
  EXPECT_EQ(bottom->Settings.Opacity, 255);
  EXPECT_EQ(bottom->Settings.FontSize, 18);
  EXPECT_EQ(bottom->Settings.ArcStartAngle, -179);
  EXPECT_EQ(bottom->Settings.ScrollMsPerPixel, fresh.ScrollMsPerPixel);
  EXPECT_TRUE(bottom->Settings.AlignLeft);

  EXPECT_EQ(t.Effects.Blur, 3);
  EXPECT_EQ(t.Effects.Brightness, -20);
  EXPECT_EQ(t.Effects.Mosaic, 0);
  EXPECT_EQ(t.Output["cboFrameSize"].toString(), "640x480");

  // Installing hands the layers to the state, which releases them (checked by LSan).
  AppState state;
  WatermarkTemplate moved = std::move(*load.Template);
  moved.InstallInto(state);
  EXPECT_EQ(state.LayerList.size(), 2);
  EXPECT_TRUE(moved.LayerList.isEmpty());
  EXPECT_EQ(state.Effects.Blur, 3);
}

TEST(TemplateFileTest, FaultsNameTheirJsonPath) {
  const struct {
    const char *json;
    const char *error;
  } cases[] = {
      {R"([])", "(document): expected an object"},
      {R"({"version": 1,)", "(document): not valid JSON"},
      {R"({"layers": []})", "version: missing"},
      {R"({"version": 2})", "version: unsupported"},
      {R"({"version": 1, "colour": 1})", "colour: unknown field"},
      {R"({"version": 1, "layers": {}})", "layers: expected an array"},
      {R"({"version": 1, "layers": [3]})", "layers[0]: expected an object"},
      {R"({"version": 1, "layers": [{"kind": "image"}]})",
       "layers[0].kind: image layers are not supported yet"},
      {R"({"version": 1, "layers": [{"kind": "text"}, {"kind": "shape"}]})",
       "layers[1].kind: shape layers are not supported yet"},
      {R"({"version": 1, "layers": [{"kind": "video"}]})", "layers[0].kind: expected"},
      {R"({"version": 1, "layers": [{"kind": "text", "visible": 1}]})",
       "layers[0].visible: expected true or false"},
      {R"({"version": 1, "layers": [{"kind": "text", "lines": "x"}]})",
       "layers[0].lines: expected an array of strings"},
      {R"({"version": 1, "layers": [{"kind": "text", "lines": ["a", 2]}]})",
       "layers[0].lines[1]: expected a string"},
      {R"({"version": 1, "layers": [{"kind": "text", "font": "x"}]})",
       "layers[0].font: unknown field"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"FontSize": "big"}}]})",
       "layers[0].settings.FontSize: expected an integer"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"FontSize": 1.5}}]})",
       "layers[0].settings.FontSize: expected an integer"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"Opacity": 256}}]})",
       "layers[0].settings.Opacity: expected an integer 0..255"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"PosX": true}}]})",
       "layers[0].settings.PosX: expected a number"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"Color": "red"}}]})",
       "layers[0].settings.Color: expected a colour"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"Bounds": [1, 2]}}]})",
       "layers[0].settings.Bounds: expected [left, top, right, bottom]"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"ScaleX": 0}}]})",
       "layers[0].settings.ScaleX: expected an integer 1..500"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"ArcRadiusX": 2000000000}}]})",
       "layers[0].settings.ArcRadiusX: expected an integer 1..10000"},
      {R"({"version": 1, "layers": [{"kind": "text", "keys": [{"TileGap": 101}]}]})",
       "layers[0].keys[0].TileGap: expected an integer 0..100"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"ScrollBoxSize": -1}}]})",
       "layers[0].settings.ScrollBoxSize: expected a number 0..100000"},
      {R"({"version": 1, "layers": [{"kind": "text", "settings": {"Shadowed": true}}]})",
       "layers[0].settings.Shadowed: unknown field"},
      {R"({"version": 1, "layers": [{"kind": "text",
           "settings": {"AlignCenter": true, "AlignRight": true}}]})",
       "layers[0].settings: exactly one of AlignLeft, AlignCenter and AlignRight"},
      {R"({"version": 1, "layers": [{"kind": "text", "keys": [{"KeyTime": "soon"}]}]})",
       "layers[0].keys[0].KeyTime: expected an integer"},
      {R"({"version": 1, "layers": [{"kind": "text", "keys": {}}]})",
       "layers[0].keys: expected an array"},
      {R"({"version": 1, "effects": {"Blur": 11}})", "effects.Blur: expected an integer 0..10"},
      {R"({"version": 1, "effects": {"Sepia": 1}})", "effects.Sepia: unknown field"},
      {R"({"version": 1, "output": []})", "output: expected an object"},
  };
  for (const auto &c : cases) {
    const TemplateLoad load = ParseTemplate(c.json);
    EXPECT_FALSE(load.Template) << c.json;
    EXPECT_TRUE(load.Error.startsWith(c.error))
        << c.json << "\n  gave: " << load.Error.toStdString() << "\n  want: " << c.error;
  }
}

TEST(TemplateFileTest, UnreadableFilesAreNamed) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("none.json");
  const TemplateLoad load = LoadTemplateFile(missing);
  EXPECT_FALSE(load.Template);
  EXPECT_TRUE(load.Error.startsWith(missing + ": cannot read")) << load.Error.toStdString();
}

} // namespace
} // namespace orv
