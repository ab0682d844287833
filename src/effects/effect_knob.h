#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>

#include "core/effect_settings.h"

namespace orv {

// The effect window's nine effect buttons carry tags 0..8, the settings 2..10 of
// EffectSettings in order: Brightness, Contrast, Saturation, Mosaic, Blur, Sharpen, Emboss,
// Noise, Old Film.
constexpr int kEffectButtons = 9;
constexpr int kOldFilmTag = 8;
int32_t &EffectValue(EffectSettings &settings, int tag);
int32_t EffectValue(const EffectSettings &settings, int tag);

// The value knob's track: its left edge moves strictly between these.
constexpr int kValueKnobMin = 107;
constexpr int kValueKnobMax = 525;

// The value for the knob's left edge, and the knob's left edge for a value, by the effect's
// row of the table (halves to even). Zero: where the knob stands for 0.
int KnobValue(int tag, int left);
int KnobLeft(int tag, int value);
int KnobZero(int tag);

// A picture centred in a box of `box`, scaled to fit with its proportions kept, each box
// pixel taking the nearest picture pixel; black around it. 32-bit RGB.
QImage FitNearest(const QImage &picture, QSize box);

} // namespace orv
