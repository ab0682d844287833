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

  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  int Value() const { return value_; }
  const QString &Text() const { return text_; }

  void SetRange(int minimum, int maximum);
  void SetMinimum(int minimum) { SetRange(minimum, std::max(minimum, max_)); }
  void SetMaximum(int maximum) { SetRange(std::min(min_, maximum), maximum); }
  // Clamped to the range.
  void SetValue(int value);
  void SetText(const QString &text);
  // Value and the caption "N %" in one go.
  void SetPercent(int percent);

  // The share of the bar that is filled, 0..1.
  double Fraction() const;

  static QString PercentText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
  }

  QSize sizeHint() const override { return QSize(200, 18); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  QString text_;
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
