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
      if (product % 256 != 0 && product < 0) --q;
      m_table[i][j + 255] = static_cast<int16_t>(q);
    }
  }
}

void ZemBlendBytes(uint8_t *first, const uint8_t *second, size_t n, int level) {
  const ZemBlendTable &table = ZemBlendTable::Instance();
  level = std::clamp(level, 0, 255);
  for (size_t k = 0; k < n; ++k) {
    const int f = first[k];
    first[k] = static_cast<uint8_t>(f + table.at(level, second[k] - f));
  }
}

void ZemBlendImages(QImage &first, const QImage &second, int level) {
  Q_ASSERT(first.format() == QImage::Format_BGR888 && second.format() == QImage::Format_BGR888);
  Q_ASSERT(first.size() == second.size());
  const size_t rowBytes = static_cast<size_t>(first.width()) * 3;
  for (int y = 0; y < first.height(); ++y)
    ZemBlendBytes(first.scanLine(y), second.constScanLine(y), rowBytes, level);
}

void ZemFade::setLevel(int level) {
  m_level = level;
}

ZemFade::Tick ZemFade::tick() {
  Tick t;
  if (m_in || m_out) {
    t.blend = true;
    t.blendLevel = std::clamp(m_level, 0, Full);
    m_level += m_in ? Step : -Step;
  }
  if (m_level >= 0 && m_level <= Full) return t;
  if (m_in) {
    m_level = Full;
    t.frame = 1;
  } else {
    m_level = 0;
    t.frame = 0;
  }
  t.blend = false;
  m_in = m_out = false;
  return t;
}

} // namespace orv
