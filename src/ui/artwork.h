#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>

class QApplication;
class QPainter;
class QRectF;

namespace orv {

// Glyphs of the program's buttons and icons, drawn as vector paths.
enum class ArtworkButton {
  None, // caption only
  Play,
  Pause,
  Stop,
  Snapshot,
  SnapshotMenu, // the small triangle that opens the snapshot menu
  Add,
  Delete,
  Clear,
  Run,
  Text,
  Image,
  Shape,
  Effect,
  Options,
  OutputFolder,
  Folder,
  Sound,
  Mute,
  MoveUp,
  MoveDown,
  Font,
  Gallery,
  LatestVersion,
  Info,
  Ok,
  Cancel,
  Close,
  Background, // send the program to the notification area
  Reset,
  ResetAll,
  Mirror,
  Flip,
  Eye,
  EyeOff,
};

// Small icons of the layer lists, numbered as the lists use them.
enum class ArtworkListIcon { Text = 0, Image = 1, Shape = 2, Visible = 3, Hidden = 4 };

// The look of the whole program: colours, the Fusion palette and style sheet, and pictures
// (button strips, knobs, bars, backgrounds, icons) drawn by code so that they stay sharp at
// any size. Every strip has four frames of the requested size side by side: normal, hover,
// pressed, disabled. Pictures are ARGB32 premultiplied.
namespace Artwork {

struct Colors {
  QColor window{0x23, 0x27, 0x2d};
  QColor windowDeep{0x1b, 0x1e, 0x23};
  QColor base{0x18, 0x1b, 0x1f};
  QColor raised{0x33, 0x39, 0x41};
  QColor border{0x48, 0x50, 0x5a};
  QColor text{0xe4, 0xe8, 0xed};
  QColor textDim{0x9a, 0xa3, 0xad};
  QColor disabled{0x5e, 0x65, 0x6e};
  QColor accent{0x3d, 0x9b, 0xe9};
  QColor accentDeep{0x1f, 0x64, 0xb0};
  QColor good{0x5c, 0xc2, 0x6c};
  QColor danger{0xe0, 0x5d, 0x57};
};
const Colors &Theme();

QPalette Palette();
QString StyleSheet();
// Fusion style, the palette, the style sheet and the application icon.
void ApplyTheme(QApplication &app);

// A button strip: the glyph (if any) and the caption (if any) on a rounded key. A strip with
// a caption carries it, and the width it needs, as the picture's texts under these keys.
inline constexpr char CaptionKey[] = "Caption";
inline constexpr char CaptionWidthKey[] = "CaptionWidth";
QImage ButtonStrip(ArtworkButton id, QSize frameSize, const QString &caption = {});
inline QImage CaptionStrip(const QString &caption, QSize frameSize) {
  return ButtonStrip(ArtworkButton::None, frameSize, caption);
}
// The knob of a slider.
QImage KnobStrip(QSize frameSize);
// A placement preset: the 3 x 3 grid with cell 0..8 (row by row) marked.
QImage PlacementStrip(int cell, QSize frameSize);
// A two-picture toggle (flip and mirror): one strip for the off look, one for the on look.
QImage ToggleStrip(ArtworkButton id, QSize frameSize, bool on);

// Slider track and the fill laid from its start to the knob.
QImage SliderGroove(QSize size);
QImage SliderFill(QSize size);
// Window background: a quiet vertical gradient.
QImage Background(QSize size);
// A recessed panel for groups of controls.
QImage Panel(QSize size);

QImage ListIcon(ArtworkListIcon id, QSize size);
QImage GlyphImage(ArtworkButton id, QSize size, const QColor &color);
// Draws a glyph into box (a 24 x 24 design scaled to fit, centred).
void DrawGlyph(QPainter &painter, ArtworkButton id, const QRectF &box, const QColor &color);

QImage AppIconImage(int sizePx);
QIcon AppIcon();
// Notification-area icon showing batch progress in tenths; index is clamped to 0..10.
QImage TrayIconImage(int index, int sizePx);
QIcon TrayIcon(int index);

} // namespace Artwork
} // namespace orv
