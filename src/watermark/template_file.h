#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/effect_settings.h"
#include "layers/layer.h"
#include "layers/layer_kinds.h"

// Template files: a watermark (layers and effects) and the output choices as JSON, for
// the command-line front end. The format is described in docs/template-format.md.

namespace orv {

struct AppState;

constexpr int kTemplateVersion = 1;

// A loaded template. Owns its layers (released through Dispose) until they are handed
// over; not copyable.
struct WatermarkTemplate {
  QList<TLayer *> LayerList; // index 0 is on top, as in AppState
  EffectSettings Effects;
  QJsonObject Output; // the output window's choices, read by whoever builds options

  WatermarkTemplate() = default;
  WatermarkTemplate(WatermarkTemplate &&other) noexcept;
  WatermarkTemplate &operator=(WatermarkTemplate &&other) noexcept;
  WatermarkTemplate(const WatermarkTemplate &) = delete;
  WatermarkTemplate &operator=(const WatermarkTemplate &) = delete;
  ~WatermarkTemplate();

  // Replaces the state's layers and effects with these; the state owns the layers after.
  void InstallInto(AppState &state);
};

// The outcome of reading a template: the template, or one error message that starts with
// the JSON path of the fault ("layers[0].settings.FontSize: expected an integer"). Warnings
// name what loaded but is not whole (a picture with frames that could not be read), in the
// same form; the template is usable despite them.
struct TemplateLoad {
  std::optional<WatermarkTemplate> Template;
  QString Error;
  QStringList Warnings;
};

// Relative picture files are found in baseFolder; empty means the current directory.
TemplateLoad ParseTemplate(const QByteArray &json, const QString &baseFolder = QString());
// Reads and parses the file, finding relative picture files beside it; an unreadable file
// is an error naming it.
TemplateLoad LoadTemplateFile(const QString &path);

} // namespace orv
