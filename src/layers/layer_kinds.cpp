/*
 * Holds the one table of layer kinds, searched in order by kind or template name, and the starting
 * settings of each new layer, taken from the starting values of its settings record.
 */
#include "layers/layer_kinds.h"

#include "layers/settings_fields.h"

namespace orv {

namespace {

constexpr LayerKindInfo kKinds[] = {
    {TLayer::KindText, "text", 0},
    {TLayer::KindImage, "image", 1},
    {TLayer::KindShape, "shape", 2},
};

} // namespace

std::span<const LayerKindInfo> LayerKinds() {
  return kKinds;
}

const LayerKindInfo &KindOf(const TLayer &layer) {
  for (const LayerKindInfo &info : kKinds)
    if (info.kind == layer.Kind) return info;
  // A layer whose Kind matches no entry is reported as the text entry.
  return kKinds[0];
}

const LayerKindInfo *KindByTemplateName(const QString &name) {
  for (const LayerKindInfo &info : kKinds)
    if (name == QLatin1String(info.templateName)) return &info;
  return nullptr;
}

TextLayerSettings NewTextLayerSettings() {
  return StartingSettings<TextLayerSettings>();
}

QStringList NewTextLayerLines() {
  return {QStringLiteral("NEW TEXT WATERMARK")};
}

ImageLayerSettings NewImageLayerSettings() {
  return StartingSettings<ImageLayerSettings>();
}

ShapeLayerSettings NewSignLayerSettings() {
  return StartingSettings<ShapeLayerSettings>();
}

} // namespace orv
