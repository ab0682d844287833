/*
 * Checks that the ShowShapes value in Setup.ini decides whether the shape button and both
 * add-shape menu actions are shown, and that each of the three opens the shape editor modally.
 * Every case points ORVANEL_DOCUMENTS_DIR at a fresh temporary folder before any window is built.
 * It unsets the variable only after the inner scope has destroyed the windows.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/app_windows.h"
#include "app/main_window.h"
#include "core/folders.h"
#include "core/setup_ini.h"
#include "editors/shape_editor.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {
namespace {

// The shape commands are offered only when Setup.ini asks for them with "ShowShapes=1".
TEST(ShapeCommandsTest, ShowShapesInSetupIniOffersTheShapeEditor) {
  struct Case {
    const char *stored; // nullptr: absent
    bool shown;
  } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
  for (const Case &c : cases) {
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    // Written before AppWindows is constructed, so the windows read the stored value; a null
    // stored leaves Setup.ini without the key.
    if (c.stored) SetupIni(ResolveFolders()).WriteString("ShowShapes", c.stored);
    AppState state;
    RecordingDialogs dialogs;
    Desktop desktop;
    FakePower power;
    {
      AppWindows windows(state, dialogs, desktop, power);
      MainWindow *form = windows.mainWindow;
      ASSERT_TRUE(form->LibrariesLoaded());
      EXPECT_NE(qobject_cast<ShapeEditor *>(windows.shapeEditor), nullptr);
      const char *what = c.stored ? c.stored : "absent";
      // isVisibleTo(form) tells whether the button would show once form is shown, so the check
      // works though the window is never shown.
      EXPECT_EQ(form->shapeButton->isVisibleTo(form), c.shown) << what;
      EXPECT_EQ(form->addShapeAction->isVisible(), c.shown) << what;
      EXPECT_EQ(form->listAddShapeAction->isVisible(), c.shown) << what;
      // Shown, the shape button has a place of its own in the command row.
      const QRect shape = form->shapeButton->geometry();
      // A shown shape button must overlap none of these three; a hidden one passes whatever its
      // geometry.
      for (PictureButton *b : {form->effectButton, form->optionsButton, form->outputFolderButton})
        EXPECT_EQ(c.shown && shape.intersects(b->geometry()), false) << what;
      EXPECT_FALSE(form->effectButton->geometry().intersects(form->optionsButton->geometry()));
    }
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }
}

// With the commands offered, the button and both menu entries open the shape editor.
TEST(ShapeCommandsTest, ShapeCommandsOpenTheShapeEditor) {
  QTemporaryDir documents;
  ASSERT_TRUE(documents.isValid());
  qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
  SetupIni(ResolveFolders()).WriteString("ShowShapes", "1");
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  {
    MainWindow form(state, MainWindowServices{dialogs, desktop, power, [] { return QString(); }});
    QDialog shapes;
    shapes.setWindowTitle("shapes");
    form.SetShapeEditor(&shapes);
    state.SourceList.append(new SourceRecord{});
    state.CurrentSource = 0;
    int opened = 0;
    const std::function<void()> commands[] = {[&] { emit form.shapeButton->Clicked(); },
                                              [&] { form.addShapeAction->trigger(); },
                                              [&] { form.listAddShapeAction->trigger(); }};
    // Enabled here because trigger() does nothing on a disabled QAction.
    for (QAction *a : {form.addShapeAction, form.listAddShapeAction}) a->setEnabled(true);
    for (const auto &command : commands) {
      // The zero-delay timer is set before the command because the command enters the dialog's
      // blocking exec(). The timer fires inside that modal loop, counts the open only if the
      // titled dialog is the active modal widget, and hides it so exec() returns.
      QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget() == &shapes) {
          ++opened;
          shapes.hide(); // ends exec()
        }
      });
      command();
      // If no modal loop ran, the timer fires here and counts nothing, so it cannot linger into
      // the next command.
      QApplication::processEvents();
    }
    EXPECT_EQ(opened, 3);
  }
  qunsetenv("ORVANEL_DOCUMENTS_DIR");
}

} // namespace
} // namespace orv
