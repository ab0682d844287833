/*
 * Checks small helpers of the option builder. DotDecimal writes number text, PadFilter builds a
 * padding filter, and DefaultEncoderName looks up default container and codec names by file name.
 * PictureChanged decides from layers and effects whether the picture changed.
 */
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

#include "core/dot_decimal.h"
#include "core/layer_base.h"
#include "output/option_builder.h"

namespace orv {
namespace {

// Up to 15 significant digits, rounded, with trailing zeros and a lone point dropped: 16/9 gives
// 1.77777777777778 and 25 gives 25.
TEST(DotDecimal, FifteenSignificantDigitsWithAPoint) {
  struct {
    double value;
    const char *text;
  } const cases[] = {
      {16.0 / 9, "1.77777777777778"},
      {4.0 / 3, "1.33333333333333"},
      {1.25, "1.25"},
      {25.0, "25"},
      {0.5, "0.5"},
      {-2.75, "-2.75"},
      {3602.5, "3602.5"},
      {double(1.75f), "1.75"},
      {0.0, "0"},
  };
  for (const auto &c : cases) EXPECT_EQ(DotDecimal(c.value).toStdString(), c.text) << c.value;
}

TEST(DotDecimal, IgnoresACommaLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Copied, since a later setlocale call may overwrite the string it returns.
  const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be missing; the Qt default still matters
  const QString text = DotDecimal(16.0 / 9);
  // Both locales are put back before the check, so a failure cannot leave the comma locale to
  // later tests.
  std::setlocale(LC_NUMERIC, savedC.c_str());
  QLocale::setDefault(saved);
  EXPECT_EQ(text, "1.77777777777778");
}

// Arguments run width, height, top, right, left, bottom, and each margin is cut down to even. For
// example, 100x50 with 3,5,7,9 becomes 2,4,6,8, giving 110x60 with the picture at 6,2. Margins of
// 1 all become 0 and, like negative ones, give no filter.
TEST(PadFilter, CutsMarginsToEvenAndSkipsEmptyPadding) {
  struct {
    int w, h, top, right, left, bottom;
    const char *text;
  } const cases[] = {
      {1280, 720, 120, 0, 0, 120, "pad=1280:960:0:120:black"},
      {640, 480, 0, 107, 107, 0, "pad=852:480:106:0:black"},
      {640, 480, 1, 1, 1, 1, ""},
      {640, 480, 0, 0, 0, 0, ""},
      {640, 480, -4, -4, -4, -4, ""},
      {100, 50, 3, 5, 7, 9, "pad=110:60:6:2:black"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PadFilter(c.w, c.h, c.top, c.right, c.left, c.bottom).toStdString(), c.text);
  }
}

TEST(DefaultEncoderName, AsksTheLibrariesAndNamesTheFailure) {
  struct {
    const char *fileName;
    EncoderKind kind;
    bool ok;
    const char *nameOrError;
  } const cases[] = {
      {".avi", EncoderKind::Container, true, "avi"},
      {".wmv", EncoderKind::Container, true, "asf"},
      {".avi", EncoderKind::Video, true, "mpeg4"},
      {".avi", EncoderKind::Audio, true, "libmp3lame"},
      {".mp4", EncoderKind::Video, true, "libx264"},
      {".mp4", EncoderKind::Audio, true, "aac"},
      {"aaa.h264", EncoderKind::Video, true, "libx264"},
      {".vcd", EncoderKind::Video, false, "Unable to find a suitable output format for .vcd"},
      {"aaa.aac", EncoderKind::Video, false, "No video stream for .aac"},
      {"aaa.h264", EncoderKind::Audio, false, "No audio stream for .h264"},
      {".3gp", EncoderKind::Audio, false, "Unable to find audio codec(encoder) for .3gp"},
  };
  // A success must carry a long name and a failure no name; each error text names the file name or
  // extension it was given.
  for (const auto &c : cases) {
    const EncoderName result = DefaultEncoderName(c.fileName, c.kind);
    EXPECT_EQ(result.Ok, c.ok) << c.fileName;
    EXPECT_EQ((c.ok ? result.Name : result.Error).toStdString(), c.nameOrError) << c.fileName;
    if (c.ok)
      EXPECT_FALSE(result.LongName.isEmpty()) << c.fileName;
    else
      EXPECT_TRUE(result.Name.isEmpty()) << c.fileName;
  }
}

// A layer that draws nothing and has only its visibility set, so PictureChanged sees only that.
class TestLayer : public TLayer {
public:
  explicit TestLayer(bool visible) : TLayer(KindText) { Visible = visible; }
  void Draw(QImage &, DrawMode, int64_t, LayerRenderer &) override {}
  TLayer *Clone() const override { return new TestLayer(Visible); }
};

TEST(PictureChanged, ByVisibleLayersOrAnyEffect) {
  TestLayer hidden(false), shown(true);
  EffectSettings none, blur;
  blur.Blur = 3;
  // No layers and default effects mean no change; one visible layer among hidden ones, or a blur
  // of 3, counts as a change.
  EXPECT_FALSE(PictureChanged({}, none));
  EXPECT_FALSE(PictureChanged({&hidden}, none));
  EXPECT_TRUE(PictureChanged({&hidden, &shown}, none));
  EXPECT_TRUE(PictureChanged({}, blur));
}

} // namespace
} // namespace orv
