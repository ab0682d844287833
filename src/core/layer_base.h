#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>

namespace orv {

// The interface every watermark layer offers to the lists and hooks that hold it. The layer
// kinds themselves live in layers/. A layer is released only through Dispose, which frees
// what the layer owns and then the layer itself; hence the protected destructor.
class TLayer {
public:
  enum LayerKind : int32_t { KindText = 0, KindImage = 1, KindShape = 2 };

  const int32_t Kind;
  bool Visible = true;
  int64_t DrawTime = 0; // time of the frame being drawn, microseconds
  // Out: the part of the frame the last Draw may have changed, for callers that take back
  // only that part; unset when the layer cannot say.
  std::optional<QRect> ChangedArea;

  // Draws the layer's state at timeUs onto frame, in place. mode: 1 output and playback,
  // 0 editor previews.
  virtual void Draw(QImage &frame, uint8_t mode, int64_t timeUs) {
    (void)frame, (void)mode, (void)timeUs;
  }
  // Appends a copy of the current settings as a keyframe.
  virtual void AddKey() {}
  // Frees everything the layer owns, then the layer object. The pointer is dangling after.
  virtual void Dispose() { delete this; }

  TLayer(const TLayer &) = delete;
  TLayer &operator=(const TLayer &) = delete;

protected:
  explicit TLayer(int32_t kind) : Kind(kind) {}
  virtual ~TLayer() = default;
};

} // namespace orv
