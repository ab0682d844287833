#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

#include "core/layer_base.h"
#include "layers/layer.h"

namespace orv {

// What differs between the kinds of layer and is not an operation of the layer itself: its
// name in template files, its icon in the layer lists and how a new one starts. Said once per
// kind here; lists, editors and templates look the entry up instead of switching on Kind.
// (Drawing, keys, bounds and list labels are the layers' own virtual operations.)
struct LayerKindInfo {
  int32_t kind;             // TLayer::Kind
  const char *templateName; // "text", "image", "shape"
  int listIcon;             // index of the layer lists' kind icon
};

std::span<const LayerKindInfo> LayerKinds();
const LayerKindInfo &KindOf(const TLayer &layer);
// Null when no kind has that template name.
const LayerKindInfo *KindByTemplateName(const QString &name);

// The settings a new text layer starts from, in the editor and in templates alike: the style
// dialog's start values and the position at the near end of the editor's random range.
TextLayerSettings NewTextLayerSettings();
// The text a new text layer shows until it is given its own.
QStringList NewTextLayerLines();
// The settings a new image layer starts from: the picture at full size, opaque, in normal
// blending, placed at the near end of the editor's random range.
ImageLayerSettings NewImageLayerSettings();
// A shape as a new shape layer starts: opaque, a white 3-pixel pen.
ShapeLayerSettings NewSignLayerSettings();

} // namespace orv
