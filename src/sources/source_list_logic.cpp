/*
 * Builds the open dialog's filter and decides which paths join the source list. Candidates pass
 * through ProbeCandidate, which may probe a file but never touches the list, and then
 * TakeCandidate, which re-checks the list and appends the record. AddSources runs both in order on
 * one thread. A set of names already taken lets a repeated candidate count as a duplicate without
 * a second probe. Skipped paths collect in SkippedFiles, whose text the two message builders
 * append.
 */
#include "sources/source_list_logic.h"

#include "sources/source_probe.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace orv {

const char kSourceFilterText[] =
    "AVI *.avi;*.avm;*.avs|*.avi;*.avm;*.avs|"
    "MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT|*.mpg;*.mpeg;*.m1v;*.mp2;*.DAT|"
    "Windows Media *.wmv;*.wm;*.asf|*.wmv;*.wm;*.asf|"
    "DVD *.vob|*.vob|"
    "MicroSoft TV *.dvr-ms|*.dvr-ms|"
    "RealMedia *.rm;*.rmvb|*.rm;*.rmvb|"
    "Flash Video *.flv;*.swf|*.flv;*.swf|"
    "QuickTime *.mov|*.mov|"
    "Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts|"
    "*.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts|"
    "All Supported Video Files  "
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;"
    "*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS|"
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;"
    "*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS|"
    "All Files *.*|*.*";

SourceFilter SourceOpenFilter() {
  SourceFilter result;
  const QStringList parts = QString::fromLatin1(kSourceFilterText).split(QLatin1Char('|'));
  // The text alternates description and patterns, so each pass takes one pair; an unpaired last
  // part would be ignored.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // File names here are case-sensitive: each pattern is offered in both cases, and "*.*"
    // becomes "*" so that names without a dot show too.
    QStringList patterns;
    for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      if (pattern == QLatin1String("*.*")) {
        patterns << QStringLiteral("*");
        continue;
      }
      // "*.DAT" yields "*.dat" and "*.DAT", so "DVD *.vob" becomes "DVD *.vob (*.vob *.VOB)"; a
      // variant already in this entry is not added twice.
      for (const QString &variant : {pattern.toLower(), pattern.toUpper()})
        if (!patterns.contains(variant)) patterns << variant;
    }
    result.filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                          QLatin1Char(')');
  }
  // Counting pairs from 0 (AVI) to 10, index 10 is "All Files".
  result.selectedIndex = 10;
  return result;
}

bool ExtensionInSourceFilter(const QString &path) {
  const QString name = QFileInfo(path).fileName();
  const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
  if (dot < 0) return false;
  // Lower-casing both sides makes "clip.MKV" match through ".mkv"; the test is a plain contains on
  // the whole text.
  static const QString filter = QString::fromLatin1(kSourceFilterText).toLower();
  return filter.contains(name.mid(dot).toLower());
}

QStringList ScanSourceFolder(const QString &folder) {
  const QDir dir(folder);
  QStringList paths;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &entry : entries) {
    // Names beginning with a dot are dropped here as well as by the directory filter.
    if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
    paths << dir.filePath(entry.fileName());
  }
  return paths;
}

void SkippedFiles::Add(const QString &path) {
  // With 12 paths added, the list holds the first nine, each ended by '\r', then "......" once,
  // while count_ reaches 12.
  if (count_ < 9)
    list_ += path + QLatin1Char('\r');
  else if (count_ == 9)
    list_ += QStringLiteral("......");
  ++count_;
}

QString UnrecognisedMessage(const SkippedFiles &files) {
  // An empty string means no message box should be shown.
  if (files.Count() == 0) return {};
  if (files.Count() == 1)
    return QStringLiteral("Orvanel Pro does not recognizing file: 1") + files.List();
  return QStringLiteral("Orvanel Pro does not recognizing files (%1):").arg(files.Count()) +
         files.List();
}

QString DuplicateMessage(const SkippedFiles &files) {
  if (files.Count() == 0) return {};
  if (files.Count() == 1)
    return QStringLiteral("Below file has been added to list, please don't repeat the adding.") +
           files.List();
  return QStringLiteral(
             "Below files have been added to list, please don't repeat the adding. (%1):")
             .arg(files.Count()) +
         files.List();
}

CandidateResult ProbeCandidate(const QString &path, AddMode mode, const QSet<QString> &known,
                               TFFDecoder &decoder, const SourceProbe &probe) {
  CandidateResult result;
  result.path = path;
  // The duplicate check comes first, so a known file is never probed.
  if (known.contains(path)) {
    result.kind = CandidateResult::Kind::Duplicate;
    return result;
  }
  // Only folder scans screen by extension; files picked one by one are always probed.
  if (mode == AddMode::Folder && !ExtensionInSourceFilter(path)) {
    result.kind = CandidateResult::Kind::Unrecognised;
    return result;
  }
  const ProbeResult probed =
      probe ? probe(decoder, path, result.record) : ProbeSource(decoder, path, result.record);
  if (probed != ProbeResult::Accepted) {
    // A refused probe may have half-filled the record, so it is reset before the result leaves.
    result.record = SourceRecord();
    result.kind = CandidateResult::Kind::Rejected;
    return result;
  }
  result.kind = CandidateResult::Kind::Accepted;
  return result;
}

bool TakeCandidate(QList<SourceRecord *> &list, CandidateResult result, AddOutcome &outcome) {
  using Kind = CandidateResult::Kind;
  // The list is searched again because it may have gained this name after the probe.
  if (result.kind == Kind::Accepted &&
      std::any_of(list.cbegin(), list.cend(),
                  [&](const SourceRecord *item) { return item->FileName == result.path; }))
    result.kind = Kind::Duplicate;
  switch (result.kind) {
  case Kind::Duplicate:
    outcome.duplicates.Add(result.path);
    return false;
  case Kind::Unrecognised:
  // A probe refusal is reported together with unknown extensions.
  case Kind::Rejected:
    outcome.unrecognised.Add(result.path);
    return false;
  case Kind::Accepted:
    break;
  }
  // The list takes ownership of the new record.
  list.append(new SourceRecord(std::move(result.record)));
  ++outcome.added;
  return true;
}

AddOutcome AddSources(QList<SourceRecord *> &list, const QStringList &candidates, AddMode mode,
                      TFFDecoder &decoder, const std::function<void()> &breathe,
                      const std::function<void(const QString &)> &onRejected) {
  AddOutcome outcome;
  QSet<QString> known;
  // Seeding with the list's names and inserting each taken path means that for candidates [a, a],
  // the second a is a duplicate and is not probed.
  for (const SourceRecord *item : list) known.insert(item->FileName);
  for (const QString &path : candidates) {
    if (breathe) breathe();
    CandidateResult result = ProbeCandidate(path, mode, known, decoder);
    // onRejected fires only for probe refusals, not for unknown extensions or duplicates.
    if (result.kind == CandidateResult::Kind::Rejected && onRejected) onRejected(path);
    if (TakeCandidate(list, std::move(result), outcome)) known.insert(path);
  }
  return outcome;
}

} // namespace orv
