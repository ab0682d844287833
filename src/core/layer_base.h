#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

namespace orv {

class LayerRenderer;

// 0x00BBGGRR, or a system-colour index in the low byte when the top bit is set.
using TColor = int32_t;

struct TRect32 {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect32 &) const = default;
};

// How a layer is drawn: editor previews mark what the editors need (creation handles, the
// scrolling strip's frame), output and playback show the watermark only.
enum class DrawMode : uint8_t { Editor = 0, Final = 1 };

// The interface every watermark layer offers to the lists, editors, templates and hooks that
// hold it. What differs between the kinds is said once per kind in layers/layer_kinds.h; nobody
// else switches on Kind. A layer is released only through Dispose, which frees what the layer
// owns and then the layer itself; hence the protected destructor.
//
// Threads: a layer belongs to the thread that draws it. The window thread owns the layers of
// LayerList; a conversion draws from its own copies (Clone), never from LayerList.
class TLayer {
public:
  enum LayerKind : int32_t { KindText = 0, KindImage = 1, KindShape = 2 };

  const int32_t Kind;
  bool Visible = true;
  int64_t DrawTime = 0; // time of the frame being drawn, microseconds
  // Out: the part of the frame the last Draw may have changed, for callers that take back
  // only that part; unset when the layer cannot say.
  std::optional<QRect> ChangedArea;

  // Draws the layer's state at timeUs onto frame, in place. Caches that outlive one draw
  // (fonts, rasterised runs) live in renderer, which belongs to the drawing thread.
  virtual void Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) = 0;
  // Appends a copy of the current settings as a keyframe.
  virtual void AddKey() {}
  // Frees everything the layer owns, then the layer object. The pointer is dangling after.
  virtual void Dispose() { delete this; }

  // A deep copy: settings, keys and content, but no cache and no view of a frame.
  virtual TLayer *Clone() const = 0;

  // The keyframes, whatever the record. A layer kind without keys keeps these defaults.
  virtual int KeyCount() const { return 0; }
  virtual int64_t KeyTime(int) const { return 0; }
  virtual void SetKeyTime(int, int64_t) {}
  // Stamps the settings with timeUs and appends them as a key (AddKey).
  virtual void AddKeyAt(int64_t) {}
  // Appends a copy of key index stamped with timeUs; it becomes LastKey.
  virtual void CopyKey(int, int64_t) {}
  // Removes key index; LastKey is cleared when it was that key.
  virtual void RemoveKey(int) {}
  // Sorts the keys by time; equal times keep their order.
  virtual void SortKeys() {}
  // The settings' CurrentKey: the key the editors show, -1 for none.
  virtual int CurrentKey() const { return -1; }
  virtual void SetCurrentKey(int) {}
  // Writes the animated fields of the settings for time t; false when the layer is not
  // drawn then (before its first key).
  virtual bool EvaluateKeys(int64_t) { return true; }

  // Out of the last draw: the box the layer covered, in frame pixels.
  virtual TRect32 Bounds() const;
  // What the layer lists show for the layer: a picture where it has one, else its text.
  virtual QString ListLabel() const { return QString(); }
  virtual QImage ListPicture() const { return QImage(); }

  TLayer(const TLayer &) = delete;
  TLayer &operator=(const TLayer &) = delete;

protected:
  explicit TLayer(int32_t kind) : Kind(kind) {}
  // For Clone: the common fields, no out-fields of a draw.
  TLayer(const TLayer &other, int32_t kind)
      : Kind(kind), Visible(other.Visible), DrawTime(other.DrawTime) {}
  virtual ~TLayer() = default;
};

inline TRect32 TLayer::Bounds() const {
  return {};
}

} // namespace orv
