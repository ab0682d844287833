#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

#include "output/output_choices.h"

namespace orv {

// The keys of a template's "output" object from version 2 on: one per choice of the output
// window, named for what it means. Version 1 files name the window's controls instead.
enum class OutputKeyType { Format, Folder, List, Check };

struct OutputKeyInfo {
  const char *name; // "frameSize"
  OutputKeyType type;
  ChoiceList list;         // the list it picks from (type List only)
  const char *controlName; // what version 1 files call it ("cboFrameSize")
};

// Every key in the order messages and `options --list` give them.
std::span<const OutputKeyInfo> OutputKeys();
const OutputKeyInfo *OutputKeyNamed(const QString &name);
// True when name is a control name version 1 files use ("ComboBox_format", "Edit1"...).
bool IsOutputControlName(const QString &name);

// The format a template names: its key (".mp4"), the key without the dot ("mp4"), either in
// any case, or the entry text as the window lists it.
std::optional<int> FindFormatNamed(const QString &name);

// The state a template's choices are checked against for a format: the window as it starts,
// with that format picked. Picking the start format again would refill its lists, which differ
// from the lists the window starts with, so the start format keeps the start lists (as the
// window does when it restores its choices).
OutputChoiceState StateForFormat(int formatIndex);

// What one key allows for a format, as texts of JSON values ("\"640x480\"", "true").
struct AllowedOutputValues {
  const OutputKeyInfo *key;
  QStringList values;   // empty for the folder, which takes any folder
  QString defaultValue; // the value a left-out key has, in the same form
};
QList<AllowedOutputValues> AllowedValuesForFormat(int formatIndex);

// Sets the choices named by readable keys over state. The format goes first (as
// StateForFormat picks it); "folder" chooses "To New Folder" with that folder, and its
// absence writes outputs beside each source. Returns an empty text, or the first fault,
// starting with "output." and the key.
QString SetReadableOutputChoices(OutputChoiceState &state, const QJsonObject &output);

// The choices under readable keys, every key given (the folder only with "To New Folder").
QJsonObject ReadableOutputObject(const OutputChoices &choices);

} // namespace orv
