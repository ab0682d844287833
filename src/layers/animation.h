#pragma once

#include <cstdint>
#include <optional>

#include "layers/layer.h"

// The timing of layers: the animated values at a time, taken from the keyframes, and the
// two clocks that run from the first keyframe (scrolling text, animated pictures).
// Every Draw calls EvaluateKeys first and draws nothing when it returns false.
// Times are microseconds; rounding is to nearest, halves to even.

namespace orv {

// Writes the animated fields of `settings` for time t (see each kind below) and tells
// whether the layer is drawn at all:
// - no keys: settings are left as they are, true;
// - t before the first key: settings are left as they are, false;
// - t at or after the last key: the last key's values, including RotationDial, true;
// - otherwise the values interpolated over the segment [t_i, t_i+1) holding t, true.
//   Segments of zero length are never interpolated: the later key of equal times governs.
// Keys must be sorted by KeyTime (SortKeys).
//
// text: PosX, PosY (not rounded), Opacity (v_i - round(d)), Rotation (round(v_i - d));
//   RotationDial too from the last key.
bool EvaluateKeys(const KeyList<TextLayerSettings> &keys, int64_t t, TextLayerSettings &settings);
// image: as text, plus ScaleW and ScaleH (round(v_i - d)).
bool EvaluateKeys(const KeyList<ImageLayerSettings> &keys, int64_t t, ImageLayerSettings &settings);
// shape: every point (round((v_i - d) * 65536) on the 16.16 grid), Opacity and Rotation
//   (both v_i - round(d)); PosX, PosY and RotationDial only from the last key. Points that
//   only the segment's first key has are kept from it; a later key's extra points appear
//   when that key is reached.
bool EvaluateKeys(const KeyList<ShapeLayerSettings> &keys, int64_t t, ShapeLayerSettings &settings);

// The time the layer clocks start from: the first key's time, 0 without keys.
template <typename Record> int64_t ClockOrigin(const KeyList<Record> &keys) {
  return keys.empty() ? 0 : keys.front()->KeyTime;
}

// Scrolling displacement in pixels (not rounded) after elapsedUs: one pixel every
// msPerPixel milliseconds, so 20 pixels a second at the default 50. A pace of 0 or less
// does not move.
double ScrollDisplacementPx(int64_t elapsedUs, double msPerPixel);

// The text layer's scrolling clock: elapsed time since its first key (or 0), measured
// at DrawTime; nullopt while that is negative, when the scrolling text is not drawn.
std::optional<double> ScrollOffsetPx(const TTextLayer &layer);

// The animation clock of a picture with frameCount frames, one every frameDelay
// hundredths of a second: the frame to show elapsedUs after the first key, a function of
// the time alone (past the last frame without looping, the last frame); nullopt when
// there is nothing to show (elapsed negative, or no frames).
std::optional<int32_t> AnimationFrame(int64_t elapsedUs, int32_t frameDelay, int32_t frameCount,
                                      bool loop);

// Runs the animation clock of an animated image layer at time t and loads the frame it
// names when that differs from CurrentFrame. A frame that cannot be loaded leaves the
// previous picture and CurrentFrame in place. Returns true when a frame was loaded.
bool AdvanceAnimation(TImageLayer &layer, int64_t t);

} // namespace orv
