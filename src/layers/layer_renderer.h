#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/layer_base.h"

namespace orv {

class TextRenderer;
struct PreparedPicture;
struct RasterisedShape;
struct ShapeScratch;

// Draws layer lists and keeps what one drawing thread caches between frames: for each text
// layer its font and the runs it rasterised lately, for each image layer its prepared picture,
// for each shape layer its last drawing.
// Belongs to the thread that draws with it (the window thread for the editors, a conversion's own
// thread for its frames); never shared.
class LayerRenderer {
public:
  LayerRenderer();
  ~LayerRenderer();
  LayerRenderer(const LayerRenderer &) = delete;
  LayerRenderer &operator=(const LayerRenderer &) = delete;

  // Draws every visible layer from the last index to 0, so that index 0 lies on top, and
  // returns the part of the frame that may have changed (the whole frame for a layer that
  // cannot say). Forgets the caches of layers no longer in the list. With parts, also the
  // part each layer changed (just the frame once one cannot say).
  QRect Draw(const QList<TLayer *> &layers, QImage &frame, DrawMode mode, int64_t timeUs,
             std::vector<QRect> *parts = nullptr);

  // The text renderer of layer for that font: the cached one while the font stays the same
  // and this thread made it, else a new one.
  TextRenderer &Text(const TLayer &layer, const QString &face, bool bold, bool italic,
                     int pixelHeight);
  // The cached text renderer of layer, null when there is none.
  const TextRenderer *CachedText(const TLayer &layer) const;
  // How many text renderers were made so far: each one loads its font anew.
  uint64_t TextRenderersMade() const { return made_; }

  // The picture of an image layer as this thread last prepared it (empty at first).
  PreparedPicture &Picture(const TLayer &layer);
  // How many pictures were prepared so far (scaled, tiled or turned anew).
  uint64_t PicturesPrepared() const { return prepared_; }
  void CountPreparedPicture() { ++prepared_; }

  // The drawing of a shape layer as this thread last made it (not made at first).
  RasterisedShape &Shape(const TLayer &layer);
  // How many shape drawings were made so far.
  uint64_t ShapesRasterised() const { return rasterised_; }
  void CountRasterisedShape() { ++rasterised_; }
  // Working memory for drawing shapes, lent to one drawing at a time.
  ShapeScratch &ShapeBuffers();

private:
  uint64_t made_ = 0, prepared_ = 0, rasterised_ = 0;
  std::unordered_map<const TLayer *, std::unique_ptr<TextRenderer>> text_;
  std::unordered_map<const TLayer *, std::unique_ptr<PreparedPicture>> pictures_;
  std::unordered_map<const TLayer *, std::unique_ptr<RasterisedShape>> shapes_;
  std::unique_ptr<ShapeScratch> shapeScratch_;
};

} // namespace orv
