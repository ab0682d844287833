/*
 * Tests for Artwork, which draws the glyphs, four-frame button strips, knobs, placement and toggle
 * strips, tray and list icons, backgrounds and the application theme. The helpers cut a strip into
 * quarter-width frames, count opaque pixels, and measure how bright and how coloured the opaque
 * pixels are. The tests compare frames pairwise and check these counts against loose thresholds
 * rather than exact pixels. The theme test changes the process-wide palette and style sheet, so it
 * needs a running QApplication and puts the palette back when it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "ui/artwork.h"

namespace orv {
namespace {

// Every glyph that must draw something. Each one is compared with all the glyphs before it, and
// Cancel comes before Close here, so the Close/Cancel exemption below meets the pair as Close
// against Cancel.
constexpr ArtworkButton kGlyphs[] = {
    ArtworkButton::Play,       ArtworkButton::Pause,         ArtworkButton::Stop,
    ArtworkButton::Snapshot,   ArtworkButton::SnapshotMenu,  ArtworkButton::Add,
    ArtworkButton::Delete,     ArtworkButton::Clear,         ArtworkButton::Run,
    ArtworkButton::Text,       ArtworkButton::Image,         ArtworkButton::Shape,
    ArtworkButton::Effect,     ArtworkButton::Options,       ArtworkButton::OutputFolder,
    ArtworkButton::Folder,     ArtworkButton::Sound,         ArtworkButton::Mute,
    ArtworkButton::MoveUp,     ArtworkButton::MoveDown,      ArtworkButton::Font,
    ArtworkButton::Gallery,    ArtworkButton::LatestVersion, ArtworkButton::Info,
    ArtworkButton::Ok,         ArtworkButton::Cancel,        ArtworkButton::Close,
    ArtworkButton::Background, ArtworkButton::Reset,         ArtworkButton::ResetAll,
    ArtworkButton::Mirror,     ArtworkButton::Flip,          ArtworkButton::Eye,
    ArtworkButton::EyeOff,
};

// Gives frame k, where k is 0 to 3, of a strip four frames wide. Integer division drops any spare
// columns on the right: a width of 103 gives frames 25 wide, and columns 100 to 102 are never
// looked at.
QImage Frame(const QImage &strip, int k) {
  const int w = strip.width() / 4;
  return strip.copy(k * w, 0, w, strip.height());
}

// Counts only pixels with alpha above 64 as ink, so faint antialiased fringes are left out.
int Inked(const QImage &image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 64;
  return n;
}

// Two measures that tell the greyed disabled frame apart from the normal one.
struct Tone {
  int brightest = 0; // grey level of the brightest opaque pixel
  double chroma = 0; // mean max(r,g,b) - min(r,g,b) of the opaque pixels
};

// Only pixels with alpha of at least 200 count, so edges that fade into transparency do not skew
// either measure. An image with no such pixel gives 0 for both, and the check on n avoids dividing
// by zero.
Tone ToneOf(const QImage &image) {
  Tone t;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      t.brightest = std::max(t.brightest, qGray(c.rgb()));
      t.chroma +=
          std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      ++n;
    }
  if (n) t.chroma /= n;
  return t;
}

// Checks that the strip is exactly four frames wide, that none of the six frame pairs are
// pixel-identical, and that the normal frame is more than a third inked: for 25x25 that means more
// than 208 of 625 pixels. ASSERT_EQ in a void helper only returns from the helper, so the calling
// test carries on after a size mismatch.
void ExpectFourFrames(const QImage &strip, QSize frame, const char *what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(strip.size(), QSize(frame.width() * 4, frame.height()));
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(Frame(strip, a), Frame(strip, b)) << a << " vs " << b;
  EXPECT_GT(Inked(Frame(strip, 0)), frame.width() * frame.height() / 3);
}

// Each glyph drawn white at 24x24 needs more than 20 inked pixels and must differ from every glyph
// drawn before it. None must draw nothing at all.
TEST(Artwork, EveryGlyphIsDistinctAndInked) {
  std::vector<QImage> seen;
  for (ArtworkButton id : kGlyphs) {
    const QImage glyph = Artwork::GlyphImage(id, QSize(24, 24), Qt::white);
    EXPECT_GT(Inked(glyph), 20) << int(id);
    for (size_t k = 0; k < seen.size(); ++k)
      // Close and Cancel share their cross.
      if (!(id == ArtworkButton::Close && kGlyphs[k] == ArtworkButton::Cancel))
        EXPECT_NE(glyph, seen[k]) << int(id) << " looks like " << int(kGlyphs[k]);
    seen.push_back(glyph);
  }
  EXPECT_EQ(Inked(Artwork::GlyphImage(ArtworkButton::None, QSize(24, 24), Qt::white)), 0);
}

// The cases cover captioned buttons, including None with only a caption. Frame 3 is the disabled
// look: its brightest pixel must sit more than 30 grey levels below the normal frame's, and its
// mean chroma must stay under 16, so it is nearly grey.
TEST(Artwork, ButtonStripsHaveFourFramesAndAGreyDisabledLook) {
  struct Case {
    ArtworkButton id;
    QSize frame;
    QString caption;
  } cases[] = {
      {ArtworkButton::Play, {25, 25}, {}},         {ArtworkButton::Run, {64, 29}, "Run"},
      {ArtworkButton::Delete, {22, 22}, {}},       {ArtworkButton::None, {88, 26}, "Brightness"},
      {ArtworkButton::SnapshotMenu, {14, 14}, {}}, {ArtworkButton::Options, {48, 48}, {}},
  };
  for (const Case &c : cases) {
    const QImage strip = Artwork::ButtonStrip(c.id, c.frame, c.caption);
    // Labels the trace with the caption, or with the numeric id when there is no caption.
    ExpectFourFrames(strip, c.frame,
                     qPrintable(c.caption.isEmpty() ? QString::number(int(c.id)) : c.caption));
    // Greyed: dim ink and no colour.
    const Tone normal = ToneOf(Frame(strip, 0)), disabled = ToneOf(Frame(strip, 3));
    EXPECT_LT(disabled.brightest + 30, normal.brightest) << int(c.id);
    EXPECT_LT(disabled.chroma, 16) << int(c.id);
  }
}

// Two knob sizes, all nine placement cells and a toggle each form four distinct frames. Placement
// cells 0 and 8 must differ, and a toggle's on and off strips must differ in their normal frame.
TEST(Artwork, KnobPlacementAndToggleStrips) {
  ExpectFourFrames(Artwork::KnobStrip({13, 13}), {13, 13}, "knob");
  ExpectFourFrames(Artwork::KnobStrip({10, 10}), {10, 10}, "small knob");
  for (int cell = 0; cell < 9; ++cell)
    ExpectFourFrames(Artwork::PlacementStrip(cell, {14, 14}), {14, 14}, "placement");
  EXPECT_NE(Artwork::PlacementStrip(0, {14, 14}), Artwork::PlacementStrip(8, {14, 14}));
  const QImage off = Artwork::ToggleStrip(ArtworkButton::Mirror, {30, 30}, false);
  const QImage on = Artwork::ToggleStrip(ArtworkButton::Mirror, {30, 30}, true);
  ExpectFourFrames(on, {30, 30}, "toggle");
  EXPECT_NE(Frame(off, 0), Frame(on, 0));
}

// A zero size gives a zero-size strip. SliderFill with zero width may return either a null image
// or a zero-width one.
TEST(Artwork, EmptySizesGiveEmptyPictures) {
  EXPECT_EQ(Artwork::ButtonStrip(ArtworkButton::Play, QSize(0, 0)).size(), QSize(0, 0));
  EXPECT_TRUE(Artwork::SliderFill(QSize(0, 10)).isNull() ||
              Artwork::SliderFill(QSize(0, 10)).width() == 0);
}

// For indexes 0 to 10, counts the icon's opaque, saturated pixels (alpha above 200, HSV saturation
// above 0.4) as accent. The count must be 0 at index 0 and rise strictly with every step.
TEST(Artwork, TrayIconsShowTenths) {
  std::vector<int> accentPixels;
  for (int index = 0; index <= 10; ++index) {
    const QImage icon = Artwork::TrayIconImage(index, 32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    int accent = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const QColor c = icon.pixelColor(x, y);
        accent += c.alpha() > 200 && c.hsvSaturationF() > 0.4;
      }
    accentPixels.push_back(accent);
    EXPECT_FALSE(Artwork::TrayIcon(index).isNull());
  }
  EXPECT_EQ(accentPixels[0], 0);
  for (int index = 1; index <= 10; ++index)
    EXPECT_GT(accentPixels[index], accentPixels[index - 1]) << index;
  // Out-of-range indexes are clamped rather than drawing nonsense.
  EXPECT_EQ(Artwork::TrayIconImage(-3, 16), Artwork::TrayIconImage(0, 16));
  EXPECT_EQ(Artwork::TrayIconImage(42, 16), Artwork::TrayIconImage(10, 16));
}

// Covers ListIcon values 0 to 4, cast from int. The thresholds are fractions of the area: more
// than 400 of the groove's 800 pixels, and more than 2000 of the panel's 2500.
TEST(Artwork, ListIconsAndBackgrounds) {
  for (int id = 0; id <= 4; ++id)
    EXPECT_GT(Inked(Artwork::ListIcon(static_cast<ArtworkListIcon>(id), {20, 20})), 15) << id;
  EXPECT_NE(Artwork::ListIcon(ArtworkListIcon::Visible, {20, 20}),
            Artwork::ListIcon(ArtworkListIcon::Hidden, {20, 20}));
  const QImage bg = Artwork::Background({64, 64});
  EXPECT_EQ(qAlpha(bg.pixel(10, 10)), 255);
  EXPECT_GT(Inked(Artwork::SliderGroove({100, 8})), 400);
  EXPECT_GT(Inked(Artwork::Panel({50, 50})), 2000);
  EXPECT_FALSE(Artwork::AppIcon().isNull());
}

// ApplyTheme changes the application-wide palette, which is shared with every later test in the
// run, so the palette is saved first and restored at the end. Disabled text must look different
// from active text.
TEST(Artwork, ApplyThemeSetsFusionAndPalette) {
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  const QPalette before = app->palette();
  Artwork::ApplyTheme(*app);

  EXPECT_EQ(app->palette().color(QPalette::Window), Artwork::Theme().window);
  EXPECT_EQ(app->palette().color(QPalette::Highlight), Artwork::Theme().accent);
  EXPECT_NE(app->palette().color(QPalette::Disabled, QPalette::Text),
            app->palette().color(QPalette::Active, QPalette::Text));
  EXPECT_FALSE(app->styleSheet().isEmpty());
  app->setStyleSheet(QString()); // unwraps the style sheet style
  // Once the sheet is cleared, the application's own style must be Fusion.
  EXPECT_STREQ(app->style()->metaObject()->className(), "QFusionStyle");
  // Restores the saved palette; the style sheet was already emptied just above.
  app->setPalette(before);
}

} // namespace
} // namespace orv
