/*
 * Maps the readable keys of a template's "output" object onto an OutputChoiceState, and maps
 * choices back to those keys. The table kKeys ties each key to its kind, the list it picks from
 * and its version 1 control name. Lookups, the allowed-value listing, the setter and the writer
 * all walk this table in its order. SetReadableOutputChoices rejects any unknown key first and
 * then picks the format, because picking refills the lists. Only after that does it set each
 * present key through SetOne, which reports the first value the current lists do not hold.
 */
#include "output/output_keys.h"

#include <QJsonValue>

namespace orv {

namespace {

// Row order here is the order of error messages, listings and written objects. The list field is
// read only for List rows.
constexpr OutputKeyInfo kKeys[] = {
    {"format", OutputKeyType::Format, ChoiceList::FrameSize, "ComboBox_format"},
    {"folder", OutputKeyType::Folder, ChoiceList::FrameSize, "Edit1"},
    {"frameSize", OutputKeyType::List, ChoiceList::FrameSize, "cboFrameSize"},
    {"videoBitrate", OutputKeyType::List, ChoiceList::VideoBitrate, "VideoBitrate"},
    {"vbr", OutputKeyType::Check, ChoiceList::FrameSize, "VBR_CHECK"},
    {"videoEncoder", OutputKeyType::List, ChoiceList::VideoEncoder, "Video_Encoder"},
    {"frameRate", OutputKeyType::List, ChoiceList::FrameRate, "grpFrameRate"},
    {"aspect", OutputKeyType::List, ChoiceList::AspectRatio, "grpAspectRatio"},
    {"norm", OutputKeyType::List, ChoiceList::Norm, "Norm"},
    {"audioCodec", OutputKeyType::List, ChoiceList::AudioEncoder, "Audio_Encoder"},
    {"audioBitrate", OutputKeyType::List, ChoiceList::AudioBitrate, "AudioBitrate"},
    {"sampleRate", OutputKeyType::List, ChoiceList::AudioSampleRate, "Audio_SampleRate"},
    {"channels", OutputKeyType::List, ChoiceList::AudioChannels, "grpAudioChannels"},
    {"volume", OutputKeyType::List, ChoiceList::AudioVolume, "AudioVolume"},
    {"subtitles", OutputKeyType::Check, ChoiceList::FrameSize, "text_check"},
};

QString Quoted(const QString &text) {
  return "\"" + text + "\"";
}

QStringList QuotedAll(const QStringList &texts) {
  QStringList quoted;
  for (const QString &text : texts) quoted << Quoted(text);
  return quoted;
}

QString KeyList() {
  QStringList names;
  for (const OutputKeyInfo &key : kKeys) names << Quoted(QLatin1String(key.name));
  return names.join(", ");
}

QString FormatKeys() {
  QStringList keys;
  for (const OutputFormat &format : OutputFormats()) keys << Quoted(format.Key);
  return keys.join(", ");
}

// VBR and subtitles share the Check type, so the control name tells them apart; any Check row that
// is not VBR sets subtitles.
bool IsVbr(const OutputKeyInfo &key) {
  return key.controlName == QLatin1String("VBR_CHECK");
}

// A list's entry as a template gives it: its text, or a number whose text is the entry
// (48000 for "48000"), so that numbers need no quotes.
std::optional<QString> EntryText(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  // Fifteen significant digits in 'g' form drop a zero fraction, so 48000.0 becomes "48000" and
  // 44.1 stays "44.1". Booleans, arrays, objects and null give no text.
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  return std::nullopt;
}

// Applies one key's value to the state and returns an empty text, or a message beginning "output."
// and the key name.
QString SetOne(OutputChoiceState &state, const OutputKeyInfo &key, const QJsonValue &value) {
  const QString path = QStringLiteral("output.") + QLatin1String(key.name);
  switch (key.type) {
  case OutputKeyType::Format:
    return {}; // picked before every other key
  case OutputKeyType::Folder:
    // A null folder is accepted and changes nothing, so outputs stay beside their sources as the
    // caller has already set.
    if (value.isNull()) return {};
    if (!value.isString())
      return path + ": expected a folder; leave the key out to write beside each source";
    state.SetToNewFolder(true);
    state.SetOutputFolder(value.toString());
    return {};
  case OutputKeyType::Check:
    if (!value.isBool()) return path + ": expected true or false";
    if (IsVbr(key))
      state.SetVBR(value.toBool());
    else
      state.SetSubtitles(value.toBool());
    return {};
  case OutputKeyType::List: {
    const std::optional<QString> entry = EntryText(value);
    // Select needs the exact entry text, so a missing text and an unlisted text both land here.
    // The message lists the entries of the format now picked.
    if (!entry || !state.Select(key.list, *entry)) {
      const QString given = entry ? Quoted(*entry) : QStringLiteral("this value");
      return path + ": " + given + " is not one of " +
             QuotedAll(state.Entries(key.list)).join(", ") + " (format " +
             Quoted(OutputFormats().at(state.Choices().Format).Key) + ")";
    }
    return {};
  }
  }
  return {};
}

} // namespace

std::span<const OutputKeyInfo> OutputKeys() {
  return kKeys;
}

const OutputKeyInfo *OutputKeyNamed(const QString &name) {
  for (const OutputKeyInfo &key : kKeys)
    if (name == QLatin1String(key.name)) return &key;
  return nullptr;
}

bool IsOutputControlName(const QString &name) {
  if (name == u"RadioButton1" || name == u"RadioButton2") return true;
  for (const OutputKeyInfo &key : kKeys)
    if (name == QLatin1String(key.controlName)) return true;
  return false;
}

// The exact lookup comes first. After that the name is lowered and given a leading dot if it lacks
// one: "MP4" becomes ".mp4", and ".MP4" also becomes ".mp4".
std::optional<int> FindFormatNamed(const QString &name) {
  if (const std::optional<int> exact = FindFormat(name)) return exact;
  const QString key = name.startsWith(u'.') ? name.toLower() : "." + name.toLower();
  return FindFormat(key);
}

OutputChoiceState StateForFormat(int formatIndex) {
  OutputChoiceState state;
  if (formatIndex != state.Choices().Format) state.SelectFormat(formatIndex);
  return state;
}

// The Format row allows only the format asked for. The Folder row lists nothing and has an empty
// default. Each List row offers its format's entries, with the current entry as its default.
QList<AllowedOutputValues> AllowedValuesForFormat(int formatIndex) {
  const OutputChoiceState state = StateForFormat(formatIndex);
  const OutputChoices &c = state.Choices();
  QList<AllowedOutputValues> allowed;
  for (const OutputKeyInfo &key : kKeys) {
    switch (key.type) {
    case OutputKeyType::Format: {
      const QString format = Quoted(OutputFormats().at(c.Format).Key);
      allowed.append({&key, {format}, format});
      break;
    }
    case OutputKeyType::Folder:
      allowed.append({&key, {}, {}});
      break;
    case OutputKeyType::Check: {
      const bool on = IsVbr(key) ? c.VBR : c.Subtitles;
      allowed.append({&key, {"true", "false"}, on ? "true" : "false"});
      break;
    }
    case OutputKeyType::List:
      allowed.append({&key, QuotedAll(state.Entries(key.list)), Quoted(c.At(key.list).Entry)});
      break;
    }
  }
  return allowed;
}

QString SetReadableOutputChoices(OutputChoiceState &state, const QJsonObject &output) {
  // Every key is checked before anything changes, so an unknown key leaves the state as it was.
  // Only the first unknown key is reported, truncated to 40 characters.
  for (auto it = output.begin(); it != output.end(); ++it) {
    if (OutputKeyNamed(it.key())) continue;
    QString hint;
    for (const OutputKeyInfo &key : kKeys)
      if (it.key() == QLatin1String(key.controlName))
        hint = QStringLiteral(" (a control name of version 1; this one is now ") +
               Quoted(QLatin1String(key.name)) + ")";
    if (it.key() == u"RadioButton1" || it.key() == u"RadioButton2")
      hint = QStringLiteral(" (a control name of version 1; give \"folder\" for a new folder, "
                            "or leave it out to write beside each source)");
    return "output." + it.key().left(40) + ": unknown key" + hint + "; the keys are " + KeyList();
  }

  if (output.contains(QStringLiteral("format"))) {
    const QJsonValue value = output.value(QStringLiteral("format"));
    // A format that is not a string is treated as unknown and reported as "value".
    const std::optional<int> format =
        value.isString() ? FindFormatNamed(value.toString()) : std::nullopt;
    if (!format) {
      const QString given = value.isString() ? Quoted(value.toString()) : QStringLiteral("value");
      return "output.format: unknown format " + given + "; the formats are " + FormatKeys();
    }
    // Reselecting only when the format differs keeps the start lists for the start format, as
    // StateForFormat does.
    if (*format != state.Choices().Format) state.SelectFormat(*format);
  }
  // Without "folder" the outputs go beside their sources; the folder text stays as it was.
  state.SetToNewFolder(false);
  // Rows are applied in table order. An undefined value means the key is absent. The Format row
  // passes through SetOne as a no-op, since it is already picked.
  for (const OutputKeyInfo &key : kKeys) {
    const QJsonValue value = output.value(QLatin1String(key.name));
    if (value.isUndefined()) continue;
    const QString error = SetOne(state, key, value);
    if (!error.isEmpty()) return error;
  }
  return {};
}

QJsonObject ReadableOutputObject(const OutputChoices &choices) {
  const QList<OutputFormat> &formats = OutputFormats();
  // An index outside the format table falls back to the first format, so a choices value with
  // Format -1 is written as the first format's key.
  const int format = choices.Format >= 0 && choices.Format < formats.size() ? choices.Format : 0;
  QJsonObject object;
  for (const OutputKeyInfo &key : kKeys) {
    const QString name = QLatin1String(key.name);
    switch (key.type) {
    case OutputKeyType::Format:
      object.insert(name, formats[format].Key);
      break;
    case OutputKeyType::Folder:
      // The folder is left out when the original folders are chosen, and SetReadableOutputChoices
      // reads that absence back as beside each source.
      if (choices.ToNewFolder) object.insert(name, choices.OutputFolder);
      break;
    case OutputKeyType::Check:
      object.insert(name, IsVbr(key) ? choices.VBR : choices.Subtitles);
      break;
    case OutputKeyType::List:
      object.insert(name, choices.At(key.list).Entry);
      break;
    }
  }
  return object;
}

} // namespace orv
