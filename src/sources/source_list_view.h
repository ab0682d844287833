#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

#include "core/app_state.h"

class QScrollBar;

namespace orv {

// How a source came out of the last batch, as its row shows it.
enum class SourceMark { None, Done, Damaged, Failed, Skipped };
struct SourceResult {
  SourceMark Mark = SourceMark::None;
  QString Tip; // the output file, or what went wrong
};

// The source list's paint box: one row of 81 pixels per record of SourceList, drawn off
// screen and shaded, with a scroll bar that appears once the rows no longer fit. Reads
// SourceList and changes CurrentSource and Selected on a click; everything else a click
// leads to (control states, the information window, the list menu) is the main window's,
// told by the signals. Main thread only.
class SourceListView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidthPx = 434;
  static constexpr int kHeightPx = 408; // the default and least height; the window may add more
  static constexpr int kRowHeightPx = 81;
  static constexpr int kMaxRowsDrawn = 7; // 7 x 81 covers 408 at any scroll position
  static constexpr int kWheelStepPx = 30;
  static constexpr int kScrollBarWidthPx = 14;

  explicit SourceListView(AppState &state, QWidget *parent = nullptr);

  // Brings the scroll range up to date with SourceList and schedules a paint.
  void Repaint();

  // Pixels scrolled from the top.
  int ScrollPositionPx() const;
  void SetScrollPositionPx(int positionPx);
  // count x 81 while the rows overflow the box (the scroll bar is shown), else the box's height
  // (408 at the default size).
  int ScrollRangePx() const;
  // One wheel message: 30 pixels up for a positive delta, down for a negative one.
  void WheelStep(int delta);

  // Index of the record at paint-box y, or -1 below the last one.
  int RowAt(int yPx) const;
  // True over the "More..." link of an existing row.
  bool OverMoreLink(QPoint pos) const;

  // Results of the last batch by source file; a row whose file has none shows no mark.
  void SetResults(QHash<QString, SourceResult> results);
  SourceResult ResultOf(int row) const;
  // Where a row's mark is drawn, in row coordinates.
  static QRect MarkRect();

  // The picture the box shows now: 435 x height, 24 bits per pixel once rows are drawn.
  QImage RenderList() const;

  QScrollBar *scrollBar = nullptr;

signals:
  // A click selected another row; CurrentSource and Selected already follow it.
  void SelectionClicked();
  // A button was released on "More..." while a record is selected.
  void InfoRequested();
  // The right button was released over a row; globalPos is where the menu goes.
  void MenuRequested(QPoint globalPos);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool event(QEvent *event) override;

private:
  void UpdateScrollRange();
  bool HandCursor() const;

  AppState &state_;
  QImage background_; // 435 x height, what lies under the list
  QImage rowNormal_;
  QImage rowSelected_;
  QImage shadow_; // 435 x height, 24 bits per pixel
  QHash<QString, SourceResult> results_;
};

} // namespace orv
