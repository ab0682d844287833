/*
 * Centres a window over its owner's frame and then clamps it to the screen's available area;
 * CenterOnParent finds the owner, the screen and the frame size, and CenteredPlace does the
 * arithmetic.
 */
#include "ui/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orv {

QPoint CenteredPlace(QSize frame, QRect owner, QRect area) {
  const QPoint centre = owner.center();
  // (w - 1) / 2 puts the middle pixel of an odd width on the centre: centre x 500 and width 201
  // give x 400, spanning 400..600.
  int x = centre.x() - (frame.width() - 1) / 2;
  int y = centre.y() - (frame.height() - 1) / 2;
  // The bottom-right clamp is applied before the top-left one, so a frame larger than the area
  // lands at the area's left and top.
  x = std::max(std::min(x, area.right() + 1 - frame.width()), area.left());
  y = std::max(std::min(y, area.bottom() + 1 - frame.height()), area.top());
  return {x, y};
}

void CenterOnParent(QWidget *window) {
  const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  const bool ownerShown = owner != nullptr && owner->isVisible() && !owner->isMinimized();
  const QScreen *screen = ownerShown ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // A window never shown has no frame yet; the owner's title bar and borders stand in for it.
  QSize frame = window->frameGeometry().size();
  if (frame == window->size() && ownerShown) frame += owner->frameGeometry().size() - owner->size();
  window->move(CenteredPlace(frame, ownerShown ? owner->frameGeometry() : area, area));
}

} // namespace orv
