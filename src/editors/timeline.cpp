/*
 * Holds the arithmetic and drawing helpers behind the watermark editors' timeline. EditorState
 * keeps the playhead both as a strip pixel and as ticks of 1/50 s. TimelineGeometry converts
 * between pixels, ticks and microseconds for the current scale. The ruler, key selection,
 * step-back decoding, display mapping and layer drawing are free functions, so the panel only has
 * to feed them its numbers.
 */
#include "editors/timeline.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/rounding.h"
#include "layers/layer.h"
#include "media/ff_decoder.h"

namespace orv {

int64_t EditorState::CurrentTimeUs() const {
  // Ticks to microseconds at 20000 per tick, e.g. 1.5 ticks gives 30000 µs.
  return RoundHalfEven(CurrentTicks * 20000.0);
}

void EditorState::SetMinuteScale(bool minute) {
  if (minute == minuteScale_) return;
  minuteScale_ = minute;
  // Rescales the playhead's distance from the margin so it keeps its time. For example, in the
  // second scale PlayheadX 130 gives h = 120 (2.4 s); switching to minutes gives 120 / 60 = 2, so
  // PlayheadX becomes 12.
  const double h = PlayheadX - MarginPx;
  PlayheadX = static_cast<int>(RoundHalfEven(minute ? h / 60.0 : h * 60.0)) + MarginPx;
  emit ScaleChanged(minute);
}

// ---- geometry ----

int TimelineGeometry::Width() const {
  // For example, 90 s is 90 units at second scale, giving 4500 + 20 = 4520 pixels, or 1.5 units at
  // minute scale, giving 75 + 20 = 95 pixels.
  double units = static_cast<double>(durationUs) / 1000000.0;
  if (minuteScale) units /= 60.0;
  return static_cast<int>(RoundHalfEven(units * PixelsPerUnit)) + 2 * EditorState::MarginPx;
}

int TimelineGeometry::KeyPixel(int64_t timeUs) const {
  // With no duration every time maps to the left edge of the range, which also avoids dividing by
  // zero.
  if (durationUs <= 0) return EditorState::MarginPx;
  return static_cast<int>(
             RoundHalfEven(static_cast<double>(Length()) * static_cast<double>(timeUs) /
                           static_cast<double>(durationUs))) +
         EditorState::MarginPx;
}

int TimelineGeometry::PlayheadPixel(int64_t timeUs) const {
  if (durationUs <= 0) return EditorState::MarginPx;
  // Integer division truncates here, while KeyPixel rounds, so a key and the playhead at the same
  // time can land one pixel apart.
  return static_cast<int>(static_cast<int64_t>(Length()) * timeUs / durationUs) +
         EditorState::MarginPx;
}

double TimelineGeometry::TicksAt(int x) const {
  const double h = x - EditorState::MarginPx;
  // One pixel is one tick at the second scale (50 px per 50 ticks) and 60 ticks at the minute
  // scale.
  return minuteScale ? h * 60.0 : h;
}

int64_t TimelineGeometry::SeekTimeAt(int x) const {
  const int length = Length();
  if (length <= 0) return 0;
  // This scales by the rounded Length rather than by 50 pixels per unit, so the seek time can
  // differ slightly from TicksAt for the same pixel.
  return RoundHalfEven(static_cast<double>(x - EditorState::MarginPx) *
                       static_cast<double>(durationUs) / length);
}

int64_t TimelineGeometry::KeyTimeAt(int kx) const {
  const int64_t h = kx - EditorState::MarginPx;
  // Second scale: kx = 110 gives 100 * 20000 = 2,000,000 µs.
  return minuteScale ? h * 1200000 : h * 20000;
}

// ---- ruler ----

int RulerFirstLabel(int scrollPx) {
  // For example, scrollPx 120 gives 120 / 50 = 2, and the ruler starts at label 1 so that segment
  // 1, partly visible, is still drawn.
  const int first = scrollPx / TimelineGeometry::PixelsPerUnit;
  return first > 0 ? first - 1 : first;
}

QImage RenderRuler(int firstLabel, int height) {
  constexpr int kSegments = 23;
  constexpr int kSeg = TimelineGeometry::PixelsPerUnit;
  const QColor dim(0, 70, 0), mid(0, 100, 0), bright(0, 200, 0);
  // 23 segments span 1150 pixels, so the last one is cut at the 1100-pixel edge.
  QImage ruler(1100, std::max(height, 1), QImage::Format_RGB32);
  ruler.fill(Qt::black);
  QPainter p(&ruler);
  p.setFont(QFont(QStringLiteral("Sans Serif"), 8));
  const QFontMetrics metrics = p.fontMetrics();
  for (int i = 0; i < kSegments; ++i) {
    const int s = kSeg * i;
    p.setPen(dim);
    for (int x = s; x < s + kSeg; x += 5) p.drawLine(x, 0, x, 13);
    p.drawLine(s, 13, s + kSeg, 13);
    p.setPen(mid);
    p.drawLine(s, 15, s + kSeg, 15);
    p.setPen(bright);
    p.drawLine(s, 14, s + kSeg, 14);
    p.setPen(mid);
    p.drawLine(s, 46, s + kSeg, 46);
    p.drawLine(s, 31, s, 61);
    const int k = firstLabel + i;
    p.setPen(bright);
    // k is below 1 only for the first segment when firstLabel is 0. Its label "0" is drawn from s
    // rather than centred on it, so it is not cut at the left edge.
    const QString label = QString::number(k >= 1 ? k : firstLabel);
    const int textX = k >= 1 ? s - metrics.horizontalAdvance(label) / 2 : s;
    p.drawText(textX, 18 + metrics.ascent(), label);
    p.setPen(mid);
    for (int d : {5, 10, 15, 20, 30, 35, 40, 45}) p.drawLine(s + d, 41, s + d, 51);
    p.drawLine(s + 25, 36, s + 25, 56);
  }
  return ruler;
}

int ScrollToShow(int scrollPx, int viewWidthPx, int playheadX, int maxScrollPx) {
  // For example, with scroll 0, view 896 and playhead 1000, the scroll becomes 1030, capped at
  // maxScrollPx.
  if (scrollPx + viewWidthPx < playheadX) scrollPx = std::min(playheadX + 30, maxScrollPx);
  if (playheadX < scrollPx) scrollPx = std::max(playheadX - 30, 0);
  return scrollPx;
}

KeyButtonState SelectKeyAtPlayhead(const std::vector<int> &keyPixels, int playheadX) {
  KeyButtonState s;
  const int n = static_cast<int>(keyPixels.size());
  for (int j = 0; j < n; ++j) {
    // Keeps scanning, so with several keys on the playhead pixel the last one wins. When none
    // match, the defaults are no key selected and only Add enabled.
    if (keyPixels[j] != playheadX) continue;
    s.currentKey = j;
    s.add = false;
    s.del = true;
    s.next = n > 1 && j < n - 1;
    s.prev = n > 1 && j > 0;
  }
  return s;
}

// ---- keys of any layer kind ----

int LayerKeys::Count() const {
  // Every LayerKeys call forwards to the layer, so the layer decides the ordering and the bounds
  // of its key indexes.
  return layer_->KeyCount();
}

int64_t LayerKeys::Time(int index) const {
  return layer_->KeyTime(index);
}

void LayerKeys::SetTime(int index, int64_t timeUs) {
  layer_->SetKeyTime(index, timeUs);
}

void LayerKeys::Sort() {
  layer_->SortKeys();
}

int LayerKeys::CurrentKey() const {
  return layer_->CurrentKey();
}

void LayerKeys::SetCurrentKey(int index) {
  layer_->SetCurrentKey(index);
}

void LayerKeys::AddKeyAt(int64_t timeUs) {
  layer_->AddKeyAt(timeUs);
}

void LayerKeys::CopyKey(int index, int64_t timeUs) {
  layer_->CopyKey(index, timeUs);
}

void LayerKeys::Remove(int index) {
  layer_->RemoveKey(index);
}

// ---- decoding ----

bool SeekAndDecode(TFFDecoder &decoder, int64_t timeUs, int64_t durationUs, const EventPump &pump) {
  if (pump) pump();
  decoder.Seek(timeUs);
  if (decoder.Decode(-1)) return true;
  // The walk starts at durationUs, not at timeUs. For a 3 s video it tries 2.99 s, then 2.98 s,
  // and so on, for at most 500 steps (5 s).
  int64_t t = durationUs;
  for (int step = 0; step < kStepBackLimit && t > 0; ++step) {
    t = std::max<int64_t>(t - kStepBackUs, 0);
    decoder.Seek(t);
    const bool ok = decoder.Decode(-1);
    if (pump) pump();
    if (ok) return true;
  }
  return false;
}

// ---- display ----

double DisplayMapping::Scale() const {
  // For example, frame 1920x1080 in display 960x720 gives min(0.5, 0.667) = 0.5.
  if (frame.isEmpty() || display.isEmpty()) return 1.0;
  return std::min(static_cast<double>(display.width()) / frame.width(),
                  static_cast<double>(display.height()) / frame.height());
}

QRectF DisplayMapping::Target() const {
  const double s = Scale();
  const QSizeF shown(frame.width() * s, frame.height() * s);
  // In the same example the frame is shown at 960x540 and offset to (0, 90), centring it
  // vertically.
  return QRectF(
      QPointF((display.width() - shown.width()) / 2.0, (display.height() - shown.height()) / 2.0),
      shown);
}

QPointF DisplayMapping::ToFrame(QPointF displayPoint) const {
  const QRectF target = Target();
  const double s = Scale();
  // This inverts Target: display (480, 360) maps to ((480 - 0) / 0.5, (360 - 90) / 0.5) = (960,
  // 540).
  return (displayPoint - target.topLeft()) / s;
}

void DrawLayers(const QList<TLayer *> &layers, QImage &frame, double ticks,
                LayerRenderer &renderer) {
  if (frame.isNull()) return;
  // Ticks become microseconds the same way as CurrentTimeUs, so the layers are drawn at the
  // playhead's time.
  renderer.Draw(layers, frame, DrawMode::Editor, RoundHalfEven(ticks * 20000.0));
}

} // namespace orv
