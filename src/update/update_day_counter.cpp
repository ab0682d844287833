/*
 * Counts the distinct days on which RunUpdateDayCounter runs, keeping the count in the "Date" and
 * "Date_count" keys, and marks a check as due when the count reaches the interval for the
 * "Autoupdata" index.
 */
#include "update/update_day_counter.h"

namespace orv {

int UpdateIntervalDays(int autoupdataIndex) {
  switch (autoupdataIndex) {
  case 0:
    return 1;
  case 1:
    return 7;
  default:
    return 30;
  }
}

QString UpdateDayText(const QDate &day) {
  return day.toString(QStringLiteral("yyyy-MM-dd"));
}

UpdateDayOutcome RunUpdateDayCounter(const SetupIni &ini, const QDate &today) {
  UpdateDayOutcome outcome;
  const int interval = UpdateIntervalDays(ini.Autoupdata());
  outcome.count = ini.DateCount();
  const QString todayText = UpdateDayText(today);
  // A second run on the same day leaves the count alone; with interval 7 and a count of 6, a new
  // day makes 7, so the count resets and the check is due.
  if (todayText != ini.Date()) {
    ++outcome.count;
    ini.WriteInt("Date_count", outcome.count);
    ini.WriteString("Date", todayText);
  }
  if (outcome.count >= interval) {
    outcome.count = 0;
    ini.WriteInt("Date_count", 0);
    outcome.due = true;
    outcome.checkNow = ini.Updata();
  }
  return outcome;
}

void ResetUpdateDayCounter(const SetupIni &ini, const QDate &today) {
  ini.WriteInt("Date_count", 0);
  ini.WriteString("Date", UpdateDayText(today));
}

} // namespace orv
