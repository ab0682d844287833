#pragma once

#include <QImage>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/effect_settings.h"
#include "effects/old_film.h"

namespace orv {

// How the effects give their result: the effect window's previews take a new picture, the
// frame hooks have the frame changed in place.
enum class EffectMode : uint8_t { Preview = 0, InPlace = 1 };

// What a run does when another run holds the lock: a converted frame waits for its effects,
// a preview frame is shown without them rather than late.
enum class WhenBusy { Skip, Wait };

// Applies the effect settings to one frame, in their fixed order: mirror, flip,
// brightness, contrast, saturation, mosaic, blur, sharpen, emboss, noise, and for the old
// film its composite first and a final desaturation last.
//
// InPlace: the result is written over the frame's pixels (the frame keeps its format and
//   buffer) and a null QImage is returned. With every setting 0 the frame is not touched.
// Preview: the frame is left as it is and the result is returned as a new 24-bit picture
//   (QImage::Format_BGR888).
// busy is held for the whole run, and guards context (the scratches, the clip and the random
// source, which every run shares). When another run holds it, Skip does nothing and returns
// nullopt; Wait blocks until it is free. Runs in the caller's thread.
std::optional<QImage> ApplyEffects(QImage &frame, EffectMode mode, const EffectSettings &settings,
                                   std::mutex &busy, EffectContext &context,
                                   WhenBusy whenBusy = WhenBusy::Skip);

// The factor of the old film's final desaturation: 255 - 25 * oldFilm, not below 0.
int OldFilmSaturation(int oldFilm);

} // namespace orv
