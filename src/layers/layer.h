#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/layer_base.h"

namespace orv {

class TextRenderer;

// 0x00BBGGRR, or a system-colour index in the low byte when the top bit is set.
using TColor = int32_t;

struct TRect32 {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect32 &) const = default;
};

// A shape point in frame pixels, signed 16.16 fixed point.
struct TFixedPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TFixedPoint &) const = default;
};

// Settings of a text layer; a keyframe is a full copy stamped with KeyTime.
// "out" fields are written by Draw for the editors.
struct TMyTEXT_LAYER {
  double PosX = 0; // percent of frame width
  double PosY = 0; // percent of frame height
  TRect32 Bounds;  // out
  bool AutoSize = false;
  double RelFontSize = 0;
  double RelLineGap = 0;
  int32_t BlockWidth = 0;  // out
  int32_t BlockHeight = 0; // out
  int32_t LineHeight = 0;  // out
  uint8_t Opacity = 0;
  TColor Color = 0;
  int64_t Rotation = 0; // degrees, whole turns included
  int32_t RotationDial = 0;
  bool Tiled = false;
  int32_t TileGap = 0;
  bool Scrolling = false;
  int32_t ScrollDirection = 0; // 0 leftwards, 1 upwards
  double ScrollBoxSize = 0;
  double ScrollMsPerPixel = 0;
  bool ScrollRepeat = false;
  bool FadeIn = false;
  bool FadeOut = false;
  bool Bold = false;
  bool Italic = false;
  QString FontName;
  int32_t FontSize = 0; // pixels
  int32_t LineGap = 0;
  int32_t CharSpacing = 0;
  bool AlignLeft = false, AlignCenter = false, AlignRight = false;
  int32_t ScaleX = 0, ScaleY = 0; // percent
  bool Shadow = false;
  TColor ShadowColor = 0;
  int32_t ShadowOffset = 0;
  bool Stroke = false;
  int32_t StrokeWidth = 0;
  bool StrokeFill = false;
  TColor StrokeFillColor = 0;
  bool ArcText = false;
  int32_t ArcRadiusX = 0, ArcRadiusY = 0;
  int32_t ArcEndAngle = 0;
  int32_t ArcStartAngle = 0;
  int64_t KeyTime = 0; // microseconds
  int32_t CurrentKey = 0;
};

struct TMyIMAGE_LAYER {
  double PosX = 0, PosY = 0;      // top-left corner, percent
  int32_t ScaleW = 0, ScaleH = 0; // percent of the picture's own size
  TRect32 Bounds;                 // out
  int32_t Opacity = 0;
  int64_t Rotation = 0;
  int32_t RotationDial = 0;
  int32_t BlendMode = 0; // 0..8
  bool Tiled = false;
  int32_t TileGap = 0;
  bool AutoSize = false;
  double RelWidth = 0;
  int32_t DrawnWidth = 0, DrawnHeight = 0; // out
  int64_t KeyTime = 0;
  int32_t CurrentKey = 0;
};

struct TMySign_LAYER {
  double PosX = 0, PosY = 0;
  int32_t Opacity = 0;
  int64_t Rotation = 0;
  int64_t AppliedRotation = 0; // rotation already folded into Points (no keyframes)
  int32_t RotationDial = 0;
  int32_t LineWidth = 0;
  std::vector<TFixedPoint> Points;
  TColor LineColor = 0;
  TColor FillColor = 0;
  bool Arrow = false;
  int32_t ArrowSize = 0;
  bool Closed = false;
  bool Filled = false;
  bool Tiled = false;
  int64_t KeyTime = 0;
  int32_t CurrentKey = 0;
};

// Keyframes of one layer: separately allocated records owned by the layer, kept in
// ascending KeyTime order by the editors.
template <typename Record> using KeyList = std::vector<std::unique_ptr<Record>>;

// Sorts keys by KeyTime; equal times keep their order.
template <typename Record> void SortKeys(KeyList<Record> &keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto &a, const auto &b) { return a->KeyTime < b->KeyTime; });
}

class TTextLayer : public TLayer {
public:
  explicit TTextLayer(const QStringList &lines);

  QImage WorkBitmap; // working copy of the frame for direct text drawing
  QStringList Lines;
  TMyTEXT_LAYER Settings;
  TMyTEXT_LAYER *LastKey = nullptr;
  KeyList<TMyTEXT_LAYER> Keys;
  // The font and the runs drawn lately, kept while the font stays the same.
  std::shared_ptr<TextRenderer> GlyphCache;

  // Draws the lines directly, on a scrolling strip or as a tiled pattern. Keeps no
  // reference to the frame after it returns.
  void Draw(QImage &frame, uint8_t mode, int64_t timeUs) override;
  void AddKey() override;
  void Dispose() override;

protected:
  ~TTextLayer() override = default;
};

class TImageLayer : public TLayer {
public:
  // Loads frame 0 of fileName when it can be read; otherwise keeps the editor's picture.
  TImageLayer(const QImage &previewPicture, const QString &fileName, const QImage &previewMask);

  QString FileName;
  QImage Picture;   // 24-bit, current frame
  QImage AlphaMask; // 24-bit grey levels, same size as Picture; 255 = opaque
  TMyIMAGE_LAYER Settings;
  TMyIMAGE_LAYER *LastKey = nullptr;
  KeyList<TMyIMAGE_LAYER> Keys;
  bool Animated = false;
  bool LoopAnimation = false;
  int32_t FrameDelay = 0; // hundredths of a second, at least 3
  int32_t CurrentFrame = 0;
  int32_t FrameCount = 0;

  // Loads frame `index` of FileName into Picture (drawn over white) and AlphaMask.
  // False, with nothing changed, when the file is missing or unreadable.
  bool LoadFrame(int32_t index);

  void AddKey() override;
  void Dispose() override;

protected:
  ~TImageLayer() override = default;
};

class TSignLayer : public TLayer {
public:
  explicit TSignLayer(int32_t shapeType);

  int32_t ShapeType; // 0 polyline, 1 curve, 2 rectangle, 3 ellipse
  bool Creating = false;
  bool ShowHandles = false;
  int32_t ActivePoint = -1;
  TMySign_LAYER Settings;
  TMySign_LAYER *LastKey = nullptr;
  KeyList<TMySign_LAYER> Keys;

  // Copies Settings into a new key; polylines and curves keep their points unrotated in
  // keys, turned back by -Rotation about the first point.
  void AddKey() override;
  void Dispose() override;

protected:
  ~TSignLayer() override = default;
};

// Turns points counterclockwise (on screen) by degrees about pivot, rounding to the 16.16 grid.
void TurnPoints(std::vector<TFixedPoint> &points, TFixedPoint pivot, double degrees);

} // namespace orv
