#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/zem_fade.h"

namespace orv {

// The image button every window is built from: a windowless widget that paints itself from a
// strip of four equal frames (normal, hover, pressed, disabled) and cross-fades from normal to
// hover while the mouse is over it. Also used for slider knobs and two-picture toggles.
// Main thread only.
class PictureButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage Picture READ Picture WRITE SetPicture)
  Q_PROPERTY(bool Ani READ Ani WRITE SetAni)
  Q_PROPERTY(QString MYText READ MYText WRITE SetMYText)
  Q_PROPERTY(QColor MYTextColor READ MYTextColor WRITE SetMYTextColor)

public:
  enum Frame { NormalFrame = 0, HoverFrame = 1, PressedFrame = 2, DisabledFrame = 3 };
  static constexpr int FadeIntervalMs = 10;
  static constexpr int CaptionPixelSize = 18;

  explicit PictureButton(QWidget *parent = nullptr);
  ~PictureButton() override;

  const QImage &Picture() const { return picture_; }
  // A picture of positive size resizes the button to one frame and turns Ani on.
  void SetPicture(const QImage &strip);
  bool Ani() const { return ani_; }
  void SetAni(bool on) { ani_ = on; }
  const QString &MYText() const { return text_; }
  void SetMYText(const QString &text);
  const QColor &MYTextColor() const { return textColor_; }
  void SetMYTextColor(const QColor &color);
  // Where the caption is drawn: left of centre, clear of the picture's icon on the right.
  QRect CaptionRect() const;

  // Frame k of the strip: x from k * (W div 4) to (k + 1) * (W div 4), full height.
  QRect FrameRect(int k) const;
  QImage FrameImage(int k) const;

  // What the button shows now: a frame index, or -1 while a blend of frames 0 and 1 is shown.
  int ShownFrame() const { return shownFrame_; }
  const QImage &ShownBlend() const { return blend_; }
  const ZemFade &Fade() const { return fade_; }
  bool FadeTimerActive() const { return timer_.isActive(); }

  QSize sizeHint() const override;

public slots:
  // One step of the hover fade; driven by the 10 ms timer.
  void FadeTick();

signals:
  void Clicked();
  void MousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos,
                    QPoint globalPos);
  void MouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos,
                     QPoint globalPos);
  void MouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos,
                  QPoint globalPos);
  void MouseEntered();
  void MouseLeft();

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void ShowLook(int frame);
  void Rest();
  // Frame k at the button's size on the background colour: the 24-bit work bitmap.
  void FillWork(QImage &work, int k) const;
  void DrawCaption(QPainter &painter) const;

  QImage picture_; // ARGB32 premultiplied
  bool ani_ = false;
  QString text_;
  QColor textColor_ = Qt::black;

  QTimer timer_;
  ZemFade fade_;
  QImage work_[2]; // BGR888
  QImage blend_;   // the last blended look, shown while shownFrame_ is -1
  int shownFrame_ = NormalFrame;
};

} // namespace orv
