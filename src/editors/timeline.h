#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/layer_base.h"
#include "layers/layer_renderer.h"

namespace orv {

class TFFDecoder;

// What the watermark editors share while one of them is open. Only one editor is open at a
// time, so the main window keeps one of these and hands it to every editor. Main thread only.
class EditorState : public QObject {
  Q_OBJECT
public:
  static constexpr int PlayheadTop = 3;
  static constexpr int MarginPx = 10; // strip pixels left and right of the time range

  int64_t VideoDuration = 0; // microseconds, of the source being edited
  double CurrentTicks = 0;   // editor time in 1/50 s; microseconds = ticks * 20000
  int PlayheadX = MarginPx;  // strip pixels, margin included
  int LastMouseX = 0, LastMouseY = 0;
  bool MouseIsDown = false;
  bool ResumeAfterDrag = false;
  int64_t SeekTarget = 0;
  // Set while controls are filled from a layer, so that their change handlers write nothing.
  bool LoadingControls = false;
  // What the editors' previews cache between draws.
  LayerRenderer Renderer;

  // The playhead's head, edges included: (x - 5, 0) to (x + 5, 13).
  QRect PlayheadRect() const {
    return QRect(QPoint(PlayheadX - 5, PlayheadTop - 3), QPoint(PlayheadX + 5, PlayheadTop + 10));
  }
  int64_t CurrentTimeUs() const;

  bool MinuteScale() const { return minuteScale_; }
  // Switches the scale for every editor; the playhead keeps its time.
  void SetMinuteScale(bool minute);

signals:
  void ScaleChanged(bool minute);

private:
  // Both scale buttons start visible with the minute one on top.
  bool minuteScale_ = true;
};

// Sets LoadingControls for a scope and restores the previous value.
class LoadingScope {
public:
  explicit LoadingScope(EditorState &state) : state_(state), was_(state.LoadingControls) {
    state_.LoadingControls = true;
  }
  ~LoadingScope() { state_.LoadingControls = was_; }
  LoadingScope(const LoadingScope &) = delete;
  LoadingScope &operator=(const LoadingScope &) = delete;

private:
  EditorState &state_;
  bool was_;
};

// The arithmetic of the timeline strip: 50 pixels per second or per minute, a 10-pixel margin
// on both sides. All rounding is half to even.
struct TimelineGeometry {
  int64_t durationUs = 0;
  bool minuteScale = true;

  static constexpr int PixelsPerUnit = 50;
  static constexpr int KeyHalfWidth = 8;
  static constexpr int KeyTop = 38, KeyBottom = 54, KeyCentreY = 46;

  // W: the strip width.
  int Width() const;
  // L = W - 20: the pixels that map onto 0..duration.
  int Length() const { return Width() - 2 * EditorState::MarginPx; }
  // Pixel of a key at time t.
  int KeyPixel(int64_t timeUs) const;
  // Pixel of the playhead for a decoded frame time (truncated, as playback moves it).
  int PlayheadPixel(int64_t timeUs) const;
  // Ticks of a strip pixel.
  double TicksAt(int x) const;
  // Where a click at pixel x seeks to.
  int64_t SeekTimeAt(int x) const;
  // The time a key gets when it is snapped to pixel kx: 1.2 s or 20 ms per pixel.
  int64_t KeyTimeAt(int kx) const;
  // Whether pixel x lies in the time range (margins excluded, both ends included).
  bool InRange(int x) const { return x >= EditorState::MarginPx && x <= Width() - 10; }
  // Whether (x, y) lies on the diamond of a key at pixel kx (its box, edges included).
  static bool KeyHit(int kx, int x, int y) {
    return x >= kx - KeyHalfWidth && x <= kx + KeyHalfWidth && y >= KeyTop && y <= KeyBottom;
  }
};

// The first ruler label drawn for a scroll position: one segment before the first visible
// one, so that a label half scrolled out is still drawn.
int RulerFirstLabel(int scrollPx);
// The ruler picture: 23 segments of 50 pixels from label firstLabel on, 1100 x height.
QImage RenderRuler(int firstLabel, int height);
// The scroll position that keeps the playhead on screen: one that ran off the right edge ends
// 30 pixels from the left edge, one left of the view 30 pixels left of it.
int ScrollToShow(int scrollPx, int viewWidthPx, int playheadX, int maxScrollPx);

// The key buttons and the selected key for the keys' pixels: a key is selected exactly when
// its pixel equals the playhead's; with several, the last of them.
struct KeyButtonState {
  int currentKey = -1;
  bool add = true, del = false, next = false, prev = false;
};
KeyButtonState SelectKeyAtPlayhead(const std::vector<int> &keyPixels, int playheadX);

// The keyframes of one layer, whatever its kind.
class LayerKeys {
public:
  explicit LayerKeys(TLayer *layer) : layer_(layer) {}

  int Count() const;
  int64_t Time(int index) const;
  void SetTime(int index, int64_t timeUs);
  void Sort();
  int CurrentKey() const;
  void SetCurrentKey(int index);
  // Stamps the current settings with timeUs and appends them as a key.
  void AddKeyAt(int64_t timeUs);
  // Appends a copy of key `index` stamped with timeUs.
  void CopyKey(int index, int64_t timeUs);
  void Remove(int index);

private:
  TLayer *layer_;
};

// Runs before the seek and after each step back; tests count the steps with it.
using EventPump = std::function<void()>;

// Seeks and decodes the picture at timeUs. A seek past the last picture decodes nothing; the
// picture is then looked for backwards from the end of the video, 10 ms at a time. The walk
// stops at time 0 and after a bounded number of steps, so a file that yields no picture
// cannot hang the editor. True when a picture was decoded.
bool SeekAndDecode(TFFDecoder &decoder, int64_t timeUs, int64_t durationUs, const EventPump &pump);
constexpr int kStepBackLimit = 500;
constexpr int64_t kStepBackUs = 10000;

// Maps a frame shown scaled to fit into a display, centred with its aspect ratio kept.
struct DisplayMapping {
  QSize frame;
  QSize display;

  double Scale() const;
  QRectF Target() const;
  // A display point in frame pixels (not rounded).
  QPointF ToFrame(QPointF displayPoint) const;
};

// Draws every visible layer from the last index to index 0 at the editor time, so that
// index 0 ends on top.
void DrawLayers(const QList<TLayer *> &layers, QImage &frame, double ticks,
                LayerRenderer &renderer);

} // namespace orv
