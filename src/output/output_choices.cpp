/*
 * Holds the user's output choices and the entries each list currently offers, keeps the two in
 * step when a format is picked, and moves the choices to and from the setup file and to and from a
 * JSON object keyed by control names. OutputChoiceState starts every list at its first start
 * entry. SelectFormat refills lists, and Select matches an entry's text against the list as it
 * stands, so a format must be picked before its lists' entries are. Saving writes entry texts
 * rather than indexes, so restoring picks the format first and then looks each saved text up in
 * the refilled lists. The setters report failure as text beginning with the control's path, and
 * return empty text on success.
 */
#include "output/output_choices.h"

#include <algorithm>

#include "core/setup_ini.h"
#include "output/output_keys.h"

namespace orv {

// Maps each list to its member; an enum value outside the switch falls back to FrameSize rather
// than reaching the end without a return.
ListChoice &OutputChoices::At(ChoiceList list) {
  switch (list) {
  case ChoiceList::FrameSize:
    return FrameSize;
  case ChoiceList::VideoBitrate:
    return VideoBitrate;
  case ChoiceList::VideoEncoder:
    return VideoEncoder;
  case ChoiceList::FrameRate:
    return FrameRate;
  case ChoiceList::AspectRatio:
    return AspectRatio;
  case ChoiceList::Norm:
    return Norm;
  case ChoiceList::AudioChannels:
    return AudioChannels;
  case ChoiceList::AudioBitrate:
    return AudioBitrate;
  case ChoiceList::AudioEncoder:
    return AudioEncoder;
  case ChoiceList::AudioSampleRate:
    return AudioSampleRate;
  case ChoiceList::AudioVolume:
    return AudioVolume;
  }
  return FrameSize;
}

// Reuses the non-const lookup to share its switch; the cast removes const only for that call, and
// the reference handed back is const again.
const ListChoice &OutputChoices::At(ChoiceList list) const {
  return const_cast<OutputChoices *>(this)->At(list);
}

// Each list starts at index 0 with its first start entry, so StartEntries must give a non-empty
// list for every list.
OutputChoiceState::OutputChoiceState() {
  for (ChoiceList list : AllChoiceLists()) {
    entries_[static_cast<int>(list)] = StartEntries(list);
    choices_.At(list) = {0, StartEntries(list).first()};
  }
}

const QStringList &OutputChoiceState::Entries(ChoiceList list) const {
  return entries_[static_cast<int>(list)];
}

// An index outside 0 to kFormatCount-1 leaves everything unchanged. Each refilled list takes the
// refill's selected entry, so that index must lie within the refill's entries.
void OutputChoiceState::SelectFormat(int formatIndex) {
  if (formatIndex < 0 || formatIndex >= kFormatCount) return;
  choices_.Format = formatIndex;
  for (const RefilledList &refill : FormatRefill(formatIndex)) {
    entries_[static_cast<int>(refill.List)] = refill.Entries;
    choices_.At(refill.List) = {refill.Selected, refill.Entries.at(refill.Selected)};
  }
  // Between a classic and a modern format the first rate entry differs ("Smart Fit", "Same
  // Quality"); a chosen rate stays chosen.
  const QStringList &rates = VideoBitrateEntries(formatIndex);
  QStringList &current = entries_[static_cast<int>(ChoiceList::VideoBitrate)];
  if (current != rates) {
    current = rates;
    ListChoice &chosen = choices_.At(ChoiceList::VideoBitrate);
    // A chosen rate is looked up by its text in the new list: if "2000" sat at index 4 and the new
    // list holds it at 3, index 3 is kept; if the new list lacks it, indexOf gives -1 and max
    // turns that into the first entry. Index 0 always maps to the new first entry.
    const int index = chosen.Index > 0 ? int(rates.indexOf(chosen.Entry)) : 0;
    chosen = {std::max(index, 0), rates.at(std::max(index, 0))};
  }
}

// Matches the exact entry text in the list as it stands now; an entry the current format does not
// offer returns false and leaves the choice as it was.
bool OutputChoiceState::Select(ChoiceList list, const QString &entry) {
  const qsizetype index = Entries(list).indexOf(entry);
  if (index < 0) return false;
  choices_.At(list) = {static_cast<int>(index), entry};
  return true;
}

namespace {

QString Quoted(const QString &text) {
  return "\"" + text + "\"";
}

// Quotes each entry and joins them with commas, for the error text that lists what a list offers.
QString EntryList(const QStringList &entries) {
  QStringList quoted;
  for (const QString &entry : entries) quoted << Quoted(entry);
  return quoted.join(", ");
}

} // namespace

namespace {

const QString kFormatKey = QStringLiteral("OutputFormat");
const QString kToNewFolderKey = QStringLiteral("OutputToNewFolder");
const QString kVbrKey = QStringLiteral("OutputVBR");
const QString kSubtitlesKey = QStringLiteral("OutputSubtitles");

// The setup file's key for each list; RestoreOutputChoices reads under the same keys, so changing
// one strands values saved under the old key.
QString SavedKey(ChoiceList list) {
  switch (list) {
  case ChoiceList::FrameSize:
    return QStringLiteral("OutputFrameSize");
  case ChoiceList::VideoBitrate:
    return QStringLiteral("OutputVideoBitrate");
  case ChoiceList::VideoEncoder:
    return QStringLiteral("OutputVideoEncoder");
  case ChoiceList::FrameRate:
    return QStringLiteral("OutputFrameRate");
  case ChoiceList::AspectRatio:
    return QStringLiteral("OutputAspectRatio");
  case ChoiceList::Norm:
    return QStringLiteral("OutputNorm");
  case ChoiceList::AudioChannels:
    return QStringLiteral("OutputAudioChannels");
  case ChoiceList::AudioBitrate:
    return QStringLiteral("OutputAudioBitrate");
  case ChoiceList::AudioEncoder:
    return QStringLiteral("OutputAudioEncoder");
  case ChoiceList::AudioSampleRate:
    return QStringLiteral("OutputSampleRate");
  case ChoiceList::AudioVolume:
    return QStringLiteral("OutputVolume");
  }
  return {};
}

QString Flag(bool on) {
  return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QList<QPair<QString, QString>> SavedOutputChoices(const OutputChoices &choices) {
  const QList<OutputFormat> &formats = OutputFormats();
  // A format index out of range is saved as the first format's key rather than failing.
  const int format = choices.Format >= 0 && choices.Format < formats.size() ? choices.Format : 0;
  QList<QPair<QString, QString>> saved = {{kFormatKey, formats[format].Key}};
  // Lists are saved by entry text, not index, because indexes shift when a format refills its
  // lists.
  for (ChoiceList list : AllChoiceLists()) saved.append({SavedKey(list), choices.At(list).Entry});
  saved.append({kVbrKey, Flag(choices.VBR)});
  saved.append({kSubtitlesKey, Flag(choices.Subtitles)});
  saved.append({kToNewFolderKey, Flag(choices.ToNewFolder)});
  return saved;
}

bool SaveOutputChoices(const SetupIni &ini, const OutputChoices &choices, QString *error) {
  return ini.WriteStrings(SavedOutputChoices(choices), error);
}

void RestoreOutputChoices(const SetupIni &ini, OutputChoiceState &state) {
  // Picking the start format again would refill its lists, which differ from the lists the
  // window starts with; only another format is picked.
  const std::optional<int> format = FindFormat(ini.ReadString(kFormatKey, QString()));
  // A saved key that FindFormat cannot match keeps the current format.
  if (format && *format != state.Choices().Format) state.SelectFormat(*format);
  for (ChoiceList list : AllChoiceLists()) {
    const QString entry = ini.ReadString(SavedKey(list), QString());
    // Empty texts are skipped, and a text not found in the refilled list is dropped by Select
    // without any error.
    if (!entry.isEmpty()) state.Select(list, entry);
  }
  const OutputChoices &now = state.Choices();
  // A flag missing from the file keeps the state's current value.
  state.SetVBR(ini.ReadBool(kVbrKey, now.VBR));
  state.SetSubtitles(ini.ReadBool(kSubtitlesKey, now.Subtitles));
  state.SetToNewFolder(ini.ReadBool(kToNewFolderKey, now.ToNewFolder));
}

// Returns empty text on success, else a message beginning "output." and the control's name; the
// state changes only once a value of the right type has been accepted.
QString SetOutputChoice(OutputChoiceState &state, const QString &control, const QJsonValue &value) {
  const QString path = "output." + control;

  if (control == "ComboBox_format") {
    if (!value.isString()) return path + ": expected a format entry text or key";
    const std::optional<int> format = FindFormat(value.toString());
    if (!format) {
      QStringList keys;
      for (const OutputFormat &f : OutputFormats()) keys << Quoted(f.Key);
      return path + ": unknown format " + Quoted(value.toString()) + "; the formats are " +
             keys.join(", ") + " or their entry texts";
    }
    state.SelectFormat(*format);
    return {};
  }

  if (const std::optional<ChoiceList> list = ChoiceListNamed(control)) {
    if (!value.isString()) return path + ": expected an entry text";
    if (!state.Select(*list, value.toString())) {
      return path + ": " + Quoted(value.toString()) + " is not an entry of the list for format " +
             Quoted(OutputFormats().at(state.Choices().Format).Key) + "; the entries are " +
             EntryList(state.Entries(*list));
    }
    return {};
  }

  const bool isCheck = control == "VBR_CHECK" || control == "text_check" ||
                       control == "RadioButton1" || control == "RadioButton2";
  if (isCheck) {
    if (!value.isBool()) return path + ": expected true or false";
    const bool checked = value.toBool();
    if (control == "VBR_CHECK")
      state.SetVBR(checked);
    else if (control == "text_check")
      state.SetSubtitles(checked);
    // Exactly one of the two radio buttons is checked, so clearing one checks the other.
    else if (control == "RadioButton1")
      state.SetToNewFolder(!checked);
    else
      state.SetToNewFolder(checked);
    return {};
  }

  if (control == "Edit1") {
    if (!value.isString()) return path + ": expected a folder";
    state.SetOutputFolder(value.toString());
    return {};
  }

  return path + ": unknown control";
}

QString SetOutputChoices(OutputChoiceState &state, const QJsonObject &output, OutputKeyForm form) {
  // With Either, the object is read as readable as soon as any one of its keys is a readable key
  // name; otherwise every key is read as a control name.
  if (form == OutputKeyForm::Either) {
    bool readable = false;
    for (auto it = output.begin(); it != output.end(); ++it)
      readable = readable || OutputKeyNamed(it.key()) != nullptr;
    form = readable ? OutputKeyForm::Readable : OutputKeyForm::ControlNames;
  }
  if (form == OutputKeyForm::Readable) return SetReadableOutputChoices(state, output);

  // Both radio buttons set to the same bool cannot be honoured, since one setter drives both, so
  // the object is refused before anything changes.
  if (output.contains("RadioButton1") && output.contains("RadioButton2") &&
      output.value("RadioButton1").isBool() && output.value("RadioButton2").isBool() &&
      output.value("RadioButton1").toBool() == output.value("RadioButton2").toBool()) {
    return "output.RadioButton1: exactly one of RadioButton1 and RadioButton2 is checked";
  }
  // The format is set first because it refills the lists the other entries are matched against;
  // the loop skips it, since selecting it again would refill the lists and reset entries already
  // selected.
  if (output.contains("ComboBox_format")) {
    const QString error =
        SetOutputChoice(state, "ComboBox_format", output.value("ComboBox_format"));
    if (!error.isEmpty()) return error;
  }
  for (auto it = output.begin(); it != output.end(); ++it) {
    if (it.key() == "ComboBox_format") continue;
    const QString error = SetOutputChoice(state, it.key(), it.value());
    // Stops at the first error; choices set before that error stay set.
    if (!error.isEmpty()) return error;
  }
  return {};
}

} // namespace orv
