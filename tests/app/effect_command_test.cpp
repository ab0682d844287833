/*
 * Drives the effect command through the full set of windows. The effect button stays disabled
 * until an added clip is selected. The effect window keeps its settings only on OK.
 * RunCommandChecks then asks a question only when neither an effect nor a layer is set. Each test
 * gets its own Documents folder holding a small silent clip.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/add_wait.h"
#include "app/app_windows.h"
#include "app/main_window.h"
#include "batch/batch_events.h"
#include "effects/effect_window.h"
#include "effects/old_film.h"
#include "support/clip_maker.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

// The effect button opens the effect window on the selected source; what is kept there
// reaches the run command's check.
class EffectCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    // The program's user folders are expected under this path, so each run works inside its own
    // temporary folder.
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    test::ClipOptions opts;
    opts.width = 160;
    opts.height = 120;
    opts.audio = false;
    ASSERT_TRUE(test::MakeClip(documents.filePath("clip.avi"), opts));
  }
  void TearDown() override { qunsetenv("ORVANEL_DOCUMENTS_DIR"); }

  // Runs command with the effect window's answer, found as the active modal window.
  static bool WhileOpen(const std::function<void()> &command,
                        const std::function<void(EffectWindow &)> &inside) {
    bool opened = false;
    // Queued before the command, it fires inside the modal window's own event loop once exec
    // starts; if no modal window opens, it fires in processEvents below, finds nothing and leaves
    // opened false.
    QTimer::singleShot(0, [&] {
      if (auto *w = qobject_cast<EffectWindow *>(QApplication::activeModalWidget())) {
        opened = true;
        inside(*w);
      }
    });
    command();
    QApplication::processEvents();
    return opened;
  }

  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
};

TEST_F(EffectCommandTest, TheEffectButtonOpensTheWindowAndTheRunCheckCountsEffects) {
  AppWindows windows(state, dialogs, desktop, power);
  ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
  ASSERT_NE(qobject_cast<EffectWindow *>(windows.effectWindow), nullptr);
  EXPECT_TRUE(dialogs.Calls().isEmpty()) << "the old-film clip lies beside the program";
  EXPECT_NE(windows.batch->Effects().Clip, nullptr);
  EXPECT_FALSE(windows.mainWindow->effectButton->isEnabled());

  windows.mainWindow->AddSourceFiles({documents.filePath("clip.avi")}, AddMode::Files);
  // Adding runs on a worker, so the list and selection are checked only after the add has ended.
  ASSERT_TRUE(test::AddEnded(*windows.mainWindow));
  ASSERT_EQ(state.SourceList.size(), 1);
  ASSERT_EQ(state.CurrentSource, 0);
  EXPECT_TRUE(windows.mainWindow->effectButton->isEnabled());

  // Cancel leaves nothing set; OK keeps the mirror.
  EXPECT_TRUE(WhileOpen([&] { emit windows.mainWindow->effectButton->Clicked(); },
                        [](EffectWindow &w) {
                          w.onMirrorClicked();
                          w.onCancelClicked();
                        }));
  // Cancel leaves the settings equal to a default-built set, although the mirror was clicked.
  EXPECT_EQ(state.Effects, EffectSettings{});
  EXPECT_TRUE(WhileOpen([&] { emit windows.mainWindow->effectButton->Clicked(); },
                        [](EffectWindow &w) {
                          w.onMirrorClicked();
                          w.onOkClicked();
                        }));
  EXPECT_EQ(state.Effects.MirrorHorizontal, 1);

  // With an effect set and no layer, the run command asks nothing.
  dialogs.Clear();
  const bool go = RunCommandChecks(state, [&](const QString &q) {
    // The question goes through the recording dialogs, so the test can see whether anything was
    // asked, and what.
    return dialogs.Tips(nullptr, q, DialogButtons::OkCancel) == DialogButton::Ok;
  });
  EXPECT_TRUE(go);
  EXPECT_TRUE(dialogs.Calls().isEmpty());
  state.Effects = EffectSettings{};
  RunCommandChecks(state, [&](const QString &q) {
    return dialogs.Tips(nullptr, q, DialogButtons::OkCancel) == DialogButton::Ok;
  });
  // With effects back to default and no layer, exactly one question is asked, the no-changes one.
  EXPECT_EQ(dialogs.Texts(), QStringList{kNoChangesQuestion});

  // Without a selected source the command opens nothing.
  state.CurrentSource = -1;
  // Called directly, so the check inside the command itself is tested rather than the button's
  // enabled state.
  EXPECT_FALSE(WhileOpen([&] { windows.mainWindow->onEffectClicked(); }, [](EffectWindow &) {}));
}

} // namespace
} // namespace orv
