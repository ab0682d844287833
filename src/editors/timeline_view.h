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
class TZemButton;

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
};

// The timeline paint box: ruler, playhead and the current layer's keys. Its mouse events go
// to the panel.
class TimelineStrip : public QWidget {
  Q_OBJECT
public:
  explicit TimelineStrip(QWidget *parent);

  std::function<void(QPainter &)> paintKeys;

signals:
  void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void moved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
  void released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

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

  QScrollArea *ScrollBox1 = nullptr;
  TimelineStrip *TimeLine = nullptr;
  TZemButton *Play_Button = nullptr, *Pause_Button = nullptr, *Stop_Button = nullptr;
  TZemButton *JD_Button = nullptr; // seek slider knob
  FillBar *JD_WIDTH = nullptr;
  QComboBox *speed_box = nullptr;
  QLabel *Label10 = nullptr, *Label12 = nullptr; // frame time, duration
  QLabel *Label8 = nullptr, *Label19 = nullptr;  // hints
  TZemButton *Min_BUTTON = nullptr, *SEC_button = nullptr;
  TZemButton *ADD_KEY = nullptr, *DEL_KEY = nullptr, *PRV_KEY = nullptr, *NEXT_KEY = nullptr;
  QTimer PLAY_Timer, Timer1, Timer2;
  bool ShiftCopy = false;

  TimelineGeometry Geometry() const { return {state_.VideoDuration, state_.MinuteScale()}; }
  // The current layer when it is of the editor's kind.
  TLayer *EditedLayer() const;
  int ScrollPos() const;
  void SetScrollPos(int px);

  // Recomputes the strip width, the selected key and the key buttons, and repaints.
  void PaintTimeline();
  void TimeLineMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void TimeLineMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void TimeLineMouseUp();
  void SeekAndShow(int64_t timeUs);
  void ScrollToPlayhead();

  void ADD_KEYClick();
  void DEL_KEYClick();
  void NEXT_KEYClick();
  void PRV_KEYClick();
  void Min_BUTTONClick();
  void SEC_buttonClick();
  void Play_ButtonClick();
  void Pause_ButtonClick();
  void Stop_ButtonClick();
  void speed_boxChange(int index);
  void PLAY_TimerTimer();
  void JD_ButtonMouseDown(QPoint globalPos);
  void JD_ButtonMouseMove(QPoint globalPos);
  void JD_ButtonMouseUp();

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
  void closeRequested();

private:
  void SetSliderLeft(int left);
  void PlayheadToFrameTime(int64_t frameTimeUs);
  void PaintKeys(QPainter &painter);
  void UpdateScaleButtons();
  void ClickKey(int index);
  void Pump();
  TZemButton *MakeButton(int artwork, QRect place, const QString &tip);

  QWidget *window_;
  TimelineHost &host_;
  AppState &app_;
  EditorState &state_;
  TFFDecoder &decoder_;
  Dialogs &dialogs_;
};

} // namespace orv
