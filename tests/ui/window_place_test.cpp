/*
 * Tests CenteredPlace and CenterOnParent. CenteredPlace centres a frame size on an owner rectangle
 * and then clamps the result into an available area. CenterOnParent moves a dialog over its parent
 * while the parent is shown, and to the middle of the screen when the parent is hidden.
 */
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "ui/window_place.h"

namespace orv {
namespace {

TEST(WindowPlaceTest, CentredOnTheOwnerThenKeptInsideTheArea) {
  const QRect area(0, 0, 1280, 1000);
  struct Case {
    const char *what;
    QSize frame;
    QRect owner;
    QRect area;
    QPoint expected;
  } cases[] = {
      {"centred", {200, 100}, {100, 100, 400, 300}, area, {200, 200}},
      {"odd sizes", {201, 101}, {100, 100, 401, 301}, area, {200, 200}},
      {"owner at the bottom right", {460, 540}, {900, 700, 837, 545}, area, {820, 460}},
      {"owner off the top left", {300, 200}, {-500, -400, 400, 300}, area, {0, 0}},
      {"larger than the area", {1400, 1100}, {0, 0, 1280, 1000}, area, {0, 0}},
      {"second screen", {100, 100}, {-900, 0, 200, 200}, {1280, 0, 1280, 1000}, {1280, 50}},
  };
  // For example, a 200x100 frame on an owner at 100,100 sized 400x300 (centre 300,250) lands at
  // 200,200. With the owner at the bottom right, centring gives about 1088,702, which is clamped
  // to 1280 - 460 = 820 and 1000 - 540 = 460. On the second screen, x is pushed up to the area's
  // left edge, 1280.
  for (const Case &c : cases)
    EXPECT_EQ(CenteredPlace(c.frame, c.owner, c.area), c.expected) << c.what;
}

TEST(WindowPlaceTest, ADialogMovesOverItsShownParent) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(screen.x() + 40, screen.y() + 30, 300, 200);
  owner.show();
  QDialog dialog(&owner);
  dialog.resize(120, 80);
  CenterOnParent(&dialog);
  // The dialog's frame is not known before it shows; the owner's stands in, hence the slack.
  const QSize margins = owner.frameGeometry().size() - owner.size();
  // The dialog's outer frame is estimated from its position and size plus the owner's frame
  // margins.
  const QRect frame(dialog.pos(), dialog.size() + margins);
  EXPECT_LE(std::abs(frame.center().x() - owner.frameGeometry().center().x()), 1 + margins.width());
  EXPECT_LE(std::abs(frame.center().y() - owner.frameGeometry().center().y()),
            1 + margins.height());

  // With its parent hidden it goes to the middle of the screen.
  owner.hide();
  CenterOnParent(&dialog);
  EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - screen.center().y()), 1);
}

} // namespace
} // namespace orv
