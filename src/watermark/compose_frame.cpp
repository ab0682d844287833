/*
 * Draws watermark layers and then effects onto a video frame in place. ComposeFrame draws straight
 * on the frame when pixels are near square. Otherwise it draws on a stretched copy
 * (DrawOnShownPicture) and blends back only the pixels the layers changed (TakeBack). Effects run
 * afterwards under the shared lock unless all are off. FrameComposer freezes cloned layers and
 * copied settings for one task, and TaskComposers keys those by task index under a mutex, handing
 * each to the encoder hook.
 */
#include "watermark/compose_frame.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/layer_base.h"
#include "effects/apply_effects.h"
#include "media/transcode_types.h"

namespace orv {

namespace {

// Nearer to square than this, stretching would only soften the layers; further than this, the
// stated aspect is not a picture's.
constexpr double kSquareTolerance = 0.005;
// Pixel aspects outside 0.25 to 4 are treated as square.
constexpr double kMostStretch = 4.0;

// Example: 1.003 is within 0.005 of square, so it is drawn directly. 1.5 is stretched. 5.0, NaN or
// infinity are drawn directly.
bool StretchedPixels(double aspect) {
  return std::isfinite(aspect) && aspect >= 1 / kMostStretch && aspect <= kMostStretch &&
         std::fabs(aspect - 1.0) >= kSquareTolerance;
}

// Takes the part of shown the layers changed (against before) back into frame, squeezed to
// the frame's pixels: each frame pixel moves towards the squeezed drawing as far as the
// drawing covers it, so what the layers left alone stays exactly as decoded.
QRect TakeBack(const QImage &shown, const QImage &before, const QRect &part, QImage &frame) {
  // Shown pixels per frame pixel on each axis. Example: a 720-wide frame at aspect 1.5 is shown
  // 1080 wide, so sx is 1.5 and sy is 1.
  const double sx = double(shown.width()) / frame.width();
  const double sy = double(shown.height()) / frame.height();
  // One pixel more on each side for the reach of the smoothing.
  const int x0 = std::max(0, int(std::floor(part.left() / sx)) - 1);
  const int y0 = std::max(0, int(std::floor(part.top() / sy)) - 1);
  const int x1 = std::min(frame.width(), int(std::ceil((part.right() + 1) / sx)) + 1);
  const int y1 = std::min(frame.height(), int(std::ceil((part.bottom() + 1) / sy)) + 1);
  const QRect back(x0, y0, x1 - x0, y1 - y0);
  if (back.isEmpty()) return QRect();
  // The exact, possibly fractional, shown-space rectangle that back covers, used as the source of
  // both squeezes.
  const QRectF from(x0 * sx, y0 * sy, back.width() * sx, back.height() * sy);
  const QRect fromPixels = from.toAlignedRect() & shown.rect();

  // A mask of the shown picture: opaque white where the layers altered a pixel, zero where they
  // did not. It is written only over fromPixels.
  QImage changed(shown.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = fromPixels.top(); y <= fromPixels.bottom(); ++y) {
    const auto *now = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
    const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
    auto *out = reinterpret_cast<QRgb *>(changed.scanLine(y));
    for (int x = fromPixels.left(); x <= fromPixels.right(); ++x)
      out[x] = now[x] != was[x] ? 0xffffffffu : 0u;
  }
  // drawn is the shown picture squeezed to back's size. cover is the mask squeezed the same way,
  // so its alpha tells how much of each frame pixel the changes reach.
  QImage drawn(back.size(), QImage::Format_ARGB32);
  QImage cover(back.size(), QImage::Format_ARGB32_Premultiplied);
  cover.fill(0);
  {
    QPainter painter(&drawn);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(back.size())), shown, from);
  }
  {
    QPainter painter(&cover);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(back.size())), changed, from);
  }
  QRect taken;
  for (int y = 0; y < back.height(); ++y) {
    const auto *d = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
    const auto *c = reinterpret_cast<const QRgb *>(cover.constScanLine(y));
    auto *f = reinterpret_cast<QRgb *>(frame.scanLine(y0 + y)) + x0;
    for (int x = 0; x < back.width(); ++x) {
      // Zero cover leaves the frame pixel exactly as decoded.
      const int a = qAlpha(c[x]);
      if (a == 0) continue;
      // Rounded blend. Example: a 128, was 0, now 255 gives (0 + 32640 + 127) / 255 = 128.
      const auto mix = [a](int was, int now) { return (was * (255 - a) + now * a + 127) / 255; };
      // The frame pixel's own alpha is kept.
      f[x] = qRgba(mix(qRed(f[x]), qRed(d[x])), mix(qGreen(f[x]), qGreen(d[x])),
                   mix(qBlue(f[x]), qBlue(d[x])), qAlpha(f[x]));
      // The result is the bounding box of every blended pixel.
      taken |= QRect(x0 + x, y0 + y, 1, 1);
    }
  }
  return taken;
}

// Draws the layers on frame as a player shows it (wider for wide pixels, taller for tall
// ones), then squeezes what they drew back into the frame's own pixels.
QRect DrawOnShownPicture(const QList<TLayer *> &layers, LayerRenderer &renderer, QImage &frame,
                         DrawMode mode, int64_t timeUs, std::vector<QRect> *parts, double aspect) {
  // Aspect above 1 widens, otherwise heightens. Example: 720x576 at 1.5 becomes 1080x576; at 0.8
  // it becomes 720x720.
  const QSize shownSize = aspect > 1
                              ? QSize(int(std::lround(frame.width() * aspect)), frame.height())
                              : QSize(frame.width(), int(std::lround(frame.height() / aspect)));
  QImage shown = frame.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
  // Kept to compare against after drawing, so TakeBack can tell which pixels the layers touched.
  const QImage before = shown.copy();
  std::vector<QRect> shownParts;
  const QRect drawnArea = renderer.Draw(layers, shown, mode, timeUs, &shownParts);
  if (parts) parts->clear();
  if (drawnArea.isEmpty()) return QRect();
  // A renderer that reports an area but no parts has that whole area taken back as one part.
  if (shownParts.empty()) shownParts.push_back(drawnArea);
  QRect area;
  for (const QRect &part : shownParts) {
    // Each part is clipped to the shown picture and mapped back separately. The parts that come
    // out are in frame pixels, and empty results are dropped.
    const QRect taken = TakeBack(shown, before, part & shown.rect(), frame);
    if (taken.isEmpty()) continue;
    area |= taken;
    if (parts) parts->push_back(taken);
  }
  return area;
}

} // namespace

double PixelAspectOf(int width, int height, double displayAspect) {
  // Any non-positive size, or a display aspect that is not positive (including NaN, which fails
  // the comparison), gives 1.
  if (width <= 0 || height <= 0 || !(displayAspect > 0)) return 1.0;
  // Example: 720x576 with display aspect 16/9 gives 1.778 × 576 / 720 ≈ 1.42.
  return displayAspect * height / width;
}

QRect ComposeFrame(const QList<TLayer *> &layers, const EffectSettings &effects,
                   SharedEffects shared, LayerRenderer &renderer, QImage &frame, int64_t timeUs,
                   FrameHook hook, DrawMode mode, std::vector<QRect> *parts, double pixelAspect) {
  // A null frame is never stretched; it goes straight to the renderer.
  const QRect changed =
      StretchedPixels(pixelAspect) && !frame.isNull()
          ? DrawOnShownPicture(layers, renderer, frame, mode, timeUs, parts, pixelAspect)
          : renderer.Draw(layers, frame, mode, timeUs, parts);
  if (effects.AllOff()) return changed;
  // The encoder waits for the effects lock; the player skips effects for this frame when another
  // run holds it.
  const WhenBusy whenBusy = hook == FrameHook::Encoder ? WhenBusy::Wait : WhenBusy::Skip;
  const bool applied =
      ApplyEffects(frame, EffectMode::InPlace, effects, shared.busy, shared.context, whenBusy)
          .has_value();
  // Effects may change any pixel, so the whole frame is reported, both as the area and as the
  // single part.
  if (applied && parts) *parts = {frame.rect()};
  return applied ? frame.rect() : changed;
}

FrameComposer::FrameComposer(const QList<TLayer *> &layers, const EffectSettings &effects,
                             SharedEffects shared)
    : effects_(effects), shared_(shared) {
  layers_.reserve(layers.size());
  // Clones, so later edits to the originals never reach this composer. The destructor disposes
  // each clone.
  for (const TLayer *layer : layers) layers_.append(layer->Clone());
}

FrameComposer::~FrameComposer() {
  for (TLayer *layer : layers_) layer->Dispose();
}

QRect FrameComposer::Compose(QImage &frame, int64_t timeUs, FrameHook hook,
                             std::vector<QRect> *parts, double pixelAspect) {
  return ComposeFrame(layers_, effects_, shared_, renderer_, frame, timeUs, hook, DrawMode::Final,
                      parts, pixelAspect);
}

void TaskComposers::Queue(int taskIndex, const QList<TLayer *> &layers,
                          const EffectSettings &effects) {
  // Built outside the lock, so cloning does not hold up Compose on a task thread.
  auto composer = std::make_shared<FrameComposer>(layers, effects, shared_);
  const std::lock_guard lock(mutex_);
  composers_[taskIndex] = std::move(composer);
}

void TaskComposers::Clear() {
  // The map is swapped out under the lock and destroyed when gone leaves scope, after the lock is
  // released. A composer still in use by Compose survives through its own shared_ptr.
  std::map<int, std::shared_ptr<FrameComposer>> gone;
  {
    const std::lock_guard lock(mutex_);
    gone.swap(composers_);
  }
}

void TaskComposers::Compose(TVideoHookInfo &info) {
  std::shared_ptr<FrameComposer> composer;
  {
    const std::lock_guard lock(mutex_);
    const auto it = composers_.find(info.TaskIndex);
    // A task never queued leaves info untouched.
    if (it == composers_.end()) return;
    // Holding a copy of the pointer keeps the composer alive if Clear runs while it draws.
    composer = it->second;
    // Tasks run in order: the ones before this have ended.
    composers_.erase(composers_.begin(), it);
  }
  // Drawn outside the lock, so Queue and Clear on the window thread are not blocked by a frame.
  info.ChangedArea = composer->Compose(info.Bitmap, info.PTS, FrameHook::Encoder,
                                       &info.ChangedParts, info.PixelAspect);
}

} // namespace orv
