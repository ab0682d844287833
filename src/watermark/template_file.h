#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/effect_settings.h"
#include "layers/layer.h"
#include "layers/layer_kinds.h"
#include "output/output_choices.h"

// Template files: a watermark (layers and effects) and the output choices as JSON, saved and
// opened by the program and run by the command-line front end. The format is described in
// docs/template-format.md.

namespace orv {

struct AppState;

// The version written; every version from 1 up to it is read.
constexpr int kTemplateVersion = 2;
// A template file is a regular file of at most this size; anything else is refused unread.
constexpr qint64 kMaxTemplateBytes = 16 * 1024 * 1024;
// The pixels a template's pictures may decode when it is loaded, all of them together.
constexpr int64_t kMaxTemplatePixels = 64'000'000;

// How a template's pictures are read. Templates travel between machines, so by default their
// pictures must lie in the template's folder.
struct TemplateReadOptions {
  // Pictures may be anywhere the user can read.
  bool allowOutsidePictures = false;
  // Pictures outside the folder the user agreed to read, by canonical path.
  QStringList allowedPictures;
  // Pictures larger than the one size every key draws them at are reduced to it when loaded:
  // for templates that are drawn only, never edited.
  bool reducePictures = false;
};

// A loaded template. Owns its layers (released through Dispose) until they are handed
// over; not copyable.
struct WatermarkTemplate {
  QList<TLayer *> LayerList; // index 0 is on top, as in AppState
  EffectSettings Effects;
  // The output window's choices as the file gives them, checked; read by whoever builds
  // options (SetOutputChoices). A version 2 object always names its format.
  QJsonObject Output;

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
  // Set when the fault is a picture outside the template's folder: that picture's canonical
  // path, which TemplateReadOptions::allowedPictures may take.
  QString OutsidePicture;
};

// Relative picture files are found in baseFolder, which they may not leave unless the options
// allow it; empty means the current directory.
TemplateLoad ParseTemplate(const QByteArray &json, const QString &baseFolder = QString(),
                           const TemplateReadOptions &options = {});
// Reads and parses the file, finding relative picture files beside it; an unreadable file,
// one that is not a regular file (a pipe, a device, a folder) or one over kMaxTemplateBytes is
// an error naming it.
TemplateLoad LoadTemplateFile(const QString &path, const TemplateReadOptions &options = {});

// The template of these layers, effects and output choices as JSON of the current version:
// every layer with every setting and its keys (each key as the fields it changes), the effects
// and the output choices under readable keys. Pictures lying in templateFolder or below it are
// named relative to it, others by their absolute path.
QByteArray SerializeTemplate(const QList<TLayer *> &layers, const EffectSettings &effects,
                             const OutputChoices &choices, const QString &templateFolder);

enum class ExistingTemplate { Keep, Replace };

// Writes the template to path, its pictures named from path's folder. The file is written
// under a private name beside it and only then takes its name, so that the name never holds
// half a file: with Keep, an existing name fails the save; with Replace it is replaced at once.
// False with a message naming the file on failure.
bool SaveTemplateFile(const QString &path, const QList<TLayer *> &layers,
                      const EffectSettings &effects, const OutputChoices &choices,
                      ExistingTemplate existing, QString &error);

} // namespace orv
