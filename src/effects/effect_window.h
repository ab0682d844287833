#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>

#include "core/effect_settings.h"
#include "effects/old_film_file.h"

class QLabel;

namespace orv {

struct AppState;
struct EffectContext;
class Dialogs;
class EditorState;
class TFFDecoder;
class PictureButton;

// Shows a picture centred and scaled to fit, nearest-neighbour, on black.
class PicturePreview : public QWidget {
  Q_OBJECT
public:
  explicit PicturePreview(QWidget *parent = nullptr);
  void SetPicture(const QImage &picture);
  // What was given last, at its own size.
  const QImage &Picture() const { return picture_; }
  // What is painted: the picture fitted to the widget.
  const QImage &Shown() const { return shown_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QImage picture_;
  QImage shown_;
};

// The effect window: the eleven effect settings with a before/after preview of the current
// source and a small playback of it. Changes reach AppState::Effects at once; OK keeps them,
// Cancel puts back what they were when the window was shown. Owns the old-film clip, which
// it lends to the shared EffectContext for as long as it lives. Main thread only.
class EffectWindow : public QDialog {
  Q_OBJECT
public:
  static constexpr int PositionKnobStart = 38;
  static constexpr int PlayIntervalMs = 30;
  static constexpr int OpenErrorDelayMs = 500;
  static inline const QString OpenFileError = QStringLiteral("Open File Error!");

  EffectWindow(AppState &state, EditorState &editorState, EffectContext &context, Dialogs &dialogs,
               TFFDecoder &decoder, QWidget *parent = nullptr);
  ~EffectWindow() override;

  PicturePreview *sourcePreview = nullptr; // the frame as decoded
  PicturePreview *effectPreview = nullptr; // the frame with the effects
  PictureButton *positionKnob = nullptr;
  QLabel *positionFill = nullptr;
  PictureButton *playButton = nullptr, *pauseButton = nullptr, *stopButton = nullptr;
  QTimer *playTimer = nullptr;
  std::array<PictureButton *, 9> effectButtons{};
  PictureButton *valueKnob = nullptr;
  QLabel *valueLabel = nullptr;
  PictureButton *resetButton = nullptr, *resetAllButton = nullptr;
  PictureButton *okButton = nullptr, *cancelButton = nullptr;
  // Each toggle is a pair of pictures, one of them shown: off, then on.
  PictureButton *mirrorOffButton = nullptr, *mirrorOnButton = nullptr;
  PictureButton *flipOffButton = nullptr, *flipOnButton = nullptr;
  QTimer *openErrorTimer = nullptr;

  int SelectedEffect() const { return selected_; }
  const EffectSettings &EffectBackup() const { return backup_; }
  const QImage &PreviewFrame() const { return previewFrame_; }
  bool ClipOpen() const { return clip_.IsOpen(); }

  // Knob handlers, by the cursor's screen position.
  void onValueKnobMousePressed(QPoint globalPos);
  void onValueKnobMouseMoved(QPoint globalPos);
  void onValueKnobMouseReleased();
  void onPositionKnobMousePressed(QPoint globalPos);
  void onPositionKnobMouseMoved(QPoint globalPos);
  void onPositionKnobMouseReleased();

  void onEffectClicked(int tag);
  void onResetClicked();
  void onResetAllClicked();
  void onMirrorClicked();
  void onFlipClicked();
  void onOkClicked();
  void onCancelClicked();
  void onPlayClicked();
  void onPauseClicked();
  void onStopClicked();
  void onPlayTimerTimeout();
  void onOpenErrorTimerTimeout();

  void reject() override; // as Cancel
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void BuildControls();
  // Each time the window is shown: backup, first frames of the current source.
  void Activate();
  void ShowValueOf(int tag);
  void SetToggles();
  void MovePositionKnob(int left);
  void PausePlayback();
  // Copies the decoded frame into the preview frame (decoding one more when there is none),
  // shows it on the left and its effects on the right.
  void ShowCurrentFrame(bool fromTimer = false);
  bool RenderEffects(bool fromTimer);

  AppState &state_;
  EditorState &editorState_;
  EffectContext &context_;
  Dialogs &dialogs_;
  TFFDecoder &decoder_;
  OldFilmFile clip_;
  EffectSettings backup_;
  QImage previewFrame_;
  int selected_ = 0;
};

} // namespace orv
