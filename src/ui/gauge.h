#pragma once

#include <QString>
#include <QWidget>
#include <algorithm>

namespace orv {

// A progress bar that carries its own caption ("45 %"). The caption is set by the owner, not
// derived from the value, because the batch writes both separately.
class Gauge : public QWidget {
  Q_OBJECT

public:
  explicit Gauge(QWidget *parent = nullptr);

  int minimum() const { return m_min; }
  int maximum() const { return m_max; }
  int value() const { return m_value; }
  const QString &text() const { return m_text; }

  void setRange(int minimum, int maximum);
  void setMinimum(int minimum) { setRange(minimum, std::max(minimum, m_max)); }
  void setMaximum(int maximum) { setRange(std::min(m_min, maximum), maximum); }
  // Clamped to the range.
  void setValue(int value);
  void setText(const QString &text);
  // Value and the caption "N %" in one go.
  void setPercent(int percent);

  // The share of the bar that is filled, 0..1.
  double fraction() const;

  static QString PercentText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
  }

  QSize sizeHint() const override { return QSize(200, 18); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  QString m_text;
};

// The coloured part of a slider track, laid from the track's start to its knob; windows set
// its geometry as the knob moves. A zero width is allowed and draws nothing.
class FillBar : public QWidget {
  Q_OBJECT

public:
  explicit FillBar(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace orv
