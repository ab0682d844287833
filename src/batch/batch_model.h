#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "media/ff_encoder.h"

namespace orv {

// Where one source of a batch stands. Done, Damaged, Failed and Skipped are final: nothing but a
// new batch takes an entry out of them.
enum class BatchEntryState {
  Queued,  // waiting its turn: before its task is set up, and once the encoder took it
  Probing, // the encoder opens the source to set up its task
  Running, // converting
  Done,
  Damaged, // converted with losses from a damaged source, output kept; Message says what was lost
  Failed,  // refused when set up, or failed while converting; Message says why
  Skipped, // the batch was stopped before it ended
};

bool IsFinal(BatchEntryState state);
const char *StateName(BatchEntryState state);

struct BatchEntry {
  QString SourceFile;
  QString OutputFile; // once the encoder took the task
  int TaskIndex = -1; // the encoder's task, once it took it
  BatchEntryState State = BatchEntryState::Queued;
  QString Message; // Failed, Skipped: why; Damaged: what was lost; Done, Damaged: what was left out
  int FilePercent = 0;
};

// What the output window and the tray show of the whole batch.
struct BatchTotals {
  int FilePercent = 0;  // the current-file gauge: the file converting, or how far queuing got
  int TotalPercent = 0; // the total gauge
  QString ClipText;     // "Current Clip [i/n]: " + output file
  int64_t ElapsedUs = 0;
  // Estimated from the total and the elapsed time; unknown while nothing is converted yet.
  std::optional<int64_t> RemainingUs;
  bool Running = false; // started and not ended; also while paused
  bool Paused = false;
  bool Finished = false; // the encoder's closing record came
  QString TrayHint;      // as it stood at the last progress record, or at the end
};

// The figures a progress record shows.
struct ProgressFigures {
  QString ClipText;
  bool HasPercent = false; // false: the length is unknown or the position is before the start
  int FilePercent = 0;
  int TotalPercent = 0;
  int TrayIndex = 0;
};

// "Current Clip [i/n]: " + output file, shortened to 63 characters; the file and total
// percentages and the tray icon index of one progress record of a batch of taskCount tasks.
ProgressFigures ComputeProgress(const TProgressInfo &info, int taskCount,
                                const QString &outputFile);

// The tray picture 0..10 for a total percentage, one per ten percent.
int TrayIconIndexFor(int totalPercent);

// Clip text, elapsed, remaining and total, joined by carriage returns.
QString TrayHintText(const QString &clipText, const QString &elapsed, const QString &remaining,
                     int totalPercent);

// One batch as the windows see it: an entry per source and the totals. The queuing and the
// encoder's events write it; the output window and the tray only observe it.
// Main thread only.
class BatchModel : public QObject {
  Q_OBJECT
public:
  static constexpr int64_t kTickUs = 1000000;

  explicit BatchModel(QObject *parent = nullptr);

  // A new batch of these sources: every entry Queued, totals as at the start, the clip text
  // "Current Clip [1/n]: ".
  void Reset(const QStringList &sourceFiles);
  // Totals as at the start of a batch of the present entries; the entries stay.
  void ResetTotals();
  // New entries for these sources, all Queued; the totals stay.
  void SetSources(const QStringList &sourceFiles);

  int Count() const { return int(entries_.size()); }
  const BatchEntry &Entry(int row) const { return entries_.at(row); }
  const QList<BatchEntry> &Entries() const { return entries_; }
  int RowOfTask(int taskIndex) const; // -1 when no entry has that task
  const BatchTotals &Totals() const { return totals_; }

  // Queuing. A final entry keeps its state; false then, or for a row out of range.
  bool SetState(int row, BatchEntryState state, const QString &message = {});
  bool SetQueued(int row, int taskIndex, const QString &outputFile);

  // The encoder's records. A record without a length marks its task running but shows no
  // percentage.
  void Progress(const TProgressInfo &info, int taskCount, const QString &outputFile);
  // warnings: what the output leaves out, kept as the entry's Message.
  void TaskDone(int taskIndex, const QString &warnings = {});
  // Converted with losses: final like Done, with what was lost as the message.
  void TaskDamaged(int taskIndex, const QString &damageText);
  void TaskFailed(int taskIndex, const QString &errorText);
  void TaskStopped(int taskIndex);
  // The closing record: both gauges full, no longer running.
  void Finish();
  // The batch was stopped: no longer running; entries not ended are Skipped.
  void Stop();

  void SetFilePercent(int percent);
  // The tasks started: running, not paused.
  void Start();
  void SetPaused(bool paused);

  // One tick of the elapsed-time display; the remaining time follows the total gauge.
  void Tick(int64_t stepUs = kTickUs);
  // Elapsed time back to zero, the remaining time as at the start.
  void RestartClock();

  QString ElapsedText() const;
  // "00:00:00" before the first tick, "??:??:??" while unknown.
  QString RemainingText() const;
  int TrayIconIndex() const { return TrayIconIndexFor(totals_.TotalPercent); }

signals:
  void EntriesReset();
  void EntryChanged(int row);
  void TotalsChanged();

private:
  bool ChangeEntry(int row, BatchEntryState state, const QString &message);

  QList<BatchEntry> entries_;
  BatchTotals totals_;
};

} // namespace orv
