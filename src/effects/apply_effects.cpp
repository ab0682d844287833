/*
 * Applies the effect chain to one frame under a shared lock: it takes or tries the lock, converts
 * the frame to a work picture, adds the old-film composite, runs each nonzero setting, then
 * returns the picture or writes it back over the frame.
 */
#include "effects/apply_effects.h"

#include <QPainter>

#include "effects/effect_primitives.h"
#include "layers/compositing.h"

namespace orv {

int OldFilmSaturation(int oldFilm) {
  // For example, 4 gives 155, and 11 or more gives 0.
  return std::max(0, 255 - 25 * oldFilm);
}

std::optional<QImage> ApplyEffects(QImage &frame, EffectMode mode, const EffectSettings &settings,
                                   std::mutex &busy, EffectContext &context, WhenBusy whenBusy) {
  // Deferred, so the mode picks a blocking lock or a try; any return releases it.
  std::unique_lock lock(busy, std::defer_lock);
  if (whenBusy == WhenBusy::Wait)
    lock.lock();
  else if (!lock.try_lock())
    return std::nullopt;

  // Returns before any conversion, so the frame stays untouched.
  if (mode == EffectMode::InPlace && settings.AllOff()) return QImage();

  QImage image = ToWorkPicture(frame);
  if (settings.OldFilm != 0) image = OldFilmComposite(std::move(image), context);

  const EffectSettings &s = settings;
  if (s.MirrorHorizontal != 0) Mirror(image);
  if (s.FlipVertical != 0) Flip(image);
  if (s.Brightness != 0) Brightness(image, s.Brightness);
  if (s.Contrast != 0) Contrast(image, s.Contrast);
  // The setting is shifted by 255, so -55 becomes factor 200.
  if (s.Saturation != 0) Saturation(image, s.Saturation + 255);
  if (s.Mosaic != 0) Mosaic(image, s.Mosaic);
  if (s.Blur != 0) Blur(image, s.Blur);
  if (s.Sharpen != 0) Sharpen(image, s.Sharpen);
  if (s.Emboss != 0) Emboss(image);
  if (s.Noise != 0) Noise(image, s.Noise, context.Random);
  if (s.OldFilm != 0) Saturation(image, OldFilmSaturation(s.OldFilm));

  if (mode == EffectMode::Preview) return image;
  if (!CopyBack(image, frame)) {
    // Frame formats the copy-back does not know: let the painter convert, still in place.
    QPainter painter(&frame);
    // Source mode replaces the frame's pixels rather than blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
  }
  return QImage();
}

} // namespace orv
