#pragma once

#include <QWidget>

namespace orv {

class TFFPlayer;

// Where the preview shows: the player's frame on screen, scaled to fit with its aspect kept,
// black around it. Tells the player its size in device pixels, so the scaling is done on the
// player's side and a paint is a plain copy.
class VideoView : public QWidget {
  Q_OBJECT
public:
  VideoView(TFFPlayer &player, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  TFFPlayer &player_;
};

} // namespace orv
