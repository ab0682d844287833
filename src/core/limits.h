#pragma once

// How much one watermark may hold, in the editors and in template files alike. Drawing costs
// grow with each of these; beyond them a watermark stops being a watermark.

namespace orv {

constexpr int kMaxLayers = 100;           // layers in one watermark
constexpr int kMaxKeysPerLayer = 1000;    // keyframes of one layer
constexpr int kMaxTextCharacters = 10000; // characters of one text layer, all lines together

} // namespace orv
