#pragma once

#include <QImage>
#include <QStringList>
#include <memory>

#include "layers/layer.h"
#include "layers/layer_kinds.h"
#include "layers/layer_renderer.h"

namespace orv::test {

// A text layer with the settings a new layer gets, owned by the test.
struct LayerDeleter {
  void operator()(TTextLayer *layer) const { layer->Dispose(); }
};
using TextLayerPtr = std::unique_ptr<TTextLayer, LayerDeleter>;

inline TextLayerPtr NewTextLayer(const QStringList &lines) {
  TextLayerPtr layer(new TTextLayer(lines));
  // A new layer's settings, in white at a size that fills test frames.
  layer->Settings = NewTextLayerSettings();
  layer->Settings.Color = 0xFFFFFF;
  layer->Settings.FontSize = 40;
  return layer;
}

// Draws layer once with caches of its own, as a thread that drew nothing before would.
inline void DrawLayer(TLayer &layer, QImage &frame, DrawMode mode, int64_t timeUs) {
  LayerRenderer renderer;
  layer.Draw(frame, mode, timeUs, renderer);
}

inline QImage BlackFrame(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(Qt::black);
  return image;
}

// The box of the pixels that are not black; null when there are none.
inline QRect Ink(const QImage &image) {
  QRect box;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (row[x] & 0xFFFFFF) box |= QRect(x, y, 1, 1);
  }
  return box;
}

inline int InkCount(const QImage &image, const QRect &area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF)) ++n;
  return n;
}

} // namespace orv::test
