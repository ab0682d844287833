/*
 * Keeps one batch's per-source entries and whole-batch totals, turns encoder records into their
 * figures, and emits a signal on each change for the output window and tray. Every entry change
 * goes through ChangeEntry, which leaves final entries and rows outside the list untouched, so
 * late or unmatched records cannot reopen a finished file. Progress records set the gauges, clip
 * text and tray hint; Tick advances elapsed time and derives the remaining time from the total
 * gauge; Finish and Stop end the batch.
 */
#include "batch/batch_model.h"

#include <algorithm>

#include "core/path_shorten.h"
#include "core/rounding.h"
#include "core/time_text.h"

namespace orv {

namespace {

constexpr int kClipTextLimit = 63;
const QString kUnknownTime = QStringLiteral("??:??:??");

} // namespace

bool IsFinal(BatchEntryState state) {
  return state == BatchEntryState::Done || state == BatchEntryState::Damaged ||
         state == BatchEntryState::Failed || state == BatchEntryState::Skipped;
}

const char *StateName(BatchEntryState state) {
  switch (state) {
  case BatchEntryState::Queued:
    return "Queued";
  case BatchEntryState::Probing:
    return "Probing";
  case BatchEntryState::Running:
    return "Running";
  case BatchEntryState::Done:
    return "Done";
  case BatchEntryState::Damaged:
    return "Damaged";
  case BatchEntryState::Failed:
    return "Failed";
  case BatchEntryState::Skipped:
    return "Skipped";
  }
  // Reached only for a value outside the named states.
  return "?";
}

// Example: task index 1 of 4, position 50 of length 200 gives "Current Clip [2/4]: " plus the
// name, file 25 percent, total 25/4 + 100/4·1 = 31.25, rounded to 31, and tray index 3. A zero or
// negative length, or no tasks, leaves only the clip text.
ProgressFigures ComputeProgress(const TProgressInfo &info, int taskCount,
                                const QString &outputFile) {
  ProgressFigures figures;
  const QString clip =
      QStringLiteral("Current Clip [%1/%2]: ").arg(info.TaskIndex + 1).arg(taskCount) + outputFile;
  figures.ClipText = ShortenPath(clip, kClipTextLimit);
  if (info.MediaLength <= 0 || taskCount <= 0) return figures;
  const int64_t file = RoundHalfEven(double(info.MediaPosition) / double(info.MediaLength) * 100.0);
  // A position past the length is capped at 100 below; one before the start comes out negative and
  // shows no percentage.
  if (file < 0) return figures;
  figures.HasPercent = true;
  figures.FilePercent = int(std::min<int64_t>(file, 100));
  // Each task owns an equal share of 100/taskCount, and the tasks before this one count as full
  // shares.
  const double total = double(figures.FilePercent) / taskCount + 100.0 / taskCount * info.TaskIndex;
  figures.TotalPercent = int(std::min<int64_t>(RoundHalfEven(total), 100));
  figures.TrayIndex = TrayIconIndexFor(figures.TotalPercent);
  return figures;
}

int TrayIconIndexFor(int totalPercent) {
  // Ten percent per picture: 0..9 gives 0, 95 gives 9, 100 gives 10; anything outside is clamped.
  return std::clamp(totalPercent / 10, 0, 10);
}

QString TrayHintText(const QString &clipText, const QString &elapsed, const QString &remaining,
                     int totalPercent) {
  return clipText + QStringLiteral("\rElapsed time:") + elapsed +
         QStringLiteral("\rRemaining time:") + remaining + QStringLiteral("\r") +
         QString::number(totalPercent) + QStringLiteral(" % Processed");
}

BatchModel::BatchModel(QObject *parent) : QObject(parent) {}

void BatchModel::Reset(const QStringList &sourceFiles) {
  SetSources(sourceFiles);
  ResetTotals();
}

// The clip text's count is the present entry count, so sources must be set first, as Reset does.
void BatchModel::ResetTotals() {
  totals_ = BatchTotals{};
  totals_.ClipText =
      QStringLiteral("Current Clip [1/") + QString::number(entries_.size()) + QStringLiteral("]: ");
  emit TotalsChanged();
}

void BatchModel::SetSources(const QStringList &sourceFiles) {
  entries_.clear();
  for (const QString &file : sourceFiles) {
    BatchEntry entry;
    entry.SourceFile = file;
    entries_.append(entry);
  }
  emit EntriesReset();
}

// A negative index, as in the encoder's closing record, matches no row.
int BatchModel::RowOfTask(int taskIndex) const {
  if (taskIndex < 0) return -1;
  for (int row = 0; row < entries_.size(); ++row)
    if (entries_[row].TaskIndex == taskIndex) return row;
  return -1;
}

// The message is replaced with the state, so queuing or running clears an earlier message.
bool BatchModel::ChangeEntry(int row, BatchEntryState state, const QString &message) {
  if (row < 0 || row >= entries_.size() || IsFinal(entries_[row].State)) return false;
  BatchEntry &entry = entries_[row];
  entry.State = state;
  entry.Message = message;
  return true;
}

bool BatchModel::SetState(int row, BatchEntryState state, const QString &message) {
  if (!ChangeEntry(row, state, message)) return false;
  emit EntryChanged(row);
  return true;
}

bool BatchModel::SetQueued(int row, int taskIndex, const QString &outputFile) {
  if (!ChangeEntry(row, BatchEntryState::Queued, {})) return false;
  entries_[row].TaskIndex = taskIndex;
  entries_[row].OutputFile = outputFile;
  emit EntryChanged(row);
  return true;
}

// Even a record without a length moves the entry to Running; the totals change only when there is
// a percentage.
void BatchModel::Progress(const TProgressInfo &info, int taskCount, const QString &outputFile) {
  const ProgressFigures figures = ComputeProgress(info, taskCount, outputFile);
  const int row = RowOfTask(info.TaskIndex);
  if (ChangeEntry(row, BatchEntryState::Running, {})) {
    if (figures.HasPercent) entries_[row].FilePercent = figures.FilePercent;
    emit EntryChanged(row);
  }
  // Without a length there is no percentage: the gauges keep what they show.
  if (!figures.HasPercent) return;
  totals_.FilePercent = figures.FilePercent;
  totals_.ClipText = figures.ClipText;
  totals_.TotalPercent = figures.TotalPercent;
  totals_.TrayHint =
      TrayHintText(figures.ClipText, ElapsedText(), RemainingText(), figures.TotalPercent);
  emit TotalsChanged();
}

// The file gauge fills even when no row matches the task.
void BatchModel::TaskDone(int taskIndex, const QString &warnings) {
  const int row = RowOfTask(taskIndex);
  if (ChangeEntry(row, BatchEntryState::Done, warnings)) {
    entries_[row].FilePercent = 100;
    emit EntryChanged(row);
  }
  totals_.FilePercent = 100;
  emit TotalsChanged();
}

void BatchModel::TaskDamaged(int taskIndex, const QString &damageText) {
  const int row = RowOfTask(taskIndex);
  if (ChangeEntry(row, BatchEntryState::Damaged, damageText)) {
    entries_[row].FilePercent = 100;
    emit EntryChanged(row);
  }
  totals_.FilePercent = 100;
  emit TotalsChanged();
}

// Failed and stopped tasks leave the gauges where they were.
void BatchModel::TaskFailed(int taskIndex, const QString &errorText) {
  const int row = RowOfTask(taskIndex);
  if (ChangeEntry(row, BatchEntryState::Failed, errorText)) emit EntryChanged(row);
}

void BatchModel::TaskStopped(int taskIndex) {
  const int row = RowOfTask(taskIndex);
  if (ChangeEntry(row, BatchEntryState::Skipped, QStringLiteral("Stopped"))) emit EntryChanged(row);
}

void BatchModel::Finish() {
  totals_.FilePercent = 100;
  totals_.TotalPercent = 100;
  totals_.Running = false;
  totals_.Paused = false;
  totals_.Finished = true;
  totals_.TrayHint = QStringLiteral("100 % Processed");
  emit TotalsChanged();
}

// Every non-final entry, queued or running, becomes Skipped; the totals signal is emitted only
// when running or paused actually changes.
void BatchModel::Stop() {
  for (int row = 0; row < entries_.size(); ++row)
    if (ChangeEntry(row, BatchEntryState::Skipped, QStringLiteral("Stopped")))
      emit EntryChanged(row);
  if (!totals_.Running && !totals_.Paused) return;
  totals_.Running = false;
  totals_.Paused = false;
  emit TotalsChanged();
}

void BatchModel::SetFilePercent(int percent) {
  totals_.FilePercent = percent;
  emit TotalsChanged();
}

void BatchModel::Start() {
  totals_.Running = true;
  totals_.Paused = false;
  totals_.Finished = false;
  emit TotalsChanged();
}

void BatchModel::SetPaused(bool paused) {
  totals_.Paused = paused;
  emit TotalsChanged();
}

// Remaining time is elapsed time scaled by what is left over what is done: at 25 percent after 60
// s, 75/25·60 = 180 s remain. At 0 percent it is unknown.
void BatchModel::Tick(int64_t stepUs) {
  totals_.ElapsedUs += stepUs;
  const int done = totals_.TotalPercent;
  const int left = 100 - done;
  // At the end the last estimate stays.
  if (left > 0) {
    if (done != 0)
      totals_.RemainingUs = RoundHalfEven(double(left) / done * totals_.ElapsedUs);
    else
      totals_.RemainingUs.reset();
  }
  emit TotalsChanged();
}

void BatchModel::RestartClock() {
  totals_.ElapsedUs = 0;
  totals_.RemainingUs.reset();
  emit TotalsChanged();
}

QString BatchModel::ElapsedText() const {
  return TimeText(totals_.ElapsedUs);
}

QString BatchModel::RemainingText() const {
  // Before any tick the remaining time reads as zero rather than unknown; a negative estimate
  // reads as unknown.
  if (totals_.ElapsedUs == 0) return TimeText(0);
  if (!totals_.RemainingUs || *totals_.RemainingUs < 0) return kUnknownTime;
  return TimeText(*totals_.RemainingUs);
}

} // namespace orv
