#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <optional>

#include "core/effect_settings.h"
#include "effects/old_film.h"

namespace orv {

struct AppState;

// Applies the effect settings to one frame, in their fixed order: mirror, flip,
// brightness, contrast, saturation, mosaic, blur, sharpen, emboss, noise, and for the old
// film its composite first and a final desaturation last.
//
// mode 1 (frame hooks): the result is written over the frame's pixels in place (the frame
//   keeps its format and buffer) and a null QImage is returned. With every setting 0 the
//   frame is not touched at all.
// mode 0 (effect window preview): the frame is left as it is and the result is returned
//   as a new 24-bit picture (QImage::Format_BGR888).
// busy is taken with one atomic test-and-set for the whole run; when another run holds it
// nothing is done and nullopt is returned. Runs in the caller's thread; the context (the
// scratches, the clip and the random source) must belong to no other running call.
std::optional<QImage> ApplyEffects(QImage &frame, uint8_t mode, const EffectSettings &settings,
                                   std::atomic_flag &busy, EffectContext &context);

// The same with the settings and the busy flag of the shared state.
std::optional<QImage> ApplyEffects(QImage &frame, uint8_t mode, AppState &state,
                                   EffectContext &context);

// The factor of the old film's final desaturation: 255 - 25 * oldFilm, not below 0.
int OldFilmSaturation(int oldFilm);

} // namespace orv
