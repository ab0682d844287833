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
class TZemButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage Picture READ Picture WRITE setPicture)
  Q_PROPERTY(bool Ani READ Ani WRITE setAni)
  Q_PROPERTY(QString MYText READ MYText WRITE setMYText)
  Q_PROPERTY(QColor MYTextColor READ MYTextColor WRITE setMYTextColor)

public:
  enum Frame { NormalFrame = 0, HoverFrame = 1, PressedFrame = 2, DisabledFrame = 3 };
  static constexpr int FadeIntervalMs = 10;
  static constexpr int CaptionPixelSize = 18;

  explicit TZemButton(QWidget *parent = nullptr);
  ~TZemButton() override;

  const QImage &Picture() const { return m_picture; }
  // A picture of positive size resizes the button to one frame and turns Ani on.
  void setPicture(const QImage &strip);
  bool Ani() const { return m_ani; }
  void setAni(bool on) { m_ani = on; }
  const QString &MYText() const { return m_text; }
  void setMYText(const QString &text);
  const QColor &MYTextColor() const { return m_textColor; }
  void setMYTextColor(const QColor &color);

  // Frame k of the strip: x from k * (W div 4) to (k + 1) * (W div 4), full height.
  QRect frameRect(int k) const;
  QImage frameImage(int k) const;

  // What the button shows now: a frame index, or -1 while a blend of frames 0 and 1 is shown.
  int shownFrame() const { return m_shownFrame; }
  const QImage &shownBlend() const { return m_blend; }
  const ZemFade &fade() const { return m_fade; }
  bool fadeTimerActive() const { return m_timer.isActive(); }

  QSize sizeHint() const override;

public slots:
  // One step of the hover fade; driven by the 10 ms timer.
  void fadeTick();

signals:
  void clicked();
  void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos,
                    QPoint globalPos);
  void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos,
                     QPoint globalPos);
  void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos,
                  QPoint globalPos);
  void mouseEntered();
  void mouseLeft();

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
  void showLook(int frame);
  void rest();
  // Frame k at the button's size on the background colour: the 24-bit work bitmap.
  void fillWork(QImage &work, int k) const;
  void drawCaption(QPainter &painter) const;

  QImage m_picture; // ARGB32 premultiplied
  bool m_ani = false;
  QString m_text;
  QColor m_textColor = Qt::black;

  QTimer m_timer;
  ZemFade m_fade;
  QImage m_work[2]; // BGR888
  QImage m_blend;   // the last blended look, shown while m_shownFrame is -1
  int m_shownFrame = NormalFrame;
};

} // namespace orv
