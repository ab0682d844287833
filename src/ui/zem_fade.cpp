/*
 * Holds the shared byte-blend table, the routines that blend BGR888 images with it, and the level
 * stepping of a hover fade; a button's timer calls Advance and passes the returned level to
 * ZemBlendImages.
 */
#include "ui/zem_fade.h"

#include <algorithm>

namespace orv {

const ZemBlendTable &ZemBlendTable::Instance() {
  static const ZemBlendTable table;
  return table;
}

ZemBlendTable::ZemBlendTable() {
  for (int i = 0; i < 256; ++i) {
    for (int j = -255; j <= 255; ++j) {
      const int product = i * j;
      // Floor, not truncation: a negative step must round away from zero.
      int q = product / 256;
      // Example: i = 1 and j = -1 give a product of -1; division truncates that to 0, and this
      // step makes it -1.
      if (product % 256 != 0 && product < 0) --q;
      table_[i][j + 255] = static_cast<int16_t>(q);
    }
  }
}

void ZemBlendBytes(uint8_t *first, const uint8_t *second, size_t n, int level) {
  const ZemBlendTable &table = ZemBlendTable::Instance();
  // The clamp keeps the row index in 0..255; the difference of two bytes is always within
  // -255..255.
  level = std::clamp(level, 0, 255);
  for (size_t k = 0; k < n; ++k) {
    const int f = first[k];
    first[k] = static_cast<uint8_t>(f + table.At(level, second[k] - f));
  }
}

void ZemBlendImages(QImage &first, const QImage &second, int level) {
  Q_ASSERT(first.format() == QImage::Format_BGR888 && second.format() == QImage::Format_BGR888);
  Q_ASSERT(first.size() == second.size());
  const size_t rowBytes = static_cast<size_t>(first.width()) * 3;
  for (int y = 0; y < first.height(); ++y)
    ZemBlendBytes(first.scanLine(y), second.constScanLine(y), rowBytes, level);
}

void ZemFade::SetLevel(int level) {
  level_ = level;
}

ZemFade::Tick ZemFade::Advance() {
  Tick t;
  if (in_ || out_) {
    t.blend = true;
    // Fading in from 0 blends at 0, 10, ..., 240. The 26th tick steps past Full, drops its blend
    // and ends with frame 1.
    t.blendLevel = std::clamp(level_, 0, Full);
    level_ += in_ ? Step : -Step;
  }
  if (level_ >= 0 && level_ <= Full) return t;
  if (in_) {
    level_ = Full;
    t.frame = 1;
  } else {
    level_ = 0;
    t.frame = 0;
  }
  t.blend = false;
  in_ = out_ = false;
  return t;
}

} // namespace orv
