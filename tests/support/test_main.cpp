#include <QApplication>
#include <gtest/gtest.h>

// Leak checks skip what the system libraries keep for the life of a process; the same list
// is handed to the programs the tests start.
extern "C" const char *__lsan_default_options() {
  return "suppressions=" ORVANEL_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}

// Tests drive real widgets and fonts, so every test binary owns one QApplication on the
// offscreen platform, with a silent audio driver.
int main(int argc, char **argv) {
  const auto setDefault = [](const char *name, const QByteArray &value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
  };
  setDefault("QT_QPA_PLATFORM", "offscreen");
  setDefault("SDL_AUDIODRIVER", "dummy");
  setDefault("ORVANEL_BIN_DIR", ORVANEL_BIN_DIR);
  setDefault("LSAN_OPTIONS", "suppressions=" ORVANEL_SOURCE_DIR "/tests/support/lsan.supp");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
