#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace orv {

// Where a window of the given frame size goes: centred on the window it belongs to, then
// moved inside the screen's usable area (its top-left corner wins when it is larger).
QPoint CenteredPlace(QSize frame, QRect owner, QRect area);

// Moves a top-level window to its centred place over its parent's window, or over the
// screen when it has no shown parent. Call before showing it.
void CenterOnParent(QWidget *window);

} // namespace orv
