#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>

#include "output/profiles.h"

namespace orv {

// The selected entry of one list: its position and its text as shown.
struct ListChoice {
  int Index = 0;
  QString Entry;
  bool operator==(const ListChoice &) const = default;
};

// Everything the output window lets the user choose, gathered by the window (or read from a
// template) for the option builder. Defaults are the window's start values, except the
// output folder, which the window reads from Setup.ini.
struct OutputChoices {
  int Format = 0; // ComboBox_format index
  ListChoice FrameSize{0, "Keep Original"};
  ListChoice VideoBitrate{0, "Smart Fit"};
  bool VBR = false; // VBR_CHECK
  ListChoice VideoEncoder{0, "Auto"};
  ListChoice FrameRate{0, "Keep Original"};
  ListChoice AspectRatio{0, "Auto"};
  ListChoice Norm{0, "Auto"};
  ListChoice AudioChannels{0, "Keep Original"};
  ListChoice AudioBitrate{0, "Smart Fit"};
  ListChoice AudioEncoder{0, "Auto"};
  ListChoice AudioSampleRate{0, "Keep Original"};
  ListChoice AudioVolume{0, "Keep Original"};
  bool Subtitles = true;   // text_check
  bool ToNewFolder = true; // RadioButton2 "To New Folder"; false: RadioButton1
  QString OutputFolder;    // Edit1

  ListChoice &At(ChoiceList list);
  const ListChoice &At(ChoiceList list) const;
};

// The lists as they stand and the choices made in them: what the output window holds. Starts
// like the window does; picking a format refills lists the way the window does.
class OutputChoiceState {
public:
  OutputChoiceState();

  const OutputChoices &Choices() const { return choices_; }
  const QStringList &Entries(ChoiceList list) const;

  // Picks a format and refills the lists that depend on it, even when it is already picked.
  void SelectFormat(int formatIndex);
  // Selects an entry of a list by its exact text; false when the list has no such entry.
  bool Select(ChoiceList list, const QString &entry);

  void SetVBR(bool checked) { choices_.VBR = checked; }
  void SetSubtitles(bool checked) { choices_.Subtitles = checked; }
  void SetToNewFolder(bool toNewFolder) { choices_.ToNewFolder = toNewFolder; }
  void SetOutputFolder(const QString &folder) { choices_.OutputFolder = folder; }

private:
  OutputChoices choices_;
  std::array<QStringList, kChoiceListCount> entries_;
};

class SetupIni;

// The choices the output window keeps between starts: Setup.ini section "Setup", one readable
// key each ("OutputFormat" holds the format's key such as ".mp4", "OutputFrameSize" and its
// siblings a list's entry text, "OutputVBR", "OutputSubtitles" and "OutputToNewFolder" 1 or
// 0). The folder itself stays in "OutputDIR", written by the folder button only.
QList<QPair<QString, QString>> SavedOutputChoices(const OutputChoices &choices);
bool SaveOutputChoices(const SetupIni &ini, const OutputChoices &choices, QString *error = nullptr);
// Puts the kept choices back over a state as the window starts it: the format first, then
// each list's entry when the format's list has it. A missing, unknown or stale value keeps
// the start value, silently.
void RestoreOutputChoices(const SetupIni &ini, OutputChoiceState &state);

// Sets one choice by the window's control name, as a template's "output" object names it:
// "ComboBox_format" by entry text or key, a list by its entry text, "VBR_CHECK", "text_check",
// "RadioButton1" and "RadioButton2" by true or false, "Edit1" by its text. Returns an empty
// text, or what was wrong, naming "output." + the control.
QString SetOutputChoice(OutputChoiceState &state, const QString &control, const QJsonValue &value);

// The two ways a template's "output" object names the choices: by the window's control names
// (version 1) or by readable keys (version 2, output/output_keys.h). Either reads an object
// with any readable key as readable, and any other (an empty one too) by control names.
enum class OutputKeyForm { ControlNames, Readable, Either };

// Sets every choice of a template's "output" object. The format goes first, because picking
// it refills other lists. Stops at the first error and returns it; empty on success.
QString SetOutputChoices(OutputChoiceState &state, const QJsonObject &output,
                         OutputKeyForm form = OutputKeyForm::Either);

} // namespace orv
