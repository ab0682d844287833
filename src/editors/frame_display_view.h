#pragma once

#include <QImage>
#include <QWidget>

#include "editors/timeline.h"

namespace orv {

// The editors' preview display: the editor frame scaled to fit with its aspect ratio kept,
// centred on black, nearest-neighbour. Mouse positions are handed on in frame pixels.
class FrameDisplayView : public QWidget {
  Q_OBJECT
public:
  explicit FrameDisplayView(QWidget *parent = nullptr);

  void SetFrame(const QImage &frame);
  const QImage &Frame() const { return frame_; }
  DisplayMapping Mapping() const { return {frame_.size(), size()}; }
  QPointF ToFrame(QPointF displayPoint) const { return Mapping().ToFrame(displayPoint); }

signals:
  void Pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF framePoint);
  void Moved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF framePoint);
  void Released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF framePoint);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QImage frame_;
};

} // namespace orv
