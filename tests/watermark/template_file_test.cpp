/*
 * Tests how watermark templates are read from JSON. ParseTemplate turns bytes, with an optional
 * base folder and read options, into a TemplateLoad: its Template owns the layers, effects and
 * output choices, and its Error, on refusal, starts with the JSON path of the first fault.
 * LoadTemplateFile adds checks on the file itself and resolves relative picture paths against the
 * template's folder. The tests cover text, shape and image layers, keys sorted by time, defaults
 * for omitted fields, version 1 and 2 output keys, size limits, and pictures that are missing,
 * unreadable or damaged, a damaged animation giving a warning instead of an error.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/app_state.h"
#include "support/gif_maker.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

// Reading as a user does who agreed to pictures outside the template's folder.
TemplateReadOptions AnywhereOptions() {
  TemplateReadOptions options;
  // Only ReadsSettingsKeysAndDefaults passes these options, for its layer that names logo.png by
  // absolute path.
  options.allowOutsidePictures = true;
  return options;
}

TEST(TemplateFileTest, ReadsTextLayersEffectsAndOutput) {
  // The keys are listed with the later time first, so the checks below show that reading sorts
  // them.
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
  // KeyTime 1000000 sorts before 2000000, so the PosX key comes first, and it takes FontSize 32
  // from the settings it was copied from.
  EXPECT_EQ(top->Keys[0]->KeyTime, 1000000);
  EXPECT_EQ(top->Keys[0]->PosX, 50.5);
  EXPECT_EQ(top->Keys[0]->FontSize, 32);
  EXPECT_EQ(top->Keys[1]->Opacity, 0);
  EXPECT_EQ(top->LastKey, top->Keys[0].get()) << "the key listed last, sorted first";

  // Everything left out is what the text editor gives a new layer.
  const auto *bottom = static_cast<const TTextLayer *>(t.LayerList[1]);
  EXPECT_FALSE(bottom->Visible);
  // The second layer gives only kind and visible, so everything else must come from the new-layer
  // defaults.
  EXPECT_EQ(bottom->Lines, QStringList({"NEW TEXT WATERMARK"}));
  const TextLayerSettings fresh = NewTextLayerSettings();
  EXPECT_EQ(bottom->Settings.Opacity, 255);
  EXPECT_EQ(bottom->Settings.FontSize, 18);
  EXPECT_EQ(bottom->Settings.ArcStartAngle, -179);
  // This is compared with NewTextLayerSettings rather than a literal, so the check follows that
  // default wherever it is set.
  EXPECT_EQ(bottom->Settings.ScrollMsPerPixel, fresh.ScrollMsPerPixel);
  EXPECT_TRUE(bottom->Settings.AlignLeft);

  EXPECT_EQ(t.Effects.Blur, 3);
  EXPECT_EQ(t.Effects.Brightness, -20);
  // Mosaic is not named in the file and must stay 0.
  EXPECT_EQ(t.Effects.Mosaic, 0);
  EXPECT_EQ(t.Output["cboFrameSize"].toString(), "640x480");

  // Installing hands the layers to the state, which releases them (checked by LSan).
  AppState state;
  // After InstallInto, moved.LayerList is empty while state holds both layers, so each layer has
  // one owner and is released once.
  WatermarkTemplate moved = std::move(*load.Template);
  moved.InstallInto(state);
  EXPECT_EQ(state.LayerList.size(), 2);
  EXPECT_TRUE(moved.LayerList.isEmpty());
  EXPECT_EQ(state.Effects.Blur, 3);
}

TEST(TemplateFileTest, Version2OutputAlwaysNamesItsFormat) {
  // Even a file that gives no choice reads as readable keys: its outputs go beside the
  // sources, where a version 1 file keeps the window's start choice.
  const struct {
    const char *json;
    bool toNewFolder;
  } cases[] = {
      {R"({"version": 2})", false},
      {R"({"version": 2, "output": {"vbr": true}})", false},
      {R"({"version": 2, "output": {"folder": "/out"}})", true},
      {R"({"version": 1})", true},
  };
  // SetOutputChoices returns an empty string on success, and each case asserts that before reading
  // ToNewFolder.
  for (const auto &c : cases) {
    const TemplateLoad load = ParseTemplate(c.json);
    ASSERT_TRUE(load.Template) << c.json << ": " << load.Error.toStdString();
    OutputChoiceState state;
    ASSERT_EQ(SetOutputChoices(state, load.Template->Output), "") << c.json;
    EXPECT_EQ(state.Choices().ToNewFolder, c.toNewFolder) << c.json;
  }
}

TEST(TemplateFileTest, FaultsNameTheirJsonPath) {
  // The table also shows the order of reporting: after a valid first layer the fault is named
  // under layers[1]. A shape with no settings is refused for having fewer than 2 points, and a key
  // can neither change a shape's type nor its number of points.
  const struct {
    const char *json;
    const char *error;
  } cases[] = {
      {R"([])", "(document): expected an object"},
      {R"({"version": 1,)", "(document): not valid JSON"},
      {R"({"layers": []})", "version: missing"},
      {R"({"version": 3})", "version: unsupported; expected 1 to 2"},
      {R"({"version": 0})", "version: unsupported"},
      {R"({"version": 1, "colour": 1})", "colour: unknown field"},
      {R"({"version": 1, "layers": {}})", "layers: expected an array"},
      {R"({"version": 1, "layers": [3]})", "layers[0]: expected an object"},
      {R"({"version": 1, "layers": [{"kind": "shape"}]})",
       "layers[0].settings.Points: this shape needs at least 2 points"},
      {R"({"version": 1, "layers": [{"kind": "image"}]})", "layers[0].file: missing"},
      {R"({"version": 1, "layers": [{"kind": "text"}, {"kind": "shape"}]})",
       "layers[1].settings.Points: this shape needs at least 2 points"},
      {R"({"version": 1, "layers": [{"kind": "shape", "settings": {"ShapeType": 4}}]})",
       "layers[0].settings.ShapeType: expected 0 (line)"},
      {R"({"version": 1, "layers": [{"kind": "shape",
           "settings": {"ShapeType": 1, "Points": [[0, 0], [5, 5]]}}]})",
       "layers[0].settings.Points: this shape needs at least 3 points"},
      {R"({"version": 1, "layers": [{"kind": "shape", "settings": {"Points": [[0, 0], [5]]}}]})",
       "layers[0].settings.Points[1]: expected [x, y]"},
      {R"({"version": 1, "layers": [{"kind": "shape",
           "settings": {"Points": [[0, 0], [40000, 5]]}}]})",
       "layers[0].settings.Points[1]: expected [x, y], numbers within"},
      {R"({"version": 1, "layers": [{"kind": "shape", "settings": {"Points": {}}}]})",
       "layers[0].settings.Points: expected an array of [x, y] pairs"},
      {R"({"version": 1, "layers": [{"kind": "shape",
           "settings": {"Points": [[0, 0], [5, 5]], "LineColor": "white"}}]})",
       "layers[0].settings.LineColor: expected a colour"},
      {R"({"version": 1, "layers": [{"kind": "shape", "settings": {"Points": [[0, 0], [5, 5]]},
           "keys": [{"KeyTime": 0, "Points": [[1, 1]]}]}]})",
       "layers[0].keys[0].Points: expected as many points as the layer's settings"},
      {R"({"version": 1, "layers": [{"kind": "shape", "settings": {"Points": [[0, 0], [5, 5]]},
           "keys": [{"ShapeType": 2}]}]})",
       "layers[0].keys[0].ShapeType: unknown field"},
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
      // Version 1 names the window's controls, version 2 what the choices mean; each is
      // checked when the file is read.
      {R"({"version": 1, "output": {"format": ".mp4"}})", "output.format: unknown control"},
      {R"({"version": 1, "output": {"cboFrameSize": "641x480"}})",
       R"(output.cboFrameSize: "641x480" is not an entry)"},
      {R"({"version": 2, "output": {"ComboBox_format": ".mp4"}})",
       R"(output.ComboBox_format: unknown key (a control name of version 1; this one is now "format"))"},
      {R"({"version": 2, "output": {"format": "mp4", "frameSize": "999x1"}})",
       R"(output.frameSize: "999x1" is not one of "Keep Original", "128x96")"},
      {R"({"version": 2, "output": {"fps": 25}})", R"(output.fps: unknown key; the keys are)"},
  };
  // Only the start of each message is compared, so a message may go on past the quoted prefix, as
  // the shape type and point range ones do.
  for (const auto &c : cases) {
    const TemplateLoad load = ParseTemplate(c.json);
    EXPECT_FALSE(load.Template) << c.json;
    EXPECT_TRUE(load.Error.startsWith(c.error))
        << c.json << "\n  gave: " << load.Error.toStdString() << "\n  want: " << c.error;
  }
}

// A watermark's size is bounded where drawing costs grow with it, and a message never echoes
// an absurd key whole.
TEST(TemplateFileTest, ReadsShapeLayersWithPointsInFramePixels) {
  TemplateLoad load = ParseTemplate(R"({"version": 1, "layers": [
    {"kind": "shape", "visible": true, "settings": {"ShapeType": 2,
      "Points": [[100, 100], [200, 150.5]], "LineWidth": 3, "LineColor": "#FFFFFF",
      "FillColor": "#00FF00", "Filled": true, "Closed": false, "Arrow": false, "ArrowSize": 8,
      "Opacity": 255, "Rotation": 0},
     "keys": [{"KeyTime": 0}, {"KeyTime": 2000000, "Points": [[110, 100], [210, 150]]}]},
    {"kind": "shape", "settings": {"ShapeType": 1, "Points": [[0, 0], [5, 5], [10, 0]]}}]})");
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  ASSERT_EQ(load.Template->LayerList.size(), 2);
  // dynamic_cast with ASSERT_NE makes a layer of another kind fail the test instead of being
  // misread.
  const auto *rect = dynamic_cast<TShapeLayer *>(load.Template->LayerList[0]);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->ShapeType, 2);
  // Points given in frame pixels are stored as 16.16 fixed point: 100 becomes 100 << 16, and 150.5
  // becomes 150 × 65536 + 32768.
  const std::vector<TFixedPoint> corners{{100 << 16, 100 << 16}, {200 << 16, 150 * 65536 + 32768}};
  EXPECT_EQ(rect->Settings.Points, corners);
  EXPECT_EQ(rect->Settings.LineColor, 0xFFFFFF);
  EXPECT_EQ(rect->Settings.FillColor, 0x00FF00);
  EXPECT_TRUE(rect->Settings.Filled);
  EXPECT_EQ(rect->Settings.ArrowSize, 8);
  ASSERT_EQ(rect->Keys.size(), 2u);
  EXPECT_EQ(rect->Keys[0]->Points, corners) << "a key takes the settings' points unless given";
  // The second key's own points replace the settings' points, so 110 is stored as 110 << 16.
  EXPECT_EQ(rect->Keys[1]->Points[0].X, 110 << 16);
  const auto *curve = dynamic_cast<TShapeLayer *>(load.Template->LayerList[1]);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->ShapeType, 1);
  // The second shape gives only ShapeType 1 and three points, the fewest the fault table lets that
  // type have, so its other fields are the new-shape defaults.
  EXPECT_EQ(curve->Settings.Opacity, 255) << "a new shape's defaults";
  EXPECT_EQ(curve->Settings.LineWidth, 3);
}

TEST(TemplateFileTest, SizesBeyondTheLimitsAreRefused) {
  // Repeats one layer's JSON count times inside a version 1 document.
  const auto layers = [](int count, const QString &layer) {
    QStringList all;
    for (int i = 0; i < count; ++i) all << layer;
    return QString(R"({"version": 1, "layers": [%1]})").arg(all.join(", "));
  };
  const auto keys = [](int count) {
    QStringList all;
    for (int i = 0; i < count; ++i) all << QString(R"({"KeyTime": %1})").arg(i);
    return QString(R"({"kind": "text", "keys": [%1]})").arg(all.join(", "));
  };
  // Splits the characters over two lines: 10001 gives 5000 'a' and 5001 'b', so the limit applies
  // to the layer's text as a whole, not to each line.
  const auto text = [](int characters) {
    return QString(R"({"kind": "text", "lines": ["%1", "%2"]})")
        .arg(QString(characters / 2, 'a'), QString(characters - characters / 2, 'b'));
  };
  // These lines are empty, showing that the line count has its own limit of 1000 whatever the text
  // length.
  const auto emptyLines = [](int count) {
    QStringList all;
    for (int i = 0; i < count; ++i) all << R"("")";
    return QString(R"({"kind": "text", "lines": [%1]})").arg(all.join(", "));
  };
  // A line through count points, lineWidth wide, its first key as wide as keyWidth.
  const auto shape = [](int count, int lineWidth, int keyWidth = 0) {
    QStringList points;
    // Points (i, i % 7) keep every coordinate small, so only the point count and the widths are
    // being tested.
    for (int i = 0; i < count; ++i) points << QString("[%1, %2]").arg(i).arg(i % 7);
    return QString(R"({"kind": "shape", "settings": {"LineWidth": %1, "Points": [%2]}%3})")
        .arg(lineWidth)
        .arg(points.join(", "),
             keyWidth ? QString(R"(, "keys": [{"KeyTime": 0, "LineWidth": %1}])").arg(keyWidth)
                      : QString());
  };
  // A key name of ten million characters: the error must start with it yet stay under 200
  // characters, so the message must cut the key short.
  const QString hugeKey(10'000'000, 'k');
  // Worked limits for shapes with keys: 200 points × width 50 = 10000 and 10 × 1000 = 10000 load,
  // while 11 × 1000 = 11000 and 101 × 100 = 10100 are refused. A key's own LineWidth counts too,
  // so 600 × 20 = 12000 fails at keys[0] even though the settings give 3 × 20 = 60. Without keys,
  // 10000 points at width 1000 load, but LineWidth alone is still held to 0..1000.
  const struct {
    QString json;
    const char *error; // null: loads
  } cases[] = {
      {layers(100, R"({"kind": "text"})"), nullptr},
      {layers(101, R"({"kind": "text"})"), "layers: at most 100 layers"},
      {layers(1, keys(1000)), nullptr},
      {layers(1, keys(1001)), "layers[0].keys: at most 1000 keys a layer"},
      {layers(1, text(10000)), nullptr},
      {layers(1, text(10001)), "layers[0].lines: at most 10000 characters of text a layer"},
      {layers(1, emptyLines(1000)), nullptr},
      {layers(1, emptyLines(1001)), "layers[0].lines: at most 1000 lines of text a layer"},
      // A shape without keys stands still: drawn once, it may hold many points.
      {layers(1, shape(10000, 1000)), nullptr},
      {layers(1, shape(10001, 1)), "layers[0].settings.Points: expected 1..10000 points"},
      // One with keys is drawn on every frame.
      {layers(1, shape(200, 50, 50)), nullptr},
      {layers(1, shape(201, 1, 1)),
       "layers[0].settings.Points: at most 200 points a shape with keys"},
      {layers(1, shape(10, 1000, 1000)), nullptr},
      {layers(1, shape(11, 1000, 1)),
       "layers[0].settings: LineWidth × points at most 10000 a shape with keys, not 1000 × 11"},
      {layers(1, shape(101, 100, 1)),
       "layers[0].settings: LineWidth × points at most 10000 a shape with keys, not 100 × 101"},
      {layers(1, shape(20, 3, 600)),
       "layers[0].keys[0]: LineWidth × points at most 10000 a shape with keys, not 600 × 20"},
      {layers(1, shape(2, 1001)), "layers[0].settings.LineWidth: expected an integer 0..1000"},
      {QString(R"({"version": 1, "%1": 1})").arg(hugeKey), "kkkkkkkkkk"},
      {layers(1, QString(R"({"kind": "text", "settings": {"%1": 1}})").arg(hugeKey)),
       "layers[0].settings.kkkk"},
  };
  for (const auto &c : cases) {
    const TemplateLoad load = ParseTemplate(c.json.toUtf8());
    // Failure output shows only the first 60 characters of the JSON, since some cases run to
    // megabytes.
    const std::string shown = c.json.left(60).toStdString();
    if (!c.error) {
      EXPECT_TRUE(load.Template) << shown << ": " << load.Error.toStdString();
      continue;
    }
    EXPECT_FALSE(load.Template) << shown;
    EXPECT_TRUE(load.Error.startsWith(c.error))
        << shown << "\n  gave: " << load.Error.left(200).toStdString();
    // This holds for every refused case, including the two built on the ten-million-character key.
    EXPECT_LT(load.Error.size(), 200) << shown;
  }
}

TEST(TemplateFileTest, UnreadableFilesAreNamed) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("none.json");
  // The path lies in a fresh temporary folder where nothing was written, and the message must
  // start with the path exactly as given.
  const TemplateLoad load = LoadTemplateFile(missing);
  EXPECT_FALSE(load.Template);
  EXPECT_TRUE(load.Error.startsWith(missing + ": cannot read")) << load.Error.toStdString();
}

// Only a regular file of at most 16 MiB is read: anything else is refused before a byte of it
// is read, so a device never runs dry and a pipe never blocks.
TEST(TemplateFileTest, OnlyARegularFileOfAtMost16MiBIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString big = dir.filePath("big.json");
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is one byte past 16 * 1024 * 1024 = 16777216.
    ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1)); // sparse: nothing written
  }
  const QString fifo = dir.filePath("fifo.json");
  // This is a FIFO with no writer: reading it would block, so it must be refused on its file type
  // alone.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir.filePath("folder.json");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString link = dir.filePath("link.json");
  // The link has a .json name but leads to the FIFO, and it is refused as not a regular file too.
  ASSERT_TRUE(QFile::link(fifo, link));
  const struct {
    QString path;
    const char *why;
  } cases[] = {
      {big, "larger than 16 MiB"},         {folder, "not a regular file"},
      {fifo, "not a regular file"},        {link, "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  // Each message starts with the path as passed and names its reason, so it shows which check
  // refused the file.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const TemplateLoad load = LoadTemplateFile(c.path);
    EXPECT_FALSE(load.Template);
    EXPECT_TRUE(load.Error.startsWith(c.path + ": ")) << load.Error.toStdString();
    EXPECT_TRUE(load.Error.contains(c.why)) << load.Error.toStdString();
  }

  // At the limit a file is still read (and judged as JSON).
  const QString full = dir.filePath("full.json");
  {
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes = R"({"version": 1, "layers": []})";
    // Spaces pad the file to exactly 16777216 bytes; whitespace after the object is still valid
    // JSON, so the load must succeed.
    bytes += QByteArray(16 * 1024 * 1024 - bytes.size(), ' ');
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  const TemplateLoad atLimit = LoadTemplateFile(full);
  EXPECT_TRUE(atLimit.Template) << atLimit.Error.toStdString();
}

class ImageTemplateTest : public ::testing::Test {
protected:
  // Each test starts with an opaque red 8 x 4 logo.png in its own temporary folder, and Parse
  // passes that folder as the base for relative picture paths.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QImage logo(8, 4, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 0, 0, 255));
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
  }
  // Writes raw bytes, so a test can make files that are not pictures.
  void Write(const QString &name, const QByteArray &bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A template of the given layers, with pictures found in the temporary folder.
  TemplateLoad Parse(const QString &layers, const TemplateReadOptions &options = {}) {
    // Wraps the given layer fragments in a version 1 document.
    return ParseTemplate(QString(R"({"version": 1, "layers": [%1]})").arg(layers).toUtf8(),
                         dir.path(), options);
  }
  QTemporaryDir dir;
};

TEST_F(ImageTemplateTest, ReadsSettingsKeysAndDefaults) {
  TemplateLoad load = Parse(QString(R"(
      {"kind": "image", "file": "logo.png",
       "settings": {"PosX": 12.5, "PosY": -3, "ScaleW": 150, "ScaleH": 50, "Opacity": 200,
                    "Rotation": 720, "RotationDial": 90, "BlendMode": 3, "Tiled": true,
                    "TileGap": 7, "AutoSize": true, "RelWidth": 0.25, "CurrentKey": 1,
                    "LoopAnimation": false},
       "keys": [{"KeyTime": 2000000, "Opacity": 0}, {"KeyTime": 500000, "PosX": 80}]},
      {"kind": "image", "visible": false, "file": "%1"},
      {"kind": "image", "file": "logo.png", "settings": {"Opacity": 9}})")
                                .arg(dir.filePath("logo.png")),
                            AnywhereOptions());
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  EXPECT_TRUE(load.Warnings.isEmpty());
  const QList<TLayer *> &layers = load.Template->LayerList;
  ASSERT_EQ(layers.size(), 3);
  ASSERT_EQ(layers[0]->Kind, TLayer::KindImage);

  const auto *top = static_cast<const TImageLayer *>(layers[0]);
  EXPECT_TRUE(top->Visible);
  // The relative "logo.png" becomes an absolute path inside the template's folder.
  EXPECT_EQ(top->FileName, QDir(dir.path()).absoluteFilePath("logo.png"));
  EXPECT_EQ(top->Picture.size(), QSize(8, 4));
  EXPECT_EQ(top->Picture.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_FALSE(top->LoopAnimation);
  const ImageLayerSettings &s = top->Settings;
  EXPECT_EQ(s.PosX, 12.5);
  EXPECT_EQ(s.PosY, -3);
  EXPECT_EQ(s.ScaleW, 150);
  EXPECT_EQ(s.ScaleH, 50);
  EXPECT_EQ(s.Opacity, 200);
  EXPECT_EQ(s.Rotation, 720);
  EXPECT_EQ(s.RotationDial, 90);
  EXPECT_EQ(s.BlendMode, 3);
  EXPECT_TRUE(s.Tiled);
  EXPECT_EQ(s.TileGap, 7);
  EXPECT_TRUE(s.AutoSize);
  EXPECT_EQ(s.RelWidth, 0.25);
  EXPECT_EQ(s.CurrentKey, 1);
  ASSERT_EQ(top->Keys.size(), 2u);
  // 500000 sorts before 2000000, so the key listed last holds PosX 80 and comes first.
  EXPECT_EQ(top->Keys[0]->KeyTime, 500000);
  EXPECT_EQ(top->Keys[0]->PosX, 80);
  EXPECT_EQ(top->Keys[0]->ScaleW, 150) << "a key starts as a copy of the settings";
  EXPECT_EQ(top->Keys[1]->Opacity, 0);
  EXPECT_EQ(top->LastKey, top->Keys[0].get()) << "the key listed last, sorted first";

  // An absolute path, allowed, is taken as it is; everything left out is a new image layer's.
  const auto *bottom = static_cast<const TImageLayer *>(layers[1]);
  EXPECT_FALSE(bottom->Visible);
  EXPECT_TRUE(bottom->LoopAnimation);
  EXPECT_TRUE(bottom->Keys.empty());
  const ImageLayerSettings &d = bottom->Settings;
  // An image layer's defaults include PosX and PosY 40, ScaleW and ScaleH 100, and Opacity 255.
  EXPECT_EQ(d.PosX, 40);
  EXPECT_EQ(d.PosY, 40);
  EXPECT_EQ(d.ScaleW, 100);
  EXPECT_EQ(d.ScaleH, 100);
  EXPECT_EQ(d.Opacity, 255);
  EXPECT_EQ(d.Rotation, 0);
  EXPECT_EQ(d.BlendMode, 0);
  EXPECT_FALSE(d.Tiled);
  EXPECT_FALSE(d.AutoSize);
  EXPECT_EQ(d.RelWidth, 0);
  EXPECT_EQ(d.CurrentKey, NewTextLayerSettings().CurrentKey) << "as text layers start";

  const auto *third = static_cast<const TImageLayer *>(layers[2]);
  EXPECT_EQ(third->Settings.Opacity, 9);
  EXPECT_TRUE(third->LoopAnimation) << "settings that leave it out keep the default";
}

TEST_F(ImageTemplateTest, FaultsNameTheirJsonPath) {
  // Image settings have their own ranges: ScaleW and ScaleH are 0..200, where a text layer's
  // ScaleX is 1..500. Text-only fields such as FontSize or lines are unknown here, and
  // LoopAnimation is accepted in settings but refused in a key.
  const struct {
    const char *layers;
    const char *error;
  } cases[] = {
      {R"({"kind": "image", "file": 3})", "layers[0].file: expected a string"},
      {R"({"kind": "image", "file": "logo.png", "lines": ["a"]})",
       "layers[0].lines: unknown field"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"FontSize": 3}})",
       "layers[0].settings.FontSize: unknown field"},
      {R"({"kind": "image", "file": "logo.png", "settings": []})",
       "layers[0].settings: expected an object"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"ScaleW": 201}})",
       "layers[0].settings.ScaleW: expected an integer 0..200"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"ScaleH": -1}})",
       "layers[0].settings.ScaleH: expected an integer 0..200"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"Opacity": 256}})",
       "layers[0].settings.Opacity: expected an integer 0..255"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"BlendMode": 9}})",
       "layers[0].settings.BlendMode: expected an integer 0..8"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"TileGap": 101}})",
       "layers[0].settings.TileGap: expected an integer 0..100"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"RotationDial": 361}})",
       "layers[0].settings.RotationDial: expected an integer 0..360"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"RelWidth": 10.5}})",
       "layers[0].settings.RelWidth: expected a number 0..10"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"RelWidth": -0.1}})",
       "layers[0].settings.RelWidth: expected a number 0..10"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"PosX": "left"}})",
       "layers[0].settings.PosX: expected a number"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"Tiled": 1}})",
       "layers[0].settings.Tiled: expected true or false"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"Rotation": 1.5}})",
       "layers[0].settings.Rotation: expected an integer"},
      {R"({"kind": "image", "file": "logo.png", "settings": {"LoopAnimation": 1}})",
       "layers[0].settings.LoopAnimation: expected true or false"},
      {R"({"kind": "image", "file": "logo.png", "keys": [{"KeyTime": 9007199254740994}]})",
       "layers[0].keys[0].KeyTime: expected an integer"},
      {R"({"kind": "image", "file": "logo.png", "keys": [{"Opacity": 300}]})",
       "layers[0].keys[0].Opacity: expected an integer 0..255"},
      {R"({"kind": "image", "file": "logo.png",
           "keys": [{"KeyTime": 0}, {"KeyTime": 1, "LoopAnimation": true}]})",
       "layers[0].keys[1].LoopAnimation: belongs in settings"},
      {R"({"kind": "text"}, {"kind": "image", "file": "logo.png", "settings": {"BlendMode": -1}})",
       "layers[1].settings.BlendMode: expected an integer 0..8"},
  };
  // Parse uses the default options and the fixture's folder, so logo.png resolves and only the
  // named fault can refuse the template.
  for (const auto &c : cases) {
    const TemplateLoad load = Parse(c.layers);
    EXPECT_FALSE(load.Template) << c.layers;
    EXPECT_TRUE(load.Error.startsWith(c.error))
        << c.layers << "\n  gave: " << load.Error.toStdString() << "\n  want: " << c.error;
  }
}

TEST_F(ImageTemplateTest, UnreadablePicturesAreErrorsNamingTheFileAsWritten) {
  // Both files carry a .png name but hold plain text or nothing, so reading fails on their content
  // rather than on a missing file.
  Write("text.png", "this is not a picture\n");
  Write("empty.png", "");
  const struct {
    const char *file;
    const char *reason; // the start of the layer's own reason, when it is known here
  } cases[] = {
      {"nope.png", "no such file"},
      {"text.png", ""},
      {"empty.png", ""},
      {"", "no picture file given"},
  };
  for (const auto &c : cases) {
    // A text layer comes first, so the fault must be reported under layers[1].
    const TemplateLoad load = Parse(
        QString(R"({"kind": "text"}, {"kind": "image", "file": "%1"})").arg(QLatin1String(c.file)));
    // The message quotes the file as written in the JSON, not the path resolved against the
    // folder.
    const QString prefix = QString("layers[1].file: cannot read '%1': ").arg(c.file);
    EXPECT_FALSE(load.Template) << c.file;
    EXPECT_TRUE(load.Error.startsWith(prefix + c.reason)) << load.Error.toStdString();
    // For text.png and empty.png the table fixes no reason, so this only checks that some reason
    // follows the prefix.
    EXPECT_GT(load.Error.size(), prefix.size()) << "the reason is given: " << c.file;
  }
}

TEST_F(ImageTemplateTest, RelativeFilesAreFoundBesideTheTemplate) {
  // The template's folder holds a red logo, the current directory a blue one of that name.
  ASSERT_TRUE(QDir(dir.path()).mkpath("work"));
  QImage blue(2, 2, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(blue.save(dir.filePath("work/logo.png")));
  const QByteArray json = R"({"version": 1, "layers": [{"kind": "image", "file": "logo.png"}]})";
  Write("t.json", json);

  // setCurrent changes the directory for the whole process. The old directory is restored right
  // after the two loads, before any ASSERT can return early and leave later tests in work.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.filePath("work")));
  // Loading the file resolves logo.png beside t.json, giving red. Parsing the same bytes with no
  // folder resolves it in the current directory, work, giving blue.
  const TemplateLoad fromFile = LoadTemplateFile(dir.filePath("t.json"));
  const TemplateLoad fromText = ParseTemplate(json);
  QDir::setCurrent(before);

  ASSERT_TRUE(fromFile.Template) << fromFile.Error.toStdString();
  const auto *beside = static_cast<const TImageLayer *>(fromFile.Template->LayerList[0]);
  EXPECT_EQ(beside->Picture.pixel(0, 0), qRgb(255, 0, 0));
  ASSERT_TRUE(fromText.Template) << fromText.Error.toStdString();
  const auto *current = static_cast<const TImageLayer *>(fromText.Template->LayerList[0]);
  EXPECT_EQ(current->Picture.pixel(0, 0), qRgb(0, 0, 255))
      << "without a folder, the current directory";
}

TEST_F(ImageTemplateTest, DamagedAnimationLoadsWithAWarning) {
  const QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                               qRgb(255, 255, 0)};
  // Three rounds of the four colours make 12 frames, each with delay 10.
  const QByteArray whole = test::MakeGif(QSize(16, 16), colours + colours + colours, 10);
  Write("whole.gif", whole);
  // Garbage codes in the seventh frame's picture data. (A file cut short is not damaged to
  // the reader: its last frame comes out partly drawn and the frames after it do not count.)
  QByteArray garbled = whole;
  qsizetype frame = -1;
  // Seven searches, each starting one byte past the last match and the first at offset 0, leave
  // frame at the seventh occurrence of the searched bytes.
  for (int i = 0; i <= 6; ++i) frame = garbled.indexOf(QByteArray::fromHex("21f904"), frame + 1);
  const qsizetype data = frame + 8 + 10 + 2; // control block, descriptor, code size, length
  // 40 bytes of 0xFF overwrite the start of that frame's picture data in place, leaving the file's
  // length unchanged.
  garbled.replace(data, 40, QByteArray(40, char(0xFF)));
  Write("garbled.gif", garbled);
  const TemplateLoad load = Parse(R"({"kind": "image", "file": "whole.gif"},
                                     {"kind": "image", "file": "garbled.gif"})");
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  // The intact file reads all 12 frames.
  EXPECT_EQ(static_cast<const TImageLayer *>(load.Template->LayerList[0])->FrameCount, 12);
  // The damaged file still loads. One warning, not an error, reports that only 6 of the 12 frames,
  // those before the garbled seventh, could be read.
  ASSERT_EQ(load.Warnings.size(), 1) << load.Warnings.join('\n').toStdString();
  EXPECT_TRUE(load.Warnings[0].startsWith(
      "layers[1].file: 'garbled.gif' is damaged: only 6 of 12 frames could be read"))
      << load.Warnings[0].toStdString();
}

} // namespace
} // namespace orv
