#include "watermark/template_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/app_state.h"
#include "layers/layer_kinds.h"

namespace orv {

// ---- the template object ----

WatermarkTemplate::WatermarkTemplate(WatermarkTemplate &&other) noexcept
    : LayerList(std::exchange(other.LayerList, {})), Effects(other.Effects),
      Output(std::move(other.Output)) {}

WatermarkTemplate &WatermarkTemplate::operator=(WatermarkTemplate &&other) noexcept {
  if (this != &other) {
    for (TLayer *layer : LayerList) layer->Dispose();
    LayerList = std::exchange(other.LayerList, {});
    Effects = other.Effects;
    Output = std::move(other.Output);
  }
  return *this;
}

WatermarkTemplate::~WatermarkTemplate() {
  for (TLayer *layer : LayerList) layer->Dispose();
}

void WatermarkTemplate::InstallInto(AppState &state) {
  state.ReleaseLayers();
  state.LayerList = std::exchange(LayerList, {});
  state.Effects = Effects;
}

namespace {

// A parse fault: the JSON path and what was wrong there.
struct Fault {
  QString path, message;
};

bool IsInteger(const QJsonValue &v, double lo, double hi) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  return std::isfinite(d) && std::floor(d) == d && d >= lo && d <= hi;
}

enum class FieldType { Double, Int32, Int64, Byte, Bool, String, Colour, Rect };

struct TextField {
  const char *name;
  FieldType type;
  void *(*at)(TMyTEXT_LAYER &);
};

#define ORV_FIELD(name, type)                                                                      \
  TextField {                                                                                      \
#name, FieldType::type, [](TMyTEXT_LAYER & r) -> void * { return &r.name; }                    \
  }

const TextField kTextFields[] = {
    ORV_FIELD(PosX, Double),
    ORV_FIELD(PosY, Double),
    ORV_FIELD(Bounds, Rect),
    ORV_FIELD(AutoSize, Bool),
    ORV_FIELD(RelFontSize, Double),
    ORV_FIELD(RelLineGap, Double),
    ORV_FIELD(BlockWidth, Int32),
    ORV_FIELD(BlockHeight, Int32),
    ORV_FIELD(LineHeight, Int32),
    ORV_FIELD(Opacity, Byte),
    ORV_FIELD(Color, Colour),
    ORV_FIELD(Rotation, Int64),
    ORV_FIELD(RotationDial, Int32),
    ORV_FIELD(Tiled, Bool),
    ORV_FIELD(TileGap, Int32),
    ORV_FIELD(Scrolling, Bool),
    ORV_FIELD(ScrollDirection, Int32),
    ORV_FIELD(ScrollBoxSize, Double),
    ORV_FIELD(ScrollMsPerPixel, Double),
    ORV_FIELD(ScrollRepeat, Bool),
    ORV_FIELD(FadeIn, Bool),
    ORV_FIELD(FadeOut, Bool),
    ORV_FIELD(Bold, Bool),
    ORV_FIELD(Italic, Bool),
    ORV_FIELD(FontName, String),
    ORV_FIELD(FontSize, Int32),
    ORV_FIELD(LineGap, Int32),
    ORV_FIELD(CharSpacing, Int32),
    ORV_FIELD(AlignLeft, Bool),
    ORV_FIELD(AlignCenter, Bool),
    ORV_FIELD(AlignRight, Bool),
    ORV_FIELD(ScaleX, Int32),
    ORV_FIELD(ScaleY, Int32),
    ORV_FIELD(Shadow, Bool),
    ORV_FIELD(ShadowColor, Colour),
    ORV_FIELD(ShadowOffset, Int32),
    ORV_FIELD(Stroke, Bool),
    ORV_FIELD(StrokeWidth, Int32),
    ORV_FIELD(StrokeFill, Bool),
    ORV_FIELD(StrokeFillColor, Colour),
    ORV_FIELD(ArcText, Bool),
    ORV_FIELD(ArcRadiusX, Int32),
    ORV_FIELD(ArcRadiusY, Int32),
    ORV_FIELD(ArcEndAngle, Int32),
    ORV_FIELD(ArcStartAngle, Int32),
    ORV_FIELD(KeyTime, Int64),
    ORV_FIELD(CurrentKey, Int32),
};
#undef ORV_FIELD

constexpr double kInt32Min = -2147483648.0, kInt32Max = 2147483647.0;
// Integers a JSON number holds exactly.
constexpr double kExactMax = 9007199254740992.0;

std::optional<Fault> ReadField(const TextField &field, const QJsonValue &v, const QString &path,
                               TMyTEXT_LAYER &record) {
  void *p = field.at(record);
  switch (field.type) {
  case FieldType::Double:
    if (!v.isDouble()) return Fault{path, "expected a number"};
    *static_cast<double *>(p) = v.toDouble();
    return {};
  case FieldType::Int32:
    if (!IsInteger(v, kInt32Min, kInt32Max)) return Fault{path, "expected an integer"};
    *static_cast<int32_t *>(p) = static_cast<int32_t>(v.toDouble());
    return {};
  case FieldType::Int64:
    if (!IsInteger(v, -kExactMax, kExactMax)) return Fault{path, "expected an integer"};
    *static_cast<int64_t *>(p) = static_cast<int64_t>(v.toDouble());
    return {};
  case FieldType::Byte:
    if (!IsInteger(v, 0, 255)) return Fault{path, "expected an integer 0..255"};
    *static_cast<uint8_t *>(p) = static_cast<uint8_t>(v.toDouble());
    return {};
  case FieldType::Bool:
    if (!v.isBool()) return Fault{path, "expected true or false"};
    *static_cast<bool *>(p) = v.toBool();
    return {};
  case FieldType::String:
    if (!v.isString()) return Fault{path, "expected a string"};
    *static_cast<QString *>(p) = v.toString();
    return {};
  case FieldType::Colour: {
    // 0x00BBGGRR as a number, or "#RRGGBB".
    static const QRegularExpression hex("^#([0-9A-Fa-f]{6})$");
    if (v.isString()) {
      const QRegularExpressionMatch m = hex.match(v.toString());
      if (m.hasMatch()) {
        const uint32_t rgb = m.captured(1).toUInt(nullptr, 16);
        *static_cast<int32_t *>(p) =
            static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        return {};
      }
    } else if (IsInteger(v, kInt32Min, 4294967295.0)) {
      *static_cast<int32_t *>(p) =
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v.toDouble())));
      return {};
    }
    return Fault{path, "expected a colour (an integer 0x00BBGGRR or \"#RRGGBB\")"};
  }
  case FieldType::Rect: {
    const QJsonArray a = v.toArray();
    bool ok = v.isArray() && a.size() == 4;
    for (int i = 0; ok && i < 4; ++i) ok = IsInteger(a[i], kInt32Min, kInt32Max);
    if (!ok) return Fault{path, "expected [left, top, right, bottom] integers"};
    auto *r = static_cast<TRect32 *>(p);
    *r = {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
    return {};
  }
  }
  return {};
}

// Applies the fields of obj over record.
std::optional<Fault> ReadTextRecord(const QJsonValue &value, const QString &path,
                                    TMyTEXT_LAYER &record) {
  if (!value.isObject()) return Fault{path, "expected an object"};
  const QJsonObject obj = value.toObject();
  bool alignGiven = false;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const QString fieldPath = path + "." + it.key();
    const TextField *field = nullptr;
    for (const TextField &f : kTextFields)
      if (it.key() == QLatin1String(f.name)) field = &f;
    if (!field) return Fault{fieldPath, "unknown field"};
    if (auto fault = ReadField(*field, it.value(), fieldPath, record)) return fault;
    alignGiven = alignGiven || it.key().startsWith("Align");
  }
  if (alignGiven) {
    // Naming one alignment is enough: the others are off unless named too.
    for (const char *name : {"AlignLeft", "AlignCenter", "AlignRight"}) {
      const TextField *field = nullptr;
      for (const TextField &f : kTextFields)
        if (QLatin1String(f.name) == QLatin1String(name)) field = &f;
      if (!obj.contains(QLatin1String(name))) *static_cast<bool *>(field->at(record)) = false;
    }
    if (int(record.AlignLeft) + int(record.AlignCenter) + int(record.AlignRight) != 1)
      return Fault{path, "exactly one of AlignLeft, AlignCenter and AlignRight must be true"};
  }
  // The ranges the editors allow; beyond them sizes stop making sense.
  const struct {
    const char *name;
    int32_t TMyTEXT_LAYER::*field;
    int lo, hi;
  } ranges[] = {
      {"FontSize", &TMyTEXT_LAYER::FontSize, 1, 10000},
      {"LineGap", &TMyTEXT_LAYER::LineGap, -10000, 10000},
      {"CharSpacing", &TMyTEXT_LAYER::CharSpacing, -10000, 10000},
      {"ScaleX", &TMyTEXT_LAYER::ScaleX, 1, 500},
      {"ScaleY", &TMyTEXT_LAYER::ScaleY, 1, 500},
      {"ShadowOffset", &TMyTEXT_LAYER::ShadowOffset, -10000, 10000},
      {"StrokeWidth", &TMyTEXT_LAYER::StrokeWidth, 0, 10000},
      {"ArcRadiusX", &TMyTEXT_LAYER::ArcRadiusX, 1, 10000},
      {"ArcRadiusY", &TMyTEXT_LAYER::ArcRadiusY, 1, 10000},
      {"ArcStartAngle", &TMyTEXT_LAYER::ArcStartAngle, -179, 539},
      {"ArcEndAngle", &TMyTEXT_LAYER::ArcEndAngle, -179, 539},
      {"TileGap", &TMyTEXT_LAYER::TileGap, 0, 100},
      {"ScrollDirection", &TMyTEXT_LAYER::ScrollDirection, 0, 1},
  };
  for (const auto &r : ranges)
    if (record.*(r.field) < r.lo || record.*(r.field) > r.hi)
      return Fault{path + "." + r.name, QString("expected an integer %1..%2").arg(r.lo).arg(r.hi)};
  const struct {
    const char *name;
    double TMyTEXT_LAYER::*field;
    double lo, hi;
  } realRanges[] = {
      {"RelFontSize", &TMyTEXT_LAYER::RelFontSize, 0, 10},
      {"RelLineGap", &TMyTEXT_LAYER::RelLineGap, -10, 10},
      {"ScrollBoxSize", &TMyTEXT_LAYER::ScrollBoxSize, 0, 100000},
      {"ScrollMsPerPixel", &TMyTEXT_LAYER::ScrollMsPerPixel, 0, 1000000},
  };
  for (const auto &r : realRanges)
    if (!(record.*(r.field) >= r.lo && record.*(r.field) <= r.hi))
      return Fault{path + "." + r.name, QString("expected a number %1..%2").arg(r.lo).arg(r.hi)};
  return {};
}

std::optional<Fault> ReadTextLayer(const QJsonObject &obj, const QString &path, TLayer *&out) {
  QStringList lines = NewTextLayerLines();
  if (obj.contains("lines")) {
    const QJsonValue v = obj["lines"];
    if (!v.isArray()) return Fault{path + ".lines", "expected an array of strings"};
    lines.clear();
    const QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i) {
      if (!a[i].isString())
        return Fault{QString("%1.lines[%2]").arg(path).arg(i), "expected a string"};
      lines << a[i].toString();
    }
  }
  TMyTEXT_LAYER settings = NewTextLayerSettings();
  if (obj.contains("settings"))
    if (auto fault = ReadTextRecord(obj["settings"], path + ".settings", settings)) return fault;

  KeyList<TMyTEXT_LAYER> keys;
  if (obj.contains("keys")) {
    if (!obj["keys"].isArray()) return Fault{path + ".keys", "expected an array of objects"};
    const QJsonArray a = obj["keys"].toArray();
    for (int i = 0; i < a.size(); ++i) {
      // A key is a copy of the settings with the fields it names changed.
      auto key = std::make_unique<TMyTEXT_LAYER>(settings);
      if (auto fault = ReadTextRecord(a[i], QString("%1.keys[%2]").arg(path).arg(i), *key))
        return fault;
      keys.push_back(std::move(key));
    }
  }
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!QStringList{"kind", "visible", "lines", "settings", "keys"}.contains(it.key()))
      return Fault{path + "." + it.key(), "unknown field"};

  auto *layer = new TTextLayer(lines);
  layer->Settings = settings;
  layer->Keys = std::move(keys);
  if (!layer->Keys.empty()) layer->LastKey = layer->Keys.back().get();
  layer->SortKeys();
  out = layer;
  return {};
}

// The template reader of each layer kind that templates hold so far.
struct LayerReader {
  int32_t kind;
  std::optional<Fault> (*read)(const QJsonObject &obj, const QString &path, TLayer *&layer);
};
const LayerReader kLayerReaders[] = {{TLayer::KindText, ReadTextLayer}};

struct EffectField {
  const char *name;
  int32_t EffectSettings::*field;
  int lo, hi;
};

const EffectField kEffectFields[] = {
    {"MirrorHorizontal", &EffectSettings::MirrorHorizontal, 0, 1},
    {"FlipVertical", &EffectSettings::FlipVertical, 0, 1},
    {"Brightness", &EffectSettings::Brightness, -255, 255},
    {"Contrast", &EffectSettings::Contrast, -255, 255},
    {"Saturation", &EffectSettings::Saturation, -255, 255},
    {"Mosaic", &EffectSettings::Mosaic, 0, 100},
    {"Blur", &EffectSettings::Blur, 0, 10},
    {"Sharpen", &EffectSettings::Sharpen, 0, 10},
    {"Emboss", &EffectSettings::Emboss, 0, 10},
    {"Noise", &EffectSettings::Noise, 0, 255},
    {"OldFilm", &EffectSettings::OldFilm, 0, 10},
};

std::optional<Fault> ReadEffects(const QJsonValue &value, EffectSettings &effects) {
  if (!value.isObject()) return Fault{"effects", "expected an object"};
  const QJsonObject obj = value.toObject();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const EffectField *field = nullptr;
    for (const EffectField &f : kEffectFields)
      if (it.key() == QLatin1String(f.name)) field = &f;
    const QString path = "effects." + it.key();
    if (!field) return Fault{path, "unknown field"};
    if (!IsInteger(it.value(), field->lo, field->hi))
      return Fault{path, QString("expected an integer %1..%2").arg(field->lo).arg(field->hi)};
    effects.*(field->field) = static_cast<int32_t>(it.value().toDouble());
  }
  return {};
}

std::optional<Fault> ReadTemplate(const QJsonObject &root, WatermarkTemplate &out) {
  for (auto it = root.begin(); it != root.end(); ++it)
    if (!QStringList{"version", "layers", "effects", "output"}.contains(it.key()))
      return Fault{it.key(), "unknown field"};
  if (!root.contains("version")) return Fault{"version", "missing; expected 1"};
  if (!IsInteger(root["version"], kTemplateVersion, kTemplateVersion))
    return Fault{"version", QString("unsupported; expected %1").arg(kTemplateVersion)};

  if (root.contains("layers")) {
    if (!root["layers"].isArray()) return Fault{"layers", "expected an array of objects"};
    const QJsonArray layers = root["layers"].toArray();
    for (int i = 0; i < layers.size(); ++i) {
      const QString path = QString("layers[%1]").arg(i);
      if (!layers[i].isObject()) return Fault{path, "expected an object"};
      const QJsonObject obj = layers[i].toObject();
      const LayerKindInfo *kind = KindByTemplateName(obj["kind"].toString());
      if (!obj["kind"].isString() || kind == nullptr)
        return Fault{path + ".kind", "expected \"text\", \"image\" or \"shape\""};
      const auto reader = std::find_if(std::begin(kLayerReaders), std::end(kLayerReaders),
                                       [&](const LayerReader &r) { return r.kind == kind->kind; });
      if (reader == std::end(kLayerReaders))
        return Fault{path + ".kind",
                     QString("%1 layers are not supported yet").arg(kind->templateName)};
      bool visible = true;
      if (obj.contains("visible")) {
        if (!obj["visible"].isBool()) return Fault{path + ".visible", "expected true or false"};
        visible = obj["visible"].toBool();
      }
      TLayer *layer = nullptr;
      if (auto fault = reader->read(obj, path, layer)) return fault;
      layer->Visible = visible;
      out.LayerList.append(layer);
    }
  }
  if (root.contains("effects"))
    if (auto fault = ReadEffects(root["effects"], out.Effects)) return fault;
  if (root.contains("output")) {
    if (!root["output"].isObject()) return Fault{"output", "expected an object"};
    out.Output = root["output"].toObject();
  }
  return {};
}

} // namespace

TemplateLoad ParseTemplate(const QByteArray &json) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return {std::nullopt, QString("(document): not valid JSON at offset %1: %2")
                              .arg(parseError.offset)
                              .arg(parseError.errorString())};
  if (!doc.isObject()) return {std::nullopt, "(document): expected an object"};
  WatermarkTemplate result;
  if (auto fault = ReadTemplate(doc.object(), result))
    return {std::nullopt, fault->path + ": " + fault->message};
  return {std::move(result), QString()};
}

TemplateLoad LoadTemplateFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {std::nullopt, QString("%1: cannot read: %2").arg(path, file.errorString())};
  return ParseTemplate(file.readAll());
}

} // namespace orv
