/*
 * Checks BatchModel by driving it with the calls that queuing and the encoder make, from Reset
 * through SetState, SetQueued, Progress and Tick to the task ends, Finish or Stop, and by reading
 * back entries, totals and signals. StatePaths rebuilds each row's history from the model's own
 * EntriesReset and EntryChanged signals, so the paths are what a view listening to the model would
 * see. The cases cover a whole three-file batch, end states that never change again, records
 * without a length, the remaining-time estimate, the tray hint, start, pause and stop, and the
 * queuing gauge.
 */
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

#include "batch/batch_model.h"

namespace orv {
namespace {

using State = BatchEntryState;

// Every state each entry passes through, in order, from the model's own signal.
class StatePaths {
public:
  // Must be built before the model's first Reset. Rows in paths are only created on EntriesReset,
  // so an EntryChanged that came before it would index an empty list.
  explicit StatePaths(BatchModel &model) : model_(model) {
    QObject::connect(&model, &BatchModel::EntriesReset, [this] {
      paths.clear();
      // Each path starts with the state a row has at reset, which is why the paths checked below
      // open with Queued.
      for (const BatchEntry &entry : model_.Entries()) paths << QStringList{StateName(entry.State)};
    });
    QObject::connect(&model, &BatchModel::EntryChanged, [this](int row) {
      const QString state = StateName(model_.Entry(row).State);
      // Only a change of state is recorded. The two Progress calls for a.avi both leave it
      // Running, so they add a single Running.
      if (paths[row].last() != state) paths[row] << state;
    });
  }
  QList<QStringList> paths;

private:
  BatchModel &model_;
};

// Three sources as the queuing and the encoder's events drive them: a.avi converts, b.avi has
// no audio and fails while converting, c.avi is refused when its task is set up (so b.avi's
// task is the second and last one).
TEST(BatchModel, ThreeSourcesFromQueuingToTheEnd) {
  BatchModel model;
  StatePaths states(model);
  model.Reset({"/v/a.avi", "/v/b.avi", "/v/c.avi"});
  EXPECT_EQ(model.Totals().ClipText, "Current Clip [1/3]: ");

  model.SetState(0, State::Probing);
  model.SetQueued(0, 0, "/o/a.avi");
  model.SetState(1, State::Probing);
  model.SetQueued(1, 1, "/o/b.avi");
  model.SetState(2, State::Probing);
  // Row 2 never gets SetQueued, so it holds no task index and the encoder's tasks are 0 and 1
  // only.
  model.SetState(2, State::Failed, "Cannot do Run, error: x");
  model.Start();

  model.Progress({0, 0, 1000}, 2, "/o/a.avi");
  // Task 0 at 500 of 1000 gives its row 50 percent; the 2 matches the two tasks queued.
  model.Progress({0, 500, 1000}, 2, "/o/a.avi");
  EXPECT_EQ(model.Entry(0).FilePercent, 50);
  model.TaskDone(0);
  // Task 1 maps to row 1 at 10 percent, and the failure that follows leaves that figure in place.
  model.Progress({1, 100, 1000}, 2, "/o/b.avi");
  model.TaskFailed(1, "Disk full");
  model.Finish();

  EXPECT_EQ(states.paths[0], (QStringList{"Queued", "Probing", "Queued", "Running", "Done"}));
  EXPECT_EQ(states.paths[1], (QStringList{"Queued", "Probing", "Queued", "Running", "Failed"}));
  EXPECT_EQ(states.paths[2], (QStringList{"Queued", "Probing", "Failed"}));
  EXPECT_EQ(model.Entry(1).Message, "Disk full");
  EXPECT_EQ(model.Entry(2).Message, "Cannot do Run, error: x");
  // TaskDone lifts the file to 100 percent although its last record said 50.
  EXPECT_EQ(model.Entry(0).FilePercent, 100);
  EXPECT_EQ(model.Entry(1).FilePercent, 10) << "as far as it got";
  EXPECT_EQ(model.RowOfTask(1), 1);
  EXPECT_EQ(model.RowOfTask(2), -1) << "the refused source has no task";
  EXPECT_EQ(model.Entry(1).OutputFile, "/o/b.avi");

  const BatchTotals &totals = model.Totals();
  EXPECT_EQ(totals.FilePercent, 100);
  EXPECT_EQ(totals.TotalPercent, 100);
  EXPECT_FALSE(totals.Running);
  EXPECT_TRUE(totals.Finished);
  EXPECT_EQ(totals.TrayHint, "100 % Processed");
  // Icon 10 at 100 percent, like 7 at 75 percent in the tray-hint test below: a tenth of the
  // total, rounded down.
  EXPECT_EQ(model.TrayIconIndex(), 10);

  // A new Reset drops the earlier rows, the Finished flag and the totals.
  model.Reset({"/v/d.avi"});
  EXPECT_EQ(model.Count(), 1);
  EXPECT_EQ(model.Entry(0).State, State::Queued) << "a new batch starts afresh";
  EXPECT_FALSE(model.Totals().Finished);
  EXPECT_EQ(model.Totals().TotalPercent, 0);
}

// Crosses every way an entry can end with every later call, 6 × 9 = 54 cases, each on a fresh
// model. No later call may change the entry's state, message, percent or output file, or emit
// EntryChanged.
TEST(BatchModel, NoStateLeavesDoneDamagedFailedOrSkipped) {
  const struct {
    const char *what;
    std::function<void(BatchModel &)> end;
    State final;
  } ends[] = {
      {"done", [](BatchModel &m) { m.TaskDone(0); }, State::Done},
      {"damaged", [](BatchModel &m) { m.TaskDamaged(0, "lost"); }, State::Damaged},
      {"failed while converting", [](BatchModel &m) { m.TaskFailed(0, "x"); }, State::Failed},
      {"refused", [](BatchModel &m) { m.SetState(0, State::Failed, "x"); }, State::Failed},
      {"stopped", [](BatchModel &m) { m.TaskStopped(0); }, State::Skipped},
      {"batch stopped", [](BatchModel &m) { m.Stop(); }, State::Skipped},
  };
  const struct {
    const char *what;
    std::function<void(BatchModel &)> change;
  } laters[] = {
      {"progress",
       [](BatchModel &m) {
         m.Progress({0, 500, 1000}, 1, "/o/a.avi");
       }},
      {"done", [](BatchModel &m) { m.TaskDone(0); }},
      {"damaged", [](BatchModel &m) { m.TaskDamaged(0, "late"); }},
      {"failed", [](BatchModel &m) { m.TaskFailed(0, "late"); }},
      {"stopped", [](BatchModel &m) { m.TaskStopped(0); }},
      {"batch stopped", [](BatchModel &m) { m.Stop(); }},
      {"queued again", [](BatchModel &m) { m.SetQueued(0, 0, "/o/other.avi"); }},
      {"running", [](BatchModel &m) { m.SetState(0, State::Running); }},
      {"probing", [](BatchModel &m) { m.SetState(0, State::Probing); }},
  };
  for (const auto &end : ends) {
    for (const auto &later : laters) {
      SCOPED_TRACE(std::string(end.what) + ", then " + later.what);
      BatchModel model;
      model.Reset({"/v/a.avi"});
      model.SetQueued(0, 0, "/o/a.avi");
      model.Progress({0, 300, 1000}, 1, "/o/a.avi");
      end.end(model);
      // The copy is taken after the end call, so for Done it is the 100 percent that must survive,
      // not the earlier 30.
      const BatchEntry before = model.Entry(0);
      ASSERT_EQ(before.State, end.final);
      // The spy is attached after the end call, so only the later call's signals are counted.
      QSignalSpy changed(&model, &BatchModel::EntryChanged);
      later.change(model);
      EXPECT_EQ(model.Entry(0).State, before.State);
      EXPECT_EQ(model.Entry(0).Message, before.Message);
      EXPECT_EQ(model.Entry(0).FilePercent, before.FilePercent);
      EXPECT_EQ(model.Entry(0).OutputFile, before.OutputFile);
      EXPECT_EQ(changed.count(), 0);
    }
  }
  BatchModel model;
  model.Reset({"/v/a.avi"});
  EXPECT_FALSE(model.SetState(1, State::Running)) << "no such row";
  EXPECT_FALSE(model.SetState(-1, State::Running));
}

TEST(BatchModel, ARecordWithoutALengthMarksItsFileRunningButLeavesTheTotals) {
  BatchModel model;
  model.Reset({"/v/a.avi"});
  model.SetQueued(0, 0, "/o/a.avi");
  QSignalSpy totalsChanged(&model, &BatchModel::TotalsChanged);
  // First a length of -1, then a negative position. Either record moves the row to Running but
  // leaves the totals alone: no TotalsChanged and no tray hint.
  model.Progress({0, 10, -1}, 1, "/o/a.avi");
  model.Progress({0, -50, 1000}, 1, "/o/a.avi");
  EXPECT_EQ(model.Entry(0).State, State::Running);
  EXPECT_EQ(totalsChanged.count(), 0);
  EXPECT_EQ(model.Totals().ClipText, "Current Clip [1/1]: ");
  EXPECT_TRUE(model.Totals().TrayHint.isEmpty());
}

TEST(BatchModel, RemainingTimeFollowsTheTotalAndTheElapsedTime) {
  struct Case {
    const char *what;
    int total; // percent reached before the ticks
    int ticks;
    QString elapsed, remaining;
  };
  // With one task, position c.total of length 100 makes the total c.total percent. Each Tick adds
  // one second, and the remaining time is elapsed × (100 − total) / total. For example, 25 % in 3
  // s gives 3 × 75 / 25 = 9 s, and 1 % in 3600 s gives 99 hours, not wrapped at a day; at 0 % the
  // time is unknown.
  const Case cases[] = {
      {"nothing yet: unknown", 0, 1, "00:00:01", "??:??:??"},
      {"half in ten seconds", 50, 10, "00:00:10", "00:00:10"},
      {"a quarter in three", 25, 3, "00:00:03", "00:00:09"},
      {"a third in one: rounded", 33, 1, "00:00:01", "00:00:02"}, // 67/33 s = 2.03 s
      {"before the first tick", 50, 0, "00:00:00", "00:00:00"},
      {"long batches pass a day", 1, 3600, "01:00:00", "99:00:00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BatchModel model;
    model.Reset({"/v/a.avi"});
    model.Progress({0, c.total, 100}, 1, "/o/a.avi");
    for (int i = 0; i < c.ticks; ++i) model.Tick();
    EXPECT_EQ(model.ElapsedText(), c.elapsed);
    EXPECT_EQ(model.RemainingText(), c.remaining);
    EXPECT_EQ(model.Totals().ElapsedUs, int64_t(c.ticks) * BatchModel::kTickUs);
  }

  BatchModel model;
  model.Reset({"/v/a.avi"});
  model.Progress({0, 25, 100}, 1, "/o/a.avi");
  for (int i = 0; i < 3; ++i) model.Tick();
  ASSERT_EQ(model.Totals().RemainingUs, 9000000);
  model.Progress({0, 100, 100}, 1, "/o/a.avi");
  model.Tick();
  EXPECT_EQ(model.RemainingText(), "00:00:09") << "at 100 % the last estimate stays";
  // RestartClock zeroes the elapsed time and empties RemainingUs, which then reads 00:00:00 rather
  // than the unknown mark.
  model.RestartClock();
  EXPECT_EQ(model.ElapsedText(), "00:00:00");
  EXPECT_EQ(model.RemainingText(), "00:00:00");
  EXPECT_FALSE(model.Totals().RemainingUs.has_value());
}

TEST(BatchModel, TheTrayHintIsTheFiguresAtTheLastRecord) {
  BatchModel model;
  model.Reset({"/v/a.avi", "/v/b.avi"});
  model.Progress({0, 50, 100}, 2, "/o/a.avi");
  for (int i = 0; i < 5; ++i) model.Tick();
  model.Progress({1, 50, 100}, 2, "/o/b.avi");
  // The 15 s comes from the fifth Tick, when the total was (0 + 0.5) / 2 = 25 %, giving 5 × 75 /
  // 25. The record for b.avi then raises the total to (1 + 0.5) / 2 = 75 % without a new estimate.
  // The parts of the hint are joined by carriage returns.
  EXPECT_EQ(model.Totals().TrayHint,
            "Current Clip [2/2]: /o/b.avi\rElapsed time:00:00:05\rRemaining time:00:00:15\r"
            "75 % Processed");
  EXPECT_EQ(model.TrayIconIndex(), 7);
  model.Tick();
  EXPECT_TRUE(model.Totals().TrayHint.contains("Elapsed time:00:00:05"))
      << "the hint is a picture of the last record, not a clock";
}

TEST(BatchModel, StartPauseAndStop) {
  BatchModel model;
  model.Reset({"/v/a.avi", "/v/b.avi"});
  model.SetQueued(0, 0, "/o/a.avi");
  model.SetQueued(1, 1, "/o/b.avi");
  EXPECT_FALSE(model.Totals().Running);
  model.Start();
  EXPECT_TRUE(model.Totals().Running);
  model.SetPaused(true);
  EXPECT_TRUE(model.Totals().Running) << "a paused batch still runs";
  EXPECT_TRUE(model.Totals().Paused);
  model.SetPaused(false);
  model.Progress({0, 10, 100}, 2, "/o/a.avi");
  model.TaskDone(0);
  model.Progress({1, 10, 100}, 2, "/o/b.avi");
  model.Stop();
  // Stop ends both Running and Paused without marking the batch Finished. The done row stays Done
  // and the running one becomes Skipped.
  EXPECT_FALSE(model.Totals().Running);
  EXPECT_FALSE(model.Totals().Paused);
  EXPECT_FALSE(model.Totals().Finished);
  EXPECT_EQ(model.Entry(0).State, State::Done);
  EXPECT_EQ(model.Entry(1).State, State::Skipped);
}

TEST(BatchModel, QueuingProgressShowsOnTheFileGauge) {
  BatchModel model;
  model.Reset({"/v/a.avi", "/v/b.avi", "/v/c.avi"});
  QList<int> shown;
  QObject::connect(&model, &BatchModel::TotalsChanged,
                   [&] { shown << model.Totals().FilePercent; });
  // Each SetFilePercent emits TotalsChanged with its value, including the fall back to 0, and none
  // of them moves TotalPercent.
  for (int percent : {0, 33, 66, 0}) model.SetFilePercent(percent);
  EXPECT_EQ(shown, (QList<int>{0, 33, 66, 0}));
  EXPECT_EQ(model.Totals().TotalPercent, 0);
}

} // namespace
} // namespace orv
