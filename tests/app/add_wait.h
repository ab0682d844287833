#pragma once

#include <QTest>

#include "app/main_window.h"

namespace orv::test {

// Adding runs on the probing worker: lets the window thread take its results until the add in
// progress has ended (records listed, boxes shown, the last record selected).
inline bool AddEnded(const MainWindow &form) {
  return QTest::qWaitFor([&] { return !form.Adding(); }, 60000);
}

} // namespace orv::test
