#pragma once

#include <cstdint>

namespace orv {

// The eleven picture-effect choices of the whole batch, in their documented order.
// 0 always means off; they live only while the program runs.
struct EffectSettings {
  int32_t MirrorHorizontal = 0; // 0, 1
  int32_t FlipVertical = 0;     // 0, 1
  int32_t Brightness = 0;       // -255..255
  int32_t Contrast = 0;         // -255..255
  int32_t Saturation = 0;       // -255..255
  int32_t Mosaic = 0;           // 0..100
  int32_t Blur = 0;             // 0..10
  int32_t Sharpen = 0;          // 0..10
  int32_t Emboss = 0;           // 0..10
  int32_t Noise = 0;            // 0..255
  int32_t OldFilm = 0;          // 0..10

  bool AllOff() const {
    return MirrorHorizontal == 0 && FlipVertical == 0 && Brightness == 0 && Contrast == 0 &&
           Saturation == 0 && Mosaic == 0 && Blur == 0 && Sharpen == 0 && Emboss == 0 &&
           Noise == 0 && OldFilm == 0;
  }
  bool operator==(const EffectSettings &) const = default;
};

} // namespace orv
