#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "core/app_state.h"
#include "editors/timeline.h"

class QComboBox;
class QLabel;
class QScrollArea;

namespace orv {

class Dialogs;
class FillBar;
class TFFDecoder;
class PictureButton;

// What the shared timeline needs of the editor it sits in.
class TimelineHost {
public:
  virtual ~TimelineHost() = default;
  // The layer kind the editor edits (TLayer::KindText, ...).
  virtual int EditedKind() const = 0;
  // Fills the property controls from key `index` of the current layer.
  virtual void LoadKeyIntoControls(int index) = 0;
  virtual void RepaintLayerList() = 0;
  // Composes the frame at the editor time and shows it.
  virtual void RenderPreview() = 0;
  // Shows the current layer's animated values at the editor time in the property controls,
  // so that an edit at a key does not write stale values of the other fields into it.
  virtual void ShowValuesAtPlayhead() = 0;
  // Puts values typed into the property controls, finished or not, into the current layer's
  // settings, so that a key added next holds them.
  virtual void ApplyTypedValues() = 0;
};

// The timeline paint box: ruler, playhead and the current layer's keys. Its mouse events go
// to the panel.
class TimelineStrip : public QWidget {
  Q_OBJECT
public:
  explicit TimelineStrip(QWidget *parent);

  std::function<void(QPainter &)> paintKeys;

signals:
  void Pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void Moved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
  void Released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
};

// The lower half shared by the watermark editors: transport (play, pause, stop, the seek
// slider, the speed box, two time labels), the key buttons, the scale buttons and the
// scrolling timeline strip. Its controls are children of the editor window, at the editor's
// coordinates. Main thread only.
class TimelinePanel : public QObject {
  Q_OBJECT
public:
  static constexpr int kStripHeight = 80;
  static constexpr int kSliderLeftMin = 26, kSliderLeftMax = 460, kSliderSpan = 433;
  static constexpr int kPlayIntervalMs = 30;

  TimelinePanel(QWidget *window, TimelineHost &host, AppState &app, EditorState &state,
                TFFDecoder &decoder, Dialogs &dialogs);

  QScrollArea *stripScrollArea = nullptr;
  TimelineStrip *strip = nullptr;
  PictureButton *playButton = nullptr, *pauseButton = nullptr, *stopButton = nullptr;
  PictureButton *seekKnob = nullptr;
  FillBar *seekFill = nullptr;
  QComboBox *speedBox = nullptr;
  QLabel *frameTimeLabel = nullptr, *durationLabel = nullptr;
  QLabel *addHintLabel = nullptr, *copyHintLabel = nullptr;
  PictureButton *minuteScaleButton = nullptr, *secondScaleButton = nullptr;
  PictureButton *addKeyButton = nullptr, *deleteKeyButton = nullptr, *previousKeyButton = nullptr,
                *nextKeyButton = nullptr;
  QTimer playTimer;       // one decoded frame a tick while playing
  QTimer playButtonTimer; // shows the play button again after Stop
  QTimer openErrorTimer;  // reports a source that failed to open, then closes the window
  bool ShiftCopy = false;

  TimelineGeometry Geometry() const { return {state_.VideoDuration, state_.MinuteScale()}; }
  // The current layer when it is of the editor's kind.
  TLayer *EditedLayer() const;
  int ScrollPos() const;
  void SetScrollPos(int px);

  // Recomputes the strip width, the selected key and the key buttons, and repaints.
  void PaintTimeline();
  void onStripMousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void onStripMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void onStripMouseReleased();
  void SeekAndShow(int64_t timeUs);
  void ScrollToPlayhead();

  void onAddKeyClicked();
  void onDeleteKeyClicked();
  void onNextKeyClicked();
  void onPreviousKeyClicked();
  void onMinuteScaleClicked();
  void onSecondScaleClicked();
  void onPlayClicked();
  void onPauseClicked();
  void onStopClicked();
  void onSpeedChanged(int index);
  void onPlayTimerTimeout();
  void onPlayButtonTimerTimeout();
  void onOpenErrorTimerTimeout();
  void onSeekKnobMousePressed(QPoint globalPos);
  void onSeekKnobMouseMoved(QPoint globalPos);
  void onSeekKnobMouseReleased();

  // Playback stopped, the play button shown.
  void StopPlayback();
  // The slider, the buttons and the timeline back to their start. With LoadingControls set.
  void ResetControls();
  // Opens the current source and shows its first frame; on failure "Open File Error!" follows
  // half a second later and the window closes.
  bool OpenSource();
  // Decodes nothing: copies the decoder's picture into EditorFrame and draws the layers.
  void ComposeFrame();
  void Close();

signals:
  // The source could not be opened; the window is to close.
  void CloseRequested();

private:
  void SetSliderLeft(int left);
  void PlayheadToFrameTime(int64_t frameTimeUs);
  void PaintKeys(QPainter &painter);
  void UpdateScaleButtons();
  void ClickKey(int index);
  PictureButton *MakeButton(int artwork, QRect place, const QString &tip);

  QWidget *window_;
  TimelineHost &host_;
  AppState &app_;
  EditorState &state_;
  TFFDecoder &decoder_;
  Dialogs &dialogs_;
};

} // namespace orv
