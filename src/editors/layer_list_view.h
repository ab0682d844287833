#pragma once

#include <QListWidget>

#include "core/app_state.h"

namespace orv {

// The editors' layer list: one 46-pixel item per layer of LayerList, painted from the layer
// (eye, kind icon, text or picture or shape name). Items of other kinds than the editor's
// never show as selected. A press on the eye toggles the layer's visibility. Main thread only.
class LayerListView : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kItemHeight = 46;

  LayerListView(AppState &app, int editedKind, QWidget *parent = nullptr);

  // One empty item per layer.
  void Reload();
  int EditedKind() const { return kind_; }
  AppState &App() const { return app_; }

  // Whether a list point lies on the eye of its row.
  static bool OnEye(QPoint pos) {
    const int y = pos.y() % kItemHeight;
    return pos.x() > 8 && pos.x() < 35 && y > 10 && y < 35;
  }

signals:
  // After a left press on a row: its eye may have been toggled, the preview is to follow.
  void RowPressed(int row);

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  AppState &app_;
  int kind_;
};

} // namespace orv
