#pragma once

#include <QGuiApplication>
#include <cstdlib>

// What every harness needs before its first input: an application object (image plugins,
// fonts), on the offscreen platform, made once for the whole run.
inline void StartApplication(int *argc, char ***argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*=false");
  static QGuiApplication app(*argc, *argv);
}
