#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/layer_base.h"

namespace orv {

// A shape point in frame pixels, signed 16.16 fixed point.
struct TFixedPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TFixedPoint &) const = default;
};

// Settings of a text layer; a keyframe is a full copy stamped with KeyTime.
// "out" fields are written by Draw for the editors.
struct TextLayerSettings {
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

struct ImageLayerSettings {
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

struct ShapeLayerSettings {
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

// Writes the animated fields of settings for time t from keys (layers/animation.h).
bool EvaluateKeys(const KeyList<TextLayerSettings> &keys, int64_t t, TextLayerSettings &settings);
bool EvaluateKeys(const KeyList<ImageLayerSettings> &keys, int64_t t, ImageLayerSettings &settings);
bool EvaluateKeys(const KeyList<ShapeLayerSettings> &keys, int64_t t, ShapeLayerSettings &settings);

// What every kind does the same way with its settings record and its keys.
template <typename Record> class TKeyedLayer : public TLayer {
public:
  using RecordType = Record;

  Record Settings;
  Record *LastKey = nullptr;
  KeyList<Record> Keys;

  void AddKey() override {
    Keys.push_back(std::make_unique<Record>(Settings));
    LastKey = Keys.back().get();
  }
  int KeyCount() const override { return static_cast<int>(Keys.size()); }
  int64_t KeyTime(int index) const override { return Keys[size_t(index)]->KeyTime; }
  void SetKeyTime(int index, int64_t timeUs) override { Keys[size_t(index)]->KeyTime = timeUs; }
  void AddKeyAt(int64_t timeUs) override {
    Settings.KeyTime = timeUs;
    AddKey();
  }
  void CopyKey(int index, int64_t timeUs) override {
    if (index < 0 || index >= KeyCount()) return;
    Keys.push_back(std::make_unique<Record>(*Keys[size_t(index)]));
    Keys.back()->KeyTime = timeUs;
    LastKey = Keys.back().get();
  }
  void RemoveKey(int index) override {
    if (index < 0 || index >= KeyCount()) return;
    if (LastKey == Keys[size_t(index)].get()) LastKey = nullptr;
    Keys.erase(Keys.begin() + index);
  }
  void SortKeys() override { orv::SortKeys(Keys); }
  int CurrentKey() const override { return Settings.CurrentKey; }
  void SetCurrentKey(int index) override { Settings.CurrentKey = index; }
  bool EvaluateKeys(int64_t t) override { return orv::EvaluateKeys(Keys, t, Settings); }

protected:
  explicit TKeyedLayer(int32_t kind) : TLayer(kind) {}
  TKeyedLayer(const TKeyedLayer &other, int32_t kind)
      : TLayer(other, kind), Settings(other.Settings) {
    for (const auto &key : other.Keys) Keys.push_back(std::make_unique<Record>(*key));
    if (other.LastKey != nullptr)
      for (size_t i = 0; i < other.Keys.size(); ++i)
        if (other.Keys[i].get() == other.LastKey) LastKey = Keys[i].get();
  }
  void ReleaseKeys() {
    LastKey = nullptr;
    Keys.clear();
  }
};

class TTextLayer : public TKeyedLayer<TextLayerSettings> {
public:
  explicit TTextLayer(const QStringList &lines);

  QStringList Lines;

  // Draws the lines directly, on a scrolling strip or as a pattern tiled over the frame.
  // Keeps no reference to the frame after it returns.
  void Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) override;
  void Dispose() override;
  TLayer *Clone() const override { return new TTextLayer(*this); }
  TRect32 Bounds() const override { return Settings.Bounds; }
  QString ListLabel() const override { return Lines.join(QLatin1Char(' ')); }

protected:
  TTextLayer(const TTextLayer &other) : TKeyedLayer(other, KindText), Lines(other.Lines) {}
  ~TTextLayer() override = default;
};

class PictureFile;

class TImageLayer : public TKeyedLayer<ImageLayerSettings> {
public:
  // Loads frame 0 of fileName when it can be read; otherwise keeps the editor's picture.
  TImageLayer(const QImage &previewPicture, const QString &fileName, const QImage &previewMask);

  QString FileName;
  QImage Picture;   // 24-bit, current frame
  QImage AlphaMask; // 24-bit grey levels, same size as Picture; 255 = opaque
  bool Animated = false;
  bool LoopAnimation = false;
  int32_t FrameDelay = 0; // hundredths of a second, at least 3
  int32_t CurrentFrame = 0;
  int32_t FrameCount = 0;
  // Out of the last LoadFrame: why it failed, and what of the file was damaged (frames that
  // could not be read) when it succeeded.
  QString LoadError;
  QString LoadDamage;

  // Loads frame `index` of FileName into Picture (drawn over white) and AlphaMask.
  // False, with nothing changed, when the file is missing or unreadable.
  bool LoadFrame(int32_t index);
  // Takes an open file (shared with other layers naming it) as FileName's picture and loads
  // its first frame. The file's frames may be smaller than the file's own size.
  bool UsePicture(std::shared_ptr<const PictureFile> file);
  // The picture's own size, which ScaleW and ScaleH are percent of.
  QSize OwnSize() const;

  // The size drawn at ScaleW and ScaleH percent of a picture of size `own`; nothing when it is
  // too large to prepare.
  static std::optional<QSize> ScaledSize(int32_t scaleW, int32_t scaleH, QSize own);

  // Scaled (or sized to the frame), tiled, turned, then blended through its mask with the
  // layer's opacity and blend mode. The prepared picture is kept in renderer while the
  // fields that shape it stay the same, so a layer that only moves re-blends it.
  void Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) override;
  void Dispose() override;
  TLayer *Clone() const override { return new TImageLayer(*this); }
  TRect32 Bounds() const override { return Settings.Bounds; }
  QImage ListPicture() const override { return Picture; }

protected:
  TImageLayer(const TImageLayer &other);
  ~TImageLayer() override;

private:
  // The open file, shared with copies of the layer: its frames are decoded once.
  std::shared_ptr<const PictureFile> file_;
  QString fileName_; // FileName when file_ was taken
};

class TShapeLayer : public TKeyedLayer<ShapeLayerSettings> {
public:
  explicit TShapeLayer(int32_t shapeType);

  int32_t ShapeType; // 0 polyline, 1 curve, 2 rectangle, 3 ellipse
  bool Creating = false;
  bool ShowHandles = false;
  int32_t ActivePoint = -1;

  // Copies Settings into a new key; polylines and curves keep their points unrotated in
  // keys, turned back by -Rotation about the first point.
  void AddKey() override;
  // Draws the outline, fill, arrow head, and in the editors the creation marking and the
  // point handles (layers/shape_layer.cpp).
  void Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) override;
  void Dispose() override;
  TLayer *Clone() const override { return new TShapeLayer(*this); }
  // The box of the points, in whole frame pixels.
  TRect32 Bounds() const override;
  // "Line segment", "Curve", "Rectangle" or "Circle"; empty for an unknown type.
  QString ListLabel() const override;

protected:
  TShapeLayer(const TShapeLayer &other);
  ~TShapeLayer() override = default;
};

// Turns points counterclockwise (on screen) by degrees about pivot, rounding to the 16.16 grid.
void TurnPoints(std::vector<TFixedPoint> &points, TFixedPoint pivot, double degrees);

} // namespace orv
