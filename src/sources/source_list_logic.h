#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/source_item.h"
#include "sources/source_probe.h"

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

// How a file is probed for the list; empty means ProbeSource with its thumbnail. Tests wrap
// ProbeSource to hold a probe where they want.
using SourceProbe = std::function<ProbeResult(TFFDecoder &, const QString &, SourceRecord &)>;

// What one candidate of an add came to. record is filled for Accepted only.
struct CandidateResult {
  enum class Kind { Accepted, Duplicate, Unrecognised, Rejected };
  Kind kind = Kind::Unrecognised;
  QString path;
  SourceRecord record;
};

// Decides one candidate without touching the list: a name in known (same FileName,
// case-sensitive) is a duplicate; for a folder scan a file whose extension the filter does not
// know is unrecognised; any other file is probed, and Rejected when the probe refuses it.
CandidateResult ProbeCandidate(const QString &path, AddMode mode, const QSet<QString> &known,
                               TFFDecoder &decoder, const SourceProbe &probe = {});

// Folds one result into list and outcome, on the thread that owns list. A record whose name
// the list holds already is a duplicate after all (the list may have changed since its probe);
// otherwise it is appended (Selected 0; list owns it). True when a record was appended.
bool TakeCandidate(QList<SourceRecord *> &list, CandidateResult result, AddOutcome &outcome);

// Adds candidates to list in order, on this thread, by ProbeCandidate and TakeCandidate.
// breathe runs before each candidate; onRejected runs for each file the probe rejected.
AddOutcome AddSources(QList<SourceRecord *> &list, const QStringList &candidates, AddMode mode,
                      TFFDecoder &decoder, const std::function<void()> &breathe = {},
                      const std::function<void(const QString &)> &onRejected = {});

} // namespace orv
