#pragma once

#include <QDate>

#include "core/setup_ini.h"

namespace orv {

// The days between automatic checks for an "Autoupdata" index: 0 every day, 1 every week,
// anything else every month.
int UpdateIntervalDays(int autoupdataIndex);

struct UpdateDayOutcome {
  int count = 0;         // "Date_count" afterwards
  bool due = false;      // the interval was reached and the count went back to 0
  bool checkNow = false; // due, and automatic checks are on
};

// Counts distinct days of use in "Date"/"Date_count" and says whether an automatic check is
// due today. Writes the keys it changes; run once per process.
UpdateDayOutcome RunUpdateDayCounter(const SetupIni &ini, const QDate &today);

// After a completed download the count starts again from today.
void ResetUpdateDayCounter(const SetupIni &ini, const QDate &today);

QString UpdateDayText(const QDate &day); // "YYYY-MM-DD"

} // namespace orv
