/*
 * Tests how RunUpdateDayCounter counts days of use in a SetupIni's Date and Date_count entries and
 * when it reports a check as due. Also tests that ResetUpdateDayCounter stores zero and the given
 * day.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "update/update_day_counter.h"

namespace orv {
namespace {

class UpdateDayCounterTest : public ::testing::Test {
protected:
  QTemporaryDir dir_;
  SetupIni ini_{Folders{dir_.path() + "/program/", dir_.path() + "/"}};
  const QDate day1_{2026, 12, 17};
};

TEST_F(UpdateDayCounterTest, FirstRunWithWeeklyDefaultCountsOne) {
  const UpdateDayOutcome outcome = RunUpdateDayCounter(ini_, day1_);
  EXPECT_EQ(outcome.count, 1);
  EXPECT_FALSE(outcome.due);
  EXPECT_EQ(ini_.Date(), "2026-12-17");
  EXPECT_EQ(ini_.DateCount(), 1);
}

TEST_F(UpdateDayCounterTest, SameDayLeavesCountUnchanged) {
  RunUpdateDayCounter(ini_, day1_);
  const UpdateDayOutcome second = RunUpdateDayCounter(ini_, day1_);
  EXPECT_EQ(second.count, 1);
  EXPECT_FALSE(second.due);
  EXPECT_EQ(ini_.DateCount(), 1);
}

// Distinct days of use, not calendar distance, make the interval; the check follows "Updata".
TEST_F(UpdateDayCounterTest, DueOnTheIntervalsDayOfUse) {
  const struct {
    int autoupdata;
    bool updata;
    int dueOnUse; // 1-based day of use on which the check falls due
  } cases[] = {{0, true, 1}, {0, false, 1}, {1, true, 7}, {2, true, 30}, {5, true, 30}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "Autoupdata " << c.autoupdata << " Updata " << c.updata);
    ASSERT_TRUE(ini_.WriteInt("Autoupdata", c.autoupdata));
    ASSERT_TRUE(ini_.WriteBool("Updata", c.updata));
    ASSERT_TRUE(ini_.WriteInt("Date_count", 0));
    ASSERT_TRUE(ini_.WriteString("Date", "2010-02-02"));
    for (int use = 1; use <= c.dueOnUse + 1; ++use) {
      // Days of use three days apart: gaps do not count.
      const UpdateDayOutcome outcome = RunUpdateDayCounter(ini_, day1_.addDays(use * 3));
      // With a daily interval the second use is due again. Otherwise the count wraps: for
      // Autoupdata 1, uses 1 to 6 leave 1 to 6, use 7 is due and leaves 0, and use 8 leaves 8 % 7
      // = 1.
      const bool due = use == c.dueOnUse || (c.dueOnUse == 1 && use == 2);
      EXPECT_EQ(outcome.due, due) << "use " << use;
      // With Updata off the count still resets when due, but no check starts.
      EXPECT_EQ(outcome.checkNow, due && c.updata) << "use " << use;
      EXPECT_EQ(ini_.DateCount(), due ? 0 : use % c.dueOnUse) << "use " << use;
    }
  }
}

TEST_F(UpdateDayCounterTest, EveryDayResetsOncePerDay) {
  ASSERT_TRUE(ini_.WriteInt("Autoupdata", 0));
  EXPECT_TRUE(RunUpdateDayCounter(ini_, day1_).checkNow);
  // Only a new day counts as a use.
  EXPECT_FALSE(RunUpdateDayCounter(ini_, day1_).due) << "second start the same day";
  EXPECT_TRUE(RunUpdateDayCounter(ini_, day1_.addDays(1)).checkNow);
}

TEST_F(UpdateDayCounterTest, ResetWritesZeroAndToday) {
  ASSERT_TRUE(ini_.WriteInt("Date_count", 5));
  ResetUpdateDayCounter(ini_, day1_);
  EXPECT_EQ(ini_.DateCount(), 0);
  EXPECT_EQ(ini_.Date(), "2026-12-17");
}

} // namespace
} // namespace orv
