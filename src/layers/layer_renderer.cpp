/*
 * Draws layer lists and keeps caches keyed by layer address; each getter makes its entry on first
 * use, and Draw drops the entries of layers absent from the list it was given.
 */
#include "layers/layer_renderer.h"

#include <algorithm>

#include "layers/prepared_picture.h"
#include "layers/rasterised_shape.h"
#include "layers/text_engine.h"

namespace orv {

LayerRenderer::LayerRenderer() = default;
LayerRenderer::~LayerRenderer() = default;

QRect LayerRenderer::Draw(const QList<TLayer *> &layers, QImage &frame, DrawMode mode,
                          int64_t timeUs, std::vector<QRect> *parts) {
  QRect changed;
  if (parts) parts->clear();
  bool whole = false;
  for (qsizetype i = layers.size() - 1; i >= 0; --i) {
    TLayer *layer = layers[i];
    if (!layer->Visible) continue;
    layer->Draw(frame, mode, timeUs, *this);
    // An unset ChangedArea stands for the whole frame; a set but empty one adds nothing.
    const QRect area = layer->ChangedArea ? *layer->ChangedArea : frame.rect();
    changed |= area;
    whole = whole || !layer->ChangedArea;
    // Once any layer cannot say, parts stops growing and is then replaced by the frame alone.
    if (parts && !whole && !area.isEmpty()) parts->push_back(area);
  }
  if (parts && whole) *parts = {frame.rect()};
  // A removed layer's address may come back for a new layer: drop what it left.
  const auto gone = [&](const auto &entry) {
    return std::none_of(layers.begin(), layers.end(),
                        [&](const TLayer *layer) { return layer == entry.first; });
  };
  // Pruning runs after drawing, so entries the listed layers made in this call survive.
  std::erase_if(text_, gone);
  std::erase_if(pictures_, gone);
  std::erase_if(shapes_, gone);
  return changed;
}

TextRenderer &LayerRenderer::Text(const TLayer &layer, const QString &face, bool bold, bool italic,
                                  int pixelHeight) {
  std::unique_ptr<TextRenderer> &text = text_[&layer];
  // A new renderer, counted in made_, replaces the old one whenever Serves says the face, style or
  // height no longer match.
  if (!text || !text->Serves(face, bold, italic, pixelHeight)) {
    text = std::make_unique<TextRenderer>(face, bold, italic, pixelHeight);
    ++made_;
  }
  return *text;
}

PreparedPicture &LayerRenderer::Picture(const TLayer &layer) {
  // Map entries keep their addresses, so the reference returned holds until Draw prunes it.
  std::unique_ptr<PreparedPicture> &picture = pictures_[&layer];
  if (!picture) picture = std::make_unique<PreparedPicture>();
  return *picture;
}

RasterisedShape &LayerRenderer::Shape(const TLayer &layer) {
  std::unique_ptr<RasterisedShape> &shape = shapes_[&layer];
  if (!shape) shape = std::make_unique<RasterisedShape>();
  return *shape;
}

ShapeScratch &LayerRenderer::ShapeBuffers() {
  if (!shapeScratch_) shapeScratch_ = std::make_unique<ShapeScratch>();
  return *shapeScratch_;
}

const TextRenderer *LayerRenderer::CachedText(const TLayer &layer) const {
  const auto it = text_.find(&layer);
  return it == text_.end() ? nullptr : it->second.get();
}

} // namespace orv
