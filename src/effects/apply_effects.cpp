#include "effects/apply_effects.h"

#include <QPainter>

#include "core/app_state.h"
#include "effects/effect_primitives.h"
#include "layers/compositing.h"

namespace orv {

int OldFilmSaturation(int oldFilm) {
  return std::max(0, 255 - 25 * oldFilm);
}

std::optional<QImage> ApplyEffects(QImage &frame, uint8_t mode, const EffectSettings &settings,
                                   std::atomic_flag &busy, EffectContext &context) {
  if (busy.test_and_set(std::memory_order_acquire)) return std::nullopt;
  struct Release {
    std::atomic_flag &flag;
    ~Release() { flag.clear(std::memory_order_release); }
  } release{busy};

  if (mode != 0 && settings.AllOff()) return QImage();

  QImage image = ToWorkPicture(frame);
  if (settings.OldFilm != 0) image = OldFilmComposite(std::move(image), context);

  const EffectSettings &s = settings;
  if (s.MirrorHorizontal != 0) Mirror(image);
  if (s.FlipVertical != 0) Flip(image);
  if (s.Brightness != 0) Brightness(image, s.Brightness);
  if (s.Contrast != 0) Contrast(image, s.Contrast);
  if (s.Saturation != 0) Saturation(image, s.Saturation + 255);
  if (s.Mosaic != 0) Mosaic(image, s.Mosaic);
  if (s.Blur != 0) Blur(image, s.Blur);
  if (s.Sharpen != 0) Sharpen(image, s.Sharpen);
  if (s.Emboss != 0) Emboss(image);
  if (s.Noise != 0) Noise(image, s.Noise, context.Random);
  if (s.OldFilm != 0) Saturation(image, OldFilmSaturation(s.OldFilm));

  if (mode == 0) return image;
  if (!CopyBack(image, frame)) {
    // Frame formats the copy-back does not know: let the painter convert, still in place.
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
  }
  return QImage();
}

std::optional<QImage> ApplyEffects(QImage &frame, uint8_t mode, AppState &state,
                                   EffectContext &context) {
  return ApplyEffects(frame, mode, state.Effects, state.EffectBusy, context);
}

} // namespace orv
