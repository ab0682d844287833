/*
 * Draws Gauge as a slider groove with a fill in proportion to its value, plus an optional bold
 * caption. FillBar paints the fill image over its whole area. Each setter clamps its input and
 * calls update.
 */
#include "ui/gauge.h"

#include <QPainter>
#include <algorithm>

#include "ui/artwork.h"

namespace orv {

Gauge::Gauge(QWidget *parent) : QWidget(parent) {}

void Gauge::SetRange(int minimum, int maximum) {
  min_ = minimum;
  max_ = std::max(minimum, maximum);
  value_ = std::clamp(value_, min_, max_);
  update();
}

void Gauge::SetValue(int value) {
  value_ = std::clamp(value, min_, max_);
  update();
}

void Gauge::SetText(const QString &text) {
  text_ = text;
  update();
}

// The caption uses the unclamped percent: SetPercent(150) on 0..100 fills the bar but reads "150
// %".
void Gauge::SetPercent(int percent) {
  SetValue(percent);
  SetText(PercentText(percent));
}

// An empty range reads as 0 instead of dividing by zero.
double Gauge::Fraction() const {
  if (max_ == min_) return 0.0;
  return double(value_ - min_) / double(max_ - min_);
}

void Gauge::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Artwork::SliderGroove(size()));
  // Rounded to the nearest pixel: 200 wide at a third fills 67.
  const int filled = int(width() * Fraction() + 0.5);
  if (filled > 0) p.drawImage(QPoint(0, 0), Artwork::SliderFill(QSize(filled, height())));
  if (!text_.isEmpty()) {
    QFont font = this->font();
    // Two thirds of the height, held between 8 and 14 pixels.
    font.setPixelSize(std::clamp(height() * 2 / 3, 8, 14));
    font.setBold(true);
    p.setFont(font);
    // A dark halo keeps the caption legible over both the fill and the empty track.
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(rect().translated(1, 1), Qt::AlignCenter, text_);
    p.setPen(Artwork::Theme().text);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }
}

FillBar::FillBar(QWidget *parent) : QWidget(parent) {}

void FillBar::paintEvent(QPaintEvent *) {
  if (width() <= 0 || height() <= 0) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Artwork::SliderFill(size()));
}

} // namespace orv
