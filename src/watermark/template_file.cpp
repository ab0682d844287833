/*
 * Reads and writes watermark templates as JSON. LoadTemplateFile checks that the named file is
 * regular and within the size limit. ParseNamedTemplate checks the JSON, then ReadTemplate checks
 * the top-level names and version and reads each layer through the codec table by kind, then the
 * effects and the output choices. OpenPictures runs last, so a file several layers share is opened
 * once and the template's pixels can be budgeted. Each reader stops at the first Fault, carrying
 * its JSON path, while damaged pictures only add warnings. Writing runs the same field tables and
 * codecs the other way, and SaveTemplateFile publishes through a part file.
 */
#include "watermark/template_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/limits.h"
#include "core/rounding.h"
#include "layers/layer_kinds.h"
#include "layers/picture_file.h"
#include "layers/settings_fields.h"
#include "media/output_file.h"
#include "output/output_choices.h"
#include "output/output_keys.h"

namespace orv {

// ---- the template object ----

WatermarkTemplate::WatermarkTemplate(WatermarkTemplate &&other) noexcept
    : LayerList(std::exchange(other.LayerList, {})), Effects(other.Effects),
      Output(std::move(other.Output)) {}

// The template owns its layers, so any it holds are disposed before taking over other's. Self-move
// is a no-op.
WatermarkTemplate &WatermarkTemplate::operator=(WatermarkTemplate &&other) noexcept {
  if (this != &other) {
    for (TLayer *layer : LayerList) layer->Dispose();
    LayerList = std::exchange(other.LayerList, {});
    Effects = other.Effects;
    Output = std::move(other.Output);
  }
  return *this;
}

// After InstallInto or a move the list is empty, so no layer is disposed twice.
WatermarkTemplate::~WatermarkTemplate() {
  for (TLayer *layer : LayerList) layer->Dispose();
}

// The state drops its own layers and takes ownership of these, leaving the template with none.
// Effects are copied; Output is not installed here.
void WatermarkTemplate::InstallInto(AppState &state) {
  state.ReleaseLayers();
  state.LayerList = std::exchange(LayerList, {});
  state.Effects = Effects;
}

namespace {

// A key as it appears in a message: a name of absurd length is not echoed whole.
QString KeyName(const QString &key) {
  // Example: a 100-character key shows its first 40 characters and an ellipsis.
  constexpr int kShown = 40;
  return key.size() <= kShown ? key : key.left(kShown) + QStringLiteral("…");
}

// A parse fault: the JSON path and what was wrong there (no path: the message names its place).
struct Fault {
  QString path, message;
};

// Only JSON numbers pass, and the range is inclusive. Example in 0..255: 3 passes, while 3.5, 256
// and true fail.
bool IsInteger(const QJsonValue &v, double lo, double hi) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  return std::isfinite(d) && std::floor(d) == d && d >= lo && d <= hi;
}

// One field of a settings record as the reader and writer use it, made from the record's
// table (layers/settings_fields.h). A field with a range must also lie in it.
template <typename Record> struct RecordField {
  // The JSON key, matched exactly and case-sensitively.
  const char *name;
  FieldType type;
  // Gives the address of the member this field stands for in a record.
  void *(*at)(Record &);
  FieldRange range;
  bool drawn; // written by Draw: read when given, never written
};

template <typename Record> const std::vector<RecordField<Record>> &FieldsOf() {
  // Built once per record type on first use, from the record's ForEachField table.
  static const std::vector<RecordField<Record>> fields = [] {
    std::vector<RecordField<Record>> out;
    ForEachField<Record>([&](const auto &f) {
      using F = std::remove_cvref_t<decltype(f)>;
      // F::member is reached through the type, not a capture, so the lambda captures nothing and
      // converts to the plain function pointer at.
      out.push_back({f.row.name, f.row.type, [](Record &r) -> void * { return &(r.*F::member); },
                     f.row.range, f.row.drawn});
    });
    return out;
  }();
  return fields;
}

// The int32 limits held as doubles for IsInteger.
constexpr double kInt32Min = -2147483648.0, kInt32Max = 2147483647.0;
// Integers a JSON number holds exactly.
constexpr double kExactMax = 9007199254740992.0;

template <typename Record>
std::optional<Fault> ReadField(const RecordField<Record> &field, const QJsonValue &v,
                               const QString &path, Record &record) {
  // field.type picks how p is used, so each table row's type must match its member's real type.
  void *p = field.at(record);
  const bool ranged = field.range.Ranged();
  const double lo = field.range.lo, hi = field.range.hi;
  switch (field.type) {
  case FieldType::Double:
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return Fault{path, "expected a number"};
    // NaN and infinity have already failed, and both range ends are inclusive.
    if (ranged && !(v.toDouble() >= lo && v.toDouble() <= hi))
      return Fault{path, QString("expected a number %1..%2").arg(lo).arg(hi)};
    *static_cast<double *>(p) = v.toDouble();
    return {};
  case FieldType::Int32:
    // First the type's own range, then the field's narrower one, so each gives its own message.
    if (!IsInteger(v, kInt32Min, kInt32Max)) return Fault{path, "expected an integer"};
    if (ranged && !IsInteger(v, lo, hi))
      return Fault{path, QString("expected an integer %1..%2")
                             .arg(static_cast<qint64>(lo))
                             .arg(static_cast<qint64>(hi))};
    *static_cast<int32_t *>(p) = static_cast<int32_t>(v.toDouble());
    return {};
  case FieldType::Int64:
    // Limited to ±2^53, where every integer a double holds is exact, so the cast loses nothing.
    if (!IsInteger(v, -kExactMax, kExactMax)) return Fault{path, "expected an integer"};
    *static_cast<int64_t *>(p) = static_cast<int64_t>(v.toDouble());
    return {};
  case FieldType::Byte:
    // A byte field takes only whole numbers 0..255.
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
    // A string must be exactly # and six hex digits. A number may run from -2^31 to 2^32−1 and
    // keeps its low 32 bits, so 4294967295 and -1 store the same value.
    if (v.isString()) {
      const QRegularExpressionMatch m = hex.match(v.toString());
      if (m.hasMatch()) {
        // Red and blue swap places. Example: "#112233" gives rgb 0x112233, stored as 0x00332211.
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
    // Both a string that does not match and a number out of range land here.
    return Fault{path, "expected a colour (an integer 0x00BBGGRR or \"#RRGGBB\")"};
  }
  case FieldType::Rect: {
    // toArray on a non-array gives an empty array, so the isArray and size checks come before any
    // index is read.
    const QJsonArray a = v.toArray();
    bool ok = v.isArray() && a.size() == 4;
    for (int i = 0; ok && i < 4; ++i) ok = IsInteger(a[i], kInt32Min, kInt32Max);
    if (!ok) return Fault{path, "expected [left, top, right, bottom] integers"};
    auto *r = static_cast<TRect32 *>(p);
    *r = {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
    return {};
  }
  // Points are left untouched here; ReadPoints fills them for the records that have them.
  case FieldType::Points: // read by the caller, which knows the shape
    return {};
  }
  return {};
}

// Applies the fields of the object over record, using the record's field table. Names in
// `others` are left for the caller.
template <typename Record>
std::optional<Fault> ReadRecord(const QJsonValue &value, const QString &path, Record &record,
                                const QStringList &others = {}) {
  const std::vector<RecordField<Record>> &fields = FieldsOf<Record>();
  // A non-object fails before any field is set.
  if (!value.isObject()) return Fault{path, "expected an object"};
  const QJsonObject obj = value.toObject();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // Names in others are skipped so the caller can read them with their own rules.
    if (others.contains(it.key())) continue;
    const QString fieldPath = path + "." + KeyName(it.key());
    const auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto &f) {
      return it.key() == QLatin1String(f.name);
    });
    // An unknown name is a fault, not ignored. The first fault stops the loop, with the fields
    // before it already applied.
    if (field == std::end(fields)) return Fault{fieldPath, "unknown field"};
    if (auto fault = ReadField(*field, it.value(), fieldPath, record)) return fault;
  }
  return {};
}

std::optional<Fault> ReadTextRecord(const QJsonValue &value, const QString &path,
                                    TextLayerSettings &record) {
  // The record arrives holding defaults, or the settings when it is a key, and named fields
  // overwrite them.
  if (auto fault = ReadRecord(value, path, record)) return fault;
  const QJsonObject obj = value.toObject();
  // Example: {"AlignRight": true} turns the other two off, and the sum is 1. {"AlignLeft": false}
  // leaves all three off and fails. Records naming no alignment keep what they started with.
  const bool alignGiven =
      obj.contains("AlignLeft") || obj.contains("AlignCenter") || obj.contains("AlignRight");
  if (alignGiven) {
    // Naming one alignment is enough: the others are off unless named too.
    if (!obj.contains("AlignLeft")) record.AlignLeft = false;
    if (!obj.contains("AlignCenter")) record.AlignCenter = false;
    if (!obj.contains("AlignRight")) record.AlignRight = false;
    if (int(record.AlignLeft) + int(record.AlignCenter) + int(record.AlignRight) != 1)
      return Fault{path, "exactly one of AlignLeft, AlignCenter and AlignRight must be true"};
  }
  return {};
}

// An image layer's picture, opened once all layers are read: a file several layers name is
// opened once for all of them.
struct PictureUse {
  // Also listed in the template's layer list; the picture is attached later through UsePicture.
  TImageLayer *layer;
  QString path;    // of the layer in the document
  // Kept as written so messages quote the template's own name, not the resolved path.
  QString written; // the file as the template names it
};

// What a layer reader needs beyond its object: where relative files are found, how far
// pictures may be from there, and where it leaves what is wrong without being an error.
struct ReadContext {
  // Relative picture names are resolved from here.
  QString baseFolder;
  QStringList &warnings;
  const TemplateReadOptions &options;
  QString templateName; // the file, for faults of the whole template
  // Filled by ReadImageLayer and used up by OpenPictures.
  std::vector<PictureUse> pictures;
  // Passed back in the failed TemplateLoad, next to the message.
  QString outsidePicture; // the picture a fault refused for lying outside baseFolder
};

// The name a picture is known by: its canonical path when it exists.
QString PictureIdentity(const QString &resolved) {
  // canonicalFilePath is empty for a missing file, so the cleaned path stands in and missing files
  // still group by name.
  const QString canonical = QFileInfo(resolved).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(resolved) : canonical;
}

// A picture must lie in the template's folder: named relatively, never going up, and not
// led out by a link on the way.
std::optional<Fault> OutsideFault(const QString &file, const QString &resolved, const QString &path,
                                  ReadContext &context) {
  // The caller's option lets pictures lie anywhere.
  if (context.options.allowOutsidePictures) return {};
  QString why;
  if (QDir::isAbsolutePath(file)) {
    why = QStringLiteral("it is an absolute path");
  } else if (file.split(u'/').contains(QStringLiteral(".."))) {
    why = QStringLiteral("it goes up with \"..\"");
  } else {
    // A missing file has no canonical path and passes here; OpenPictures reports it as missing.
    const QString real = QFileInfo(resolved).canonicalFilePath();
    QString base = QFileInfo(context.baseFolder).canonicalFilePath();
    // The trailing slash keeps "/x/tpl2/a.png" from counting as inside "/x/tpl".
    if (!base.endsWith(u'/')) base += u'/';
    if (!real.isEmpty() && !real.startsWith(base))
      why = QStringLiteral("a link leads to '%1'").arg(real);
  }
  if (why.isEmpty()) return {};
  const QString identity = PictureIdentity(resolved);
  // A picture listed in allowedPictures, by the same identity, is let through.
  if (context.options.allowedPictures.contains(identity)) return {};
  // Recorded before the fault is returned, so the failed load names the refused picture.
  context.outsidePicture = identity;
  return Fault{path + ".file", QStringLiteral("'%1' lies outside the template's folder (%2); a "
                                              "template reads pictures from its own folder")
                                   .arg(file, why)};
}

// Reads "keys": each is a copy of the settings with the fields it names changed.
template <typename Record, typename ReadKey>
std::optional<Fault> ReadKeys(const QJsonObject &obj, const QString &path, const Record &settings,
                              ReadKey readKey, KeyList<Record> &keys) {
  // Leaving out "keys" means no keys.
  if (!obj.contains("keys")) return {};
  if (!obj["keys"].isArray()) return Fault{path + ".keys", "expected an array of objects"};
  const QJsonArray a = obj["keys"].toArray();
  // The count is checked before any key is read.
  if (a.size() > kMaxKeysPerLayer)
    return Fault{path + ".keys", QString("at most %1 keys a layer").arg(kMaxKeysPerLayer)};
  for (int i = 0; i < a.size(); ++i) {
    // Each key starts as a copy of the settings already read, so a key names only what changes.
    auto key = std::make_unique<Record>(settings);
    // Paths read like "layers[0].keys[2]".
    if (auto fault = readKey(a[i], QString("%1.keys[%2]").arg(path).arg(i), *key)) return fault;
    keys.push_back(std::move(key));
  }
  return {};
}

template <typename Layer>
void TakeKeys(Layer &layer, const typename Layer::RecordType &settings,
              KeyList<typename Layer::RecordType> &keys) {
  // Settings and keys are swapped in together.
  layer.Settings = settings;
  layer.Keys = std::move(keys);
  // LastKey is taken before SortKeys may reorder the list. It points at the record, which stays
  // where it is inside its unique_ptr.
  if (!layer.Keys.empty()) layer.LastKey = layer.Keys.back().get();
  layer.SortKeys();
}

std::optional<Fault> UnknownKey(const QJsonObject &obj, const QString &path,
                                const QStringList &known) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!known.contains(it.key())) return Fault{path + "." + KeyName(it.key()), "unknown field"};
  return {};
}

std::optional<Fault> ReadTextLayer(const QJsonObject &obj, const QString &path, ReadContext &,
                                   TLayer *&out) {
  // Without "lines" the new-layer defaults stay. With it, the array replaces them entirely, so an
  // empty array leaves no lines.
  QStringList lines = NewTextLayerLines();
  if (obj.contains("lines")) {
    const QJsonValue v = obj["lines"];
    if (!v.isArray()) return Fault{path + ".lines", "expected an array of strings"};
    lines.clear();
    const QJsonArray a = v.toArray();
    if (a.size() > kMaxTextLines)
      return Fault{path + ".lines", QString("at most %1 lines of text a layer").arg(kMaxTextLines)};
    for (int i = 0; i < a.size(); ++i) {
      if (!a[i].isString())
        return Fault{QString("%1.lines[%2]").arg(path).arg(i), "expected a string"};
      lines << a[i].toString();
    }
    qsizetype characters = 0;
    // Characters are counted as QString length (UTF-16 units), summed over all lines.
    for (const QString &line : lines) characters += line.size();
    if (characters > kMaxTextCharacters)
      return Fault{path + ".lines",
                   QString("at most %1 characters of text a layer").arg(kMaxTextCharacters)};
  }
  // Settings start from a new layer's defaults, so a template names only what differs.
  TextLayerSettings settings = NewTextLayerSettings();
  if (obj.contains("settings"))
    if (auto fault = ReadTextRecord(obj["settings"], path + ".settings", settings)) return fault;
  KeyList<TextLayerSettings> keys;
  // Keys are read after the settings, so each copies the settings as finally read.
  if (auto fault = ReadKeys(obj, path, settings, ReadTextRecord, keys)) return fault;
  if (auto fault = UnknownKey(obj, path, {"kind", "visible", "lines", "settings", "keys"}))
    return fault;

  // Only built once every check has passed, so a fault never leaves a layer to dispose.
  auto *layer = new TTextLayer(lines);
  TakeKeys(*layer, settings, keys);
  out = layer;
  return {};
}

std::optional<Fault> ReadImageRecord(const QJsonValue &value, const QString &path,
                                     ImageLayerSettings &record) {
  // Rejects LoopAnimation inside a key. ReadImageLayer reads it from the layer's settings object.
  if (value.isObject() && value.toObject().contains("LoopAnimation"))
    return Fault{path + ".LoopAnimation",
                 "belongs in settings: it is a field of the layer, not of a key"};
  return ReadRecord(value, path, record);
}

std::optional<Fault> ReadImageLayer(const QJsonObject &obj, const QString &path,
                                    ReadContext &context, TLayer *&out) {
  if (auto fault = UnknownKey(obj, path, {"kind", "visible", "file", "settings", "keys"}))
    return fault;
  // The picture is the one field an image layer must name.
  if (!obj.contains("file")) return Fault{path + ".file", "missing; expected the picture's path"};
  if (!obj["file"].isString()) return Fault{path + ".file", "expected a string"};
  const QString file = obj["file"].toString();

  ImageLayerSettings settings = NewImageLayerSettings();
  // Animation loops unless the settings say otherwise.
  bool loop = true;
  if (obj.contains("settings")) {
    const QString settingsPath = path + ".settings";
    const QJsonValue value = obj["settings"];
    // LoopAnimation belongs to the layer, not the settings record, so ReadRecord skips it and it
    // is read here.
    if (auto fault = ReadRecord(value, settingsPath, settings, {"LoopAnimation"})) return fault;
    // ReadRecord has already failed a non-object, so the value is an object at this point.
    const QJsonValue loopValue = value.toObject().value("LoopAnimation");
    if (!loopValue.isUndefined()) {
      if (!loopValue.isBool())
        return Fault{settingsPath + ".LoopAnimation", "expected true or false"};
      loop = loopValue.toBool();
    }
  }
  KeyList<ImageLayerSettings> keys;
  if (auto fault = ReadKeys(obj, path, settings, ReadImageRecord, keys)) return fault;

  // Checked after settings and keys, so their faults are reported first.
  if (file.isEmpty()) return Fault{path + ".file", "cannot read '': no picture file given"};
  // A relative name is taken from the template's folder; an absolute one stays as it is.
  const QString resolved = QDir(context.baseFolder).absoluteFilePath(file);
  if (auto fault = OutsideFault(file, resolved, path, context)) return fault;
  // The picture comes when every layer is read (OpenPictures).
  auto *layer = new TImageLayer(QImage(), QString(), QImage());
  layer->FileName = resolved;
  layer->LoopAnimation = loop;
  TakeKeys(*layer, settings, keys);
  context.pictures.push_back({layer, path, file});
  out = layer;
  return {};
}

// The one size a layer draws its picture at, in its settings and every key; nothing when it
// may draw it at several sizes or at one that follows the frame.
std::optional<QSize> OnlyDrawnSize(const TImageLayer &layer, QSize own) {
  std::optional<QSize> only;
  const auto agrees = [&](const ImageLayerSettings &r) {
    // AutoSize follows the frame, so there is no single size.
    if (r.AutoSize) return false;
    // 100 by 100 keeps the file's own size. Anything else goes through ScaledSize, which may give
    // no size.
    const std::optional<QSize> size = r.ScaleW == 100 && r.ScaleH == 100
                                          ? std::optional<QSize>(own)
                                          : TImageLayer::ScaledSize(r.ScaleW, r.ScaleH, own);
    // A record with no size, or one that differs from an earlier record, ends the search with
    // nothing.
    if (!size || (only && *only != *size)) return false;
    only = size;
    return true;
  };
  if (!agrees(layer.Settings)) return std::nullopt;
  for (const auto &key : layer.Keys)
    if (!agrees(*key)) return std::nullopt;
  return only;
}

// Opens every picture the layers name, each file once, within the budget of pixels for the
// whole template.
std::optional<Fault> OpenPictures(ReadContext &context) {
  struct Picture {
    QString identity;
    std::vector<const PictureUse *> uses;
    PictureFile::OpenOptions options;
  };
  std::vector<Picture> pictures;
  // Uses are grouped by identity, so two names for one file share one Picture.
  for (const PictureUse &use : context.pictures) {
    const QString identity = PictureIdentity(use.layer->FileName);
    auto it = std::find_if(pictures.begin(), pictures.end(),
                           [&](const Picture &p) { return p.identity == identity; });
    if (it == pictures.end()) it = pictures.insert(pictures.end(), Picture{identity, {}, {}});
    it->uses.push_back(&use);
  }
  const auto cannotRead = [](const PictureUse &use, const QString &why) {
    return Fault{use.path + ".file", QString("cannot read '%1': %2").arg(use.written, why)};
  };
  int64_t pixels = 0;
  for (Picture &picture : pictures) {
    // Faults for a file name its first layer.
    const PictureUse &first = *picture.uses.front();
    // Checked here, since the outside check lets a missing file through.
    if (!QFileInfo(picture.identity).isFile()) return cannotRead(first, "no such file");
    picture.options.commonFormatsOnly = true;
    QString error;
    const std::optional<PictureFile::Header> header =
        PictureFile::Peek(picture.identity, picture.options, &error);
    if (!header) return cannotRead(first, error);
    QSize held = header->size;
    if (context.options.reducePictures) {
      // Reduced only to the one size all its layers draw it at: then the frames held are the
      // very pixels drawing would make from the file.
      std::optional<QSize> only;
      // Every layer using the file must agree on one size, or it is kept whole.
      for (const PictureUse *use : picture.uses) {
        const std::optional<QSize> size = OnlyDrawnSize(*use->layer, header->size);
        if (!size || (only && *only != *size)) {
          only.reset();
          break;
        }
        only = size;
      }
      // Only ever shrinks, and only to a different size. Example: an 800x600 file every layer
      // draws at 400x300 is held at 400x300; if one layer draws it at 1000x750, it is kept at
      // 800x600.
      if (only && only->width() <= held.width() && only->height() <= held.height() &&
          *only != held) {
        picture.options.reduceTo = *only;
        held = *only;
      }
    }
    // Pixels are counted at the file's own size, times the frames KeptFrames gives for the held
    // size, summed over distinct files.
    pixels += int64_t(header->size.width()) * header->size.height() *
              PictureFile::KeptFrames(held, header->frames);
  }
  // A fault without a path, because the message names the template itself. Example: 150,000,000
  // pixels reads "150.0 million".
  if (pixels > kMaxTemplatePixels)
    return Fault{QString(),
                 QString("%1: the pictures of this template decode to %2 million pixels; at most "
                         "%3 million pixels a template")
                     .arg(context.templateName)
                     .arg(double(pixels) / 1e6, 0, 'f', 1)
                     .arg(kMaxTemplatePixels / 1000000)};
  // Files are opened only after the whole budget has passed.
  for (const Picture &picture : pictures) {
    const PictureUse &first = *picture.uses.front();
    QString error;
    const std::shared_ptr<const PictureFile> file =
        PictureFile::Open(picture.identity, &error, picture.options);
    if (!file) return cannotRead(first, error);
    for (const PictureUse *use : picture.uses) {
      // Each layer may still refuse the shared picture. Damage alone becomes a warning and reading
      // goes on.
      if (!use->layer->UsePicture(file)) return cannotRead(*use, use->layer->LoadError);
      if (!use->layer->LoadDamage.isEmpty())
        context.warnings << QString("%1.file: '%2' is damaged: %3")
                                .arg(use->path, use->written, use->layer->LoadDamage);
    }
  }
  return {};
}

// Points in frame pixels as [x, y] pairs, kept on the 16.16 grid.
std::optional<Fault> ReadPoints(const QJsonValue &value, const QString &path,
                                std::vector<TFixedPoint> &points) {
  // The 16.16 grid holds no coordinate beyond this.
  constexpr double kFar = 32767.0; // a 16.16 coordinate holds no more
  if (!value.isArray()) return Fault{path, "expected an array of [x, y] pairs"};
  const QJsonArray a = value.toArray();
  // Between 1 and kMaxStillShapePoints points.
  if (a.isEmpty() || a.size() > kMaxStillShapePoints)
    return Fault{path, QString("expected 1..%1 points").arg(kMaxStillShapePoints)};
  // Given points replace the defaults, or for a key the settings' copy, rather than adding to
  // them.
  points.clear();
  for (int i = 0; i < a.size(); ++i) {
    // toArray on a non-array gives an empty array, which fails the size check.
    const QJsonArray pair = a[i].toArray();
    const auto coordinate = [](const QJsonValue &v) {
      return v.isDouble() && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) <= kFar;
    };
    if (!a[i].isArray() || pair.size() != 2 || !coordinate(pair[0]) || !coordinate(pair[1]))
      return Fault{QString("%1[%2]").arg(path).arg(i),
                   QString("expected [x, y], numbers within ±%1").arg(kFar)};
    // Rounded half to even on the 16.16 grid. Example: 1.5 × 65536 = 98304, and 32767 gives
    // 2147418112, which still fits an int32.
    points.push_back({static_cast<int32_t>(RoundHalfEven(pair[0].toDouble() * 65536.0)),
                      static_cast<int32_t>(RoundHalfEven(pair[1].toDouble() * 65536.0))});
  }
  return {};
}

std::optional<Fault> ReadSignRecord(const QJsonValue &value, const QString &path,
                                    ShapeLayerSettings &record) {
  // Keys take Points but not ShapeType, so a ShapeType in a key is reported as an unknown field.
  if (auto fault = ReadRecord(value, path, record, {"Points"})) return fault;
  const QJsonValue points = value.toObject().value("Points");
  if (!points.isUndefined())
    if (auto fault = ReadPoints(points, path + ".Points", record.Points)) return fault;
  return {};
}

std::optional<Fault> ReadShapeLayer(const QJsonObject &obj, const QString &path, ReadContext &,
                                    TLayer *&out) {
  if (auto fault = UnknownKey(obj, path, {"kind", "visible", "settings", "keys"})) return fault;
  ShapeLayerSettings settings = NewSignLayerSettings();
  // A line unless the settings say otherwise.
  int shapeType = 0;
  if (obj.contains("settings")) {
    const QString settingsPath = path + ".settings";
    const QJsonValue value = obj["settings"];
    // ShapeType is read before ReadRecord. When the value is not an object, ReadRecord reports
    // that instead.
    if (value.isObject() && value.toObject().contains("ShapeType")) {
      const QJsonValue type = value.toObject().value("ShapeType");
      if (!IsInteger(type, 0, 3))
        return Fault{settingsPath + ".ShapeType",
                     "expected 0 (line), 1 (curve), 2 (rectangle) or 3 (ellipse)"};
      shapeType = type.toInt();
    }
    if (auto fault = ReadRecord(value, settingsPath, settings, {"ShapeType", "Points"}))
      return fault;
    const QJsonValue points = value.toObject().value("Points");
    if (!points.isUndefined())
      if (auto fault = ReadPoints(points, settingsPath + ".Points", settings.Points)) return fault;
  }
  // A curve needs three points; a line, rectangle or ellipse needs two.
  const size_t needed = shapeType == 1 ? 3 : 2;
  if (settings.Points.size() < needed)
    return Fault{path + ".settings.Points",
                 QString("this shape needs at least %1 points").arg(needed)};
  KeyList<ShapeLayerSettings> keys;
  if (auto fault = ReadKeys(obj, path, settings, ReadSignRecord, keys)) return fault;
  // Every key must carry exactly as many points as the settings.
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i]->Points.size() != settings.Points.size())
      return Fault{QString("%1.keys[%2].Points").arg(path).arg(i),
                   "expected as many points as the layer's settings"};
  // What the pen costs to draw: its width times the points it follows. A shape without keys
  // is drawn once and blended after; one that moves is drawn anew on every frame.
  const auto inkFault = [&keys](const ShapeLayerSettings &record,
                                const QString &at) -> std::optional<Fault> {
    // A shape without keys has no ink limit. Over the absolute point count gets its own message;
    // otherwise the width × points message is given.
    if (keys.empty() || int(record.Points.size()) <= MaxShapePoints(record.LineWidth)) return {};
    if (int(record.Points.size()) > kMaxShapePoints)
      return Fault{at + ".Points",
                   QString("at most %1 points a shape with keys").arg(kMaxShapePoints)};
    return Fault{at, QString("LineWidth × points at most %1 a shape with keys, not %2 × %3")
                         .arg(kMaxShapeInk)
                         .arg(record.LineWidth)
                         .arg(record.Points.size())};
  };
  if (auto fault = inkFault(settings, path + ".settings")) return fault;
  for (size_t i = 0; i < keys.size(); ++i)
    if (auto fault = inkFault(*keys[i], QString("%1.keys[%2]").arg(path).arg(i))) return fault;
  // Built only after every check, so a fault leaves nothing to dispose.
  auto *layer = new TShapeLayer(shapeType);
  TakeKeys(*layer, settings, keys);
  out = layer;
  return {};
}

// ---- writing ----

QJsonValue ColourValue(int32_t colour) {
  const auto value = static_cast<uint32_t>(colour);
  // Above 0xFFFFFF the value is written as a plain number; the reader's numeric branch takes it
  // back.
  if (value > 0xFFFFFF) return static_cast<qint64>(value); // a system colour index
  // Undoes the reader's swap. Example: 0x00332211 becomes "#112233".
  const uint32_t rgb = ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
  // Zero-padded to six digits and upper-cased.
  return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

template <typename Record>
QJsonValue WriteField(const RecordField<Record> &field, const Record &record) {
  // The shared accessor takes a non-const record; here the field is only read.
  const void *p = field.at(const_cast<Record &>(record));
  switch (field.type) {
  case FieldType::Double:
    return *static_cast<const double *>(p);
  case FieldType::Int32:
    return *static_cast<const int32_t *>(p);
  case FieldType::Int64:
    return static_cast<qint64>(*static_cast<const int64_t *>(p));
  case FieldType::Byte:
    // A byte is written as a plain number, which the reader's 0..255 check takes back.
    return *static_cast<const uint8_t *>(p);
  case FieldType::Bool:
    return *static_cast<const bool *>(p);
  case FieldType::String:
    return *static_cast<const QString *>(p);
  case FieldType::Colour:
    return ColourValue(*static_cast<const int32_t *>(p));
  case FieldType::Rect: {
    const auto *r = static_cast<const TRect32 *>(p);
    return QJsonArray{r->Left, r->Top, r->Right, r->Bottom};
  }
  // Points are left out here; the shape writer adds them itself.
  case FieldType::Points: // written by the caller
    return {};
  }
  return {};
}

template <typename Record> QJsonObject WriteRecord(const Record &record) {
  QJsonObject obj;
  for (const RecordField<Record> &field : FieldsOf<Record>())
    // A drawn field gives a file nothing; the caller writes the points.
    if (!field.drawn && field.type != FieldType::Points)
      obj.insert(QLatin1String(field.name), WriteField(field, record));
  return obj;
}

// A key as the fields it changes against the settings, and always its time: the reader starts
// each key as a copy of the settings.
QJsonObject KeyChanges(const QJsonObject &key, const QJsonObject &settings) {
  QJsonObject changes;
  for (auto it = key.begin(); it != key.end(); ++it)
    if (it.key() == u"KeyTime" || settings.value(it.key()) != it.value())
      changes.insert(it.key(), it.value());
  // Naming one alignment turns the others off, so a changed alignment names all three.
  const QStringList align = {"AlignLeft", "AlignCenter", "AlignRight"};
  // If any alignment differs, all three are written, so the key reads back exactly under
  // ReadTextRecord's rule.
  if (std::any_of(align.begin(), align.end(),
                  [&](const QString &a) { return changes.contains(a); }))
    for (const QString &a : align) changes.insert(a, key.value(a));
  return changes;
}

template <typename Layer, typename WriteOne>
QJsonArray WriteKeys(const Layer &layer, const QJsonObject &settings, WriteOne writeOne) {
  QJsonArray keys;
  // Each key is written in full, then reduced against the settings.
  for (const auto &key : layer.Keys) keys.append(KeyChanges(writeOne(*key), settings));
  return keys;
}

// Where picture files are named from.
struct WriteContext {
  QString templateFolder; // absolute; empty: pictures keep their names as they are
};

// Relative when the picture lies in the template's folder or below it, so that the two can
// move together; absolute otherwise.
QString PictureReference(const QString &file, const WriteContext &context) {
  // With no file name or no template folder, the name is written as it is.
  if (file.isEmpty() || context.templateFolder.isEmpty()) return file;
  const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  const QString relative = QDir(context.templateFolder).relativeFilePath(absolute);
  // Example: folder /t, file /t/img/a.png gives "img/a.png". /u/a.png would give "../u/a.png", so
  // the absolute path is written. A relative path that cannot be formed comes back absolute and is
  // also written as it is.
  if (relative == u".." || relative.startsWith(QLatin1String("../")) ||
      QDir::isAbsolutePath(relative))
    return absolute;
  return relative;
}

QJsonObject WriteTextLayer(const TLayer &base, const WriteContext &) {
  const auto &layer = static_cast<const TTextLayer &>(base);
  const auto write = [](const TextLayerSettings &r) { return WriteRecord(r); };
  const QJsonObject settings = write(layer.Settings);
  QJsonObject obj{{"lines", QJsonArray::fromStringList(layer.Lines)}, {"settings", settings}};
  if (!layer.Keys.empty()) obj.insert("keys", WriteKeys(layer, settings, write));
  return obj;
}

QJsonObject WriteImageLayer(const TLayer &base, const WriteContext &context) {
  const auto &layer = static_cast<const TImageLayer &>(base);
  const auto write = [](const ImageLayerSettings &r) { return WriteRecord(r); };
  const QJsonObject settings = write(layer.Settings);
  QJsonObject withLoop = settings;
  // LoopAnimation goes only into the layer's settings object. Keys are compared against the
  // settings without it, so it never appears in a key.
  withLoop.insert("LoopAnimation", layer.LoopAnimation);
  QJsonObject obj{{"file", PictureReference(layer.FileName, context)}, {"settings", withLoop}};
  if (!layer.Keys.empty()) obj.insert("keys", WriteKeys(layer, settings, write));
  return obj;
}

QJsonArray WritePoints(const std::vector<TFixedPoint> &points) {
  QJsonArray array;
  // Undoes the 16.16 grid exactly. Example: 98304 gives 1.5.
  for (const TFixedPoint &p : points) array.append(QJsonArray{p.X / 65536.0, p.Y / 65536.0});
  return array;
}

QJsonObject WriteShapeLayer(const TLayer &base, const WriteContext &) {
  const auto &layer = static_cast<const TShapeLayer &>(base);
  const auto write = [](const ShapeLayerSettings &r) {
    QJsonObject obj = WriteRecord(r);
    obj.insert("Points", WritePoints(r.Points));
    return obj;
  };
  const QJsonObject settings = write(layer.Settings);
  QJsonObject withType = settings;
  // ShapeType is added only to the written settings, never to the settings keys are compared
  // against.
  withType.insert("ShapeType", layer.ShapeType);
  QJsonObject obj{{"settings", withType}};
  if (!layer.Keys.empty()) obj.insert("keys", WriteKeys(layer, settings, write));
  return obj;
}

// How each layer kind that templates hold is read and written: its own keys beside "kind"
// and "visible".
struct LayerCodec {
  int32_t kind;
  std::optional<Fault> (*read)(const QJsonObject &obj, const QString &path, ReadContext &context,
                               TLayer *&layer);
  QJsonObject (*write)(const TLayer &layer, const WriteContext &context);
};
// Kinds without an entry have no codec. Reading them is a fault; writing skips them.
const LayerCodec kLayerCodecs[] = {{TLayer::KindText, ReadTextLayer, WriteTextLayer},
                                   {TLayer::KindImage, ReadImageLayer, WriteImageLayer},
                                   {TLayer::KindShape, ReadShapeLayer, WriteShapeLayer}};

const LayerCodec *CodecOf(int32_t kind) {
  for (const LayerCodec &codec : kLayerCodecs)
    if (codec.kind == kind) return &codec;
  return nullptr;
}

struct EffectField {
  const char *name;
  int32_t EffectSettings::*field;
  int lo, hi;
};

// The name, member and inclusive range of each effect. The reader and writer use the same table,
// so the two always agree.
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
    const QString path = "effects." + KeyName(it.key());
    if (!field) return Fault{path, "unknown field"};
    if (!IsInteger(it.value(), field->lo, field->hi))
      return Fault{path, QString("expected an integer %1..%2").arg(field->lo).arg(field->hi)};
    effects.*(field->field) = static_cast<int32_t>(it.value().toDouble());
  }
  return {};
}

std::optional<Fault> ReadTemplate(const QJsonObject &root, ReadContext &context,
                                  WatermarkTemplate &out) {
  // Only these four names may appear at the top level.
  for (auto it = root.begin(); it != root.end(); ++it)
    if (!QStringList{"version", "layers", "effects", "output"}.contains(it.key()))
      return Fault{KeyName(it.key()), "unknown field"};
  if (!root.contains("version"))
    return Fault{"version", QString("missing; expected %1").arg(kTemplateVersion)};
  // Only whole versions from 1 up to the current one are read.
  if (!IsInteger(root["version"], 1, kTemplateVersion))
    return Fault{"version", QString("unsupported; expected 1 to %1").arg(kTemplateVersion)};
  const int version = root["version"].toInt();

  if (root.contains("layers")) {
    if (!root["layers"].isArray()) return Fault{"layers", "expected an array of objects"};
    const QJsonArray layers = root["layers"].toArray();
    if (layers.size() > kMaxLayers)
      return Fault{"layers", QString("at most %1 layers").arg(kMaxLayers)};
    for (int i = 0; i < layers.size(); ++i) {
      const QString path = QString("layers[%1]").arg(i);
      if (!layers[i].isObject()) return Fault{path, "expected an object"};
      const QJsonObject obj = layers[i].toObject();
      const LayerKindInfo *kind = KindByTemplateName(obj["kind"].toString());
      // kind must be a string naming a known kind.
      if (!obj["kind"].isString() || kind == nullptr)
        return Fault{path + ".kind", "expected \"text\", \"image\" or \"shape\""};
      const LayerCodec *reader = CodecOf(kind->kind);
      if (reader == nullptr)
        return Fault{path + ".kind",
                     QString("%1 layers are not supported yet").arg(kind->templateName)};
      bool visible = true;
      if (obj.contains("visible")) {
        if (!obj["visible"].isBool()) return Fault{path + ".visible", "expected true or false"};
        visible = obj["visible"].toBool();
      }
      TLayer *layer = nullptr;
      // A failed read leaves layer null and returns at once. Layers already appended are disposed
      // with the template.
      if (auto fault = reader->read(obj, path, context, layer)) return fault;
      // Visible is set after the read, because layer readers accept "visible" but do not set it.
      layer->Visible = visible;
      out.LayerList.append(layer);
    }
  }
  if (root.contains("effects"))
    if (auto fault = ReadEffects(root["effects"], out.Effects)) return fault;
  if (root.contains("output") && !root["output"].isObject())
    return Fault{"output", "expected an object"};
  // A missing "output" gives an empty object.
  out.Output = root["output"].toObject();
  // Version 2 objects always name their format, so that SetOutputChoices sees their form even
  // when nothing else is given (a left-out folder then still means "beside each source").
  if (version >= 2 && !out.Output.contains("format"))
    out.Output.insert("format", OutputFormats().first().Key);
  // A scratch state: SetOutputChoices checks the object here, and nothing is applied.
  OutputChoiceState check;
  const QString error = SetOutputChoices(
      check, out.Output, version >= 2 ? OutputKeyForm::Readable : OutputKeyForm::ControlNames);
  if (!error.isEmpty()) return Fault{QString(), error};
  // Pictures are opened last, only once everything else has read cleanly.
  return OpenPictures(context);
}

TemplateLoad ParseNamedTemplate(const QByteArray &json, const QString &baseFolder,
                                const TemplateReadOptions &options, const QString &name) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  // The offset is in bytes from the start of the document.
  if (parseError.error != QJsonParseError::NoError)
    return {std::nullopt,
            QString("(document): not valid JSON at offset %1: %2")
                .arg(parseError.offset)
                .arg(parseError.errorString()),
            {},
            {}};
  if (!doc.isObject()) return {std::nullopt, "(document): expected an object", {}, {}};
  WatermarkTemplate result;
  QStringList warnings;
  // An empty base folder means the current directory.
  ReadContext context{
      baseFolder.isEmpty() ? QDir::currentPath() : baseFolder, warnings, options, name, {}, {}};
  if (auto fault = ReadTemplate(doc.object(), context, result))
    return {std::nullopt,
            fault->path.isEmpty() ? fault->message : fault->path + ": " + fault->message,
            {},
            context.outsidePicture};
  // Warnings come back only with a successful load.
  return {std::move(result), QString(), warnings, {}};
}

} // namespace

TemplateLoad ParseTemplate(const QByteArray &json, const QString &baseFolder,
                           const TemplateReadOptions &options) {
  return ParseNamedTemplate(json, baseFolder, options, QStringLiteral("(document)"));
}

TemplateLoad LoadTemplateFile(const QString &path, const TemplateReadOptions &options) {
  const auto refuse = [&path](const QString &why) {
    return TemplateLoad{std::nullopt, path + QStringLiteral(": ") + why, {}, {}};
  };
  const auto notRegular = [](const struct stat &st) { return !S_ISREG(st.st_mode); };
  const QString tooLarge = QStringLiteral("larger than 16 MiB, too large for a template");
  const QByteArray name = QFile::encodeName(path);
  // Judged before opening: opening a device may already do something, a pipe would block.
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(name.constData(), &st) != 0)
    return refuse(QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(errno)));
  if (notRegular(st)) return refuse(QStringLiteral("not a regular file"));
  // The size is checked before anything is opened.
  if (st.st_size > kMaxTemplateBytes) return refuse(tooLarge);
  // Judged again on what was opened, should the name have changed meanwhile.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK keeps the open from waiting if the name now leads to a pipe.
  if (fd < 0)
    return refuse(QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(errno)));
  QFile file;
  // The same checks on the opened descriptor, which is what is actually read.
  if (::fstat(fd, &st) != 0 || notRegular(st)) {
    ::close(fd);
    return refuse(QStringLiteral("not a regular file"));
  }
  // QFile owns the descriptor once open succeeds. On failure it is closed here.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return refuse(QStringLiteral("cannot read: ") + file.errorString());
  }
  // Reading one byte past the limit catches a file that grew after the size check.
  const QByteArray bytes = file.read(kMaxTemplateBytes + 1);
  if (file.error() != QFileDevice::NoError)
    return refuse(QStringLiteral("cannot read: ") + file.errorString());
  if (bytes.size() > kMaxTemplateBytes) return refuse(tooLarge);
  // Relative pictures resolve from the file's own folder, and the path names the template in
  // messages.
  return ParseNamedTemplate(bytes, QFileInfo(path).absolutePath(), options, path);
}

QByteArray SerializeTemplate(const QList<TLayer *> &layers, const EffectSettings &effects,
                             const OutputChoices &choices, const QString &templateFolder) {
  // The folder is made absolute, so every picture name is taken from the same place.
  const WriteContext context{templateFolder.isEmpty() ? QString()
                                                      : QDir(templateFolder).absolutePath()};
  QJsonArray layerArray;
  for (const TLayer *layer : layers) {
    const LayerCodec *codec = CodecOf(layer->Kind);
    // Layers whose kind has no codec are left out of the file.
    if (codec == nullptr) continue;
    QJsonObject obj = codec->write(*layer, context);
    // kind and visible are added after each codec's own keys, matching what the reader takes
    // beside them.
    obj.insert("kind", QLatin1String(KindOf(*layer).templateName));
    obj.insert("visible", layer->Visible);
    layerArray.append(obj);
  }
  QJsonObject effectObject;
  for (const EffectField &field : kEffectFields)
    effectObject.insert(QLatin1String(field.name), effects.*(field.field));
  // Always written as the current version, with output in the readable form.
  const QJsonObject root{{"version", kTemplateVersion},
                         {"layers", layerArray},
                         {"effects", effectObject},
                         {"output", ReadableOutputObject(choices)}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SaveTemplateFile(const QString &path, const QList<TLayer *> &layers,
                      const EffectSettings &effects, const OutputChoices &choices,
                      ExistingTemplate existing, QString &error) {
  const QByteArray bytes =
      SerializeTemplate(layers, effects, choices, QFileInfo(path).absolutePath());
  const bool replace = existing == ExistingTemplate::Replace;
  // Written in full under a private name first: the final name only ever holds a whole file.
  PartFile part;
  // How an existing file is treated depends on replace, which PartFile is given.
  if (!part.Create(path, replace, error)) return false;
  {
    QFile file;
    // DontCloseHandle leaves the descriptor with part, which still publishes or discards it.
    const bool written = file.open(part.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
                         file.write(bytes) == bytes.size() && file.flush();
    // A short write or a failed flush discards the part file, so the final name is never touched.
    if (!written) {
      error = QString("%1: cannot write: %2").arg(path, file.errorString());
      part.Discard();
      return false;
    }
  }
  QString publishError;
  // An empty result from Publish means the file was not published; the part file is then
  // discarded.
  if (part.Publish(path, replace, {}, publishError).isEmpty()) {
    error = publishError;
    part.Discard();
    return false;
  }
  return true;
}

} // namespace orv
