#include "ui/gauge.h"

#include <QPainter>
#include <algorithm>

#include "ui/artwork.h"

namespace orv {

Gauge::Gauge(QWidget *parent) : QWidget(parent) {}

void Gauge::setRange(int minimum, int maximum) {
  m_min = minimum;
  m_max = std::max(minimum, maximum);
  m_value = std::clamp(m_value, m_min, m_max);
  update();
}

void Gauge::setValue(int value) {
  m_value = std::clamp(value, m_min, m_max);
  update();
}

void Gauge::setText(const QString &text) {
  m_text = text;
  update();
}

void Gauge::setPercent(int percent) {
  setValue(percent);
  setText(PercentText(percent));
}

double Gauge::fraction() const {
  if (m_max == m_min) return 0.0;
  return double(m_value - m_min) / double(m_max - m_min);
}

void Gauge::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Artwork::SliderGroove(size()));
  const int filled = int(width() * fraction() + 0.5);
  if (filled > 0) p.drawImage(QPoint(0, 0), Artwork::SliderFill(QSize(filled, height())));
  if (!m_text.isEmpty()) {
    QFont font = this->font();
    font.setPixelSize(std::clamp(height() * 2 / 3, 8, 14));
    font.setBold(true);
    p.setFont(font);
    // A dark halo keeps the caption legible over both the fill and the empty track.
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(rect().translated(1, 1), Qt::AlignCenter, m_text);
    p.setPen(Artwork::Theme().text);
    p.drawText(rect(), Qt::AlignCenter, m_text);
  }
}

FillBar::FillBar(QWidget *parent) : QWidget(parent) {}

void FillBar::paintEvent(QPaintEvent *) {
  if (width() <= 0 || height() <= 0) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Artwork::SliderFill(size()));
}

} // namespace orv
