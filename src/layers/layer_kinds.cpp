#include "layers/layer_kinds.h"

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
  return kKinds[0];
}

const LayerKindInfo *KindByTemplateName(const QString &name) {
  for (const LayerKindInfo &info : kKinds)
    if (name == QLatin1String(info.templateName)) return &info;
  return nullptr;
}

TMyTEXT_LAYER NewTextLayerSettings() {
  TMyTEXT_LAYER s;
  s.PosX = 10;
  s.PosY = 30;
  s.Opacity = 255;
  s.Color = 0x0000FF; // red
  s.FontName = QStringLiteral("Arial");
  s.FontSize = 18;
  s.LineGap = 10;
  s.StrokeFillColor = 0x00FFFF; // yellow
  s.ScrollBoxSize = 200.0;
  s.ScrollMsPerPixel = 50.0;
  s.AlignLeft = true;
  s.ScaleX = s.ScaleY = 100;
  s.ShadowOffset = 2;
  s.StrokeWidth = 1;
  s.ArcRadiusX = s.ArcRadiusY = 100;
  s.ArcEndAngle = 180;
  s.ArcStartAngle = -179;
  return s;
}

QStringList NewTextLayerLines() {
  return {QStringLiteral("NEW TEXT WATERMARK")};
}

TMyIMAGE_LAYER NewImageLayerSettings() {
  TMyIMAGE_LAYER s;
  s.PosX = 40;
  s.PosY = 40;
  s.ScaleW = s.ScaleH = 100;
  s.Opacity = 255;
  return s;
}

TMySign_LAYER NewSignLayerSettings() {
  TMySign_LAYER s;
  s.PosX = s.PosY = 50;
  s.Opacity = 255;
  s.LineWidth = 3;
  s.LineColor = 0xFFFFFF; // white
  s.ArrowSize = 10;
  return s;
}

} // namespace orv
