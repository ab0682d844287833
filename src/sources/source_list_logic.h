#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/source_item.h"

namespace orv {

class TFFDecoder;

// The open dialog's filter as the file types are listed to the user ("Desc|patterns|...").
// The folder scan accepts an extension only when it occurs in this text.
extern const char kSourceFilterText[];

// The open dialog's filter in Qt's form and the entry shown first ("All Files").
struct SourceFilter {
  QStringList filters; // "AVI *.avi;*.avm;*.avs (*.avi *.AVI ...)", ...
  int selectedIndex = 10;
  QString Selected() const { return filters.value(selectedIndex); }
};
SourceFilter SourceOpenFilter();

// True when path's extension, lower-cased with its dot, occurs in the filter text. A name
// without an extension never does.
bool ExtensionInSourceFilter(const QString &path);

// The files of folder, by name: no subfolders (no recursion), nothing whose name begins with
// ".", nothing but regular files (a FIFO would block the probe). Full paths.
QStringList ScanSourceFolder(const QString &folder);

// Names of the files one add operation passed over, for its message: the first nine paths,
// then "......" once there are ten or more.
class SkippedFiles {
public:
  void Add(const QString &path);
  int Count() const { return count_; }
  // Two carriage returns, then each named path followed by a carriage return.
  QString List() const { return list_; }

private:
  int count_ = 0;
  QString list_ = QStringLiteral("\r\r");
};

// Texts of the "Tips" boxes after adding; empty when nothing was skipped.
QString UnrecognisedMessage(const SkippedFiles &files);
QString DuplicateMessage(const SkippedFiles &files);

enum class AddMode { Files, Folder };

struct AddOutcome {
  int added = 0;
  SkippedFiles unrecognised;
  SkippedFiles duplicates;
};

// Adds candidates to list in order: duplicates (same FileName, case-sensitive) are named,
// for a folder scan a file whose extension the filter does not know is unrecognised, any
// file the probe rejects is unrecognised, and every other file is appended as a new record
// (Selected 0; list owns it). breathe runs before each candidate so the window can process
// its events; onRejected runs for each file the probe rejected (the window beeps).
AddOutcome AddSources(QList<TList_item *> &list, const QStringList &candidates, AddMode mode,
                      TFFDecoder &decoder, const std::function<void()> &breathe = {},
                      const std::function<void(const QString &)> &onRejected = {});

} // namespace orv
