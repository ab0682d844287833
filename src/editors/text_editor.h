#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <optional>

#include "core/app_state.h"
#include "core/setup_ini.h"
#include "editors/text_style_dialog.h"
#include "editors/timeline.h"
#include "editors/timeline_view.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace orv {

class Dialogs;
class TFFDecoder;
class FrameDisplayView;
class LayerListView;
class TZemButton;

// The text watermark editor ("Text Watermark"): creates text layers, edits their text and
// properties, places them on the preview frame and keys their position, opacity and rotation
// on the shared timeline. Works on LayerList in place; closing keeps every change.
// Main thread only.
class TextEditor : public QDialog, public TimelineHost, public TextStyleHost {
  Q_OBJECT
public:
  static constexpr int kKnobMin = 551, kKnobMax = 711, kTileKnobMin = 639;

  TextEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder, SetupIni ini,
             TextStyleDialog &style, QWidget *parent = nullptr);

  TimelinePanel *timeline = nullptr;
  FrameDisplayView *display = nullptr;
  QPlainTextEdit *textEdit = nullptr;
  TZemButton *fontButton = nullptr;
  TZemButton *opacityKnob = nullptr, *rotationKnob = nullptr, *tileGapKnob = nullptr;
  QLabel *opacityLabel = nullptr, *rotationLabel = nullptr, *tileGapLabel = nullptr;
  QSpinBox *rotationSpin = nullptr; // number of turns
  QComboBox *tileModeBox = nullptr; // general or tiled
  QDoubleSpinBox *posXSpin = nullptr, *posYSpin = nullptr;
  TZemButton *presetButtons[9] = {}; // placement presets 1..9, row by row
  QCheckBox *scrollCheck = nullptr;
  QSpinBox *scrollLengthSpin = nullptr; // pixels
  QComboBox *scrollDirectionBox = nullptr;
  QSpinBox *scrollPaceSpin = nullptr; // milliseconds per pixel
  QCheckBox *repeatCheck = nullptr, *fadeInCheck = nullptr, *fadeOutCheck = nullptr;
  QCheckBox *autoSizeCheck = nullptr;
  TZemButton *addLayerButton = nullptr;
  LayerListView *layerList = nullptr;
  TZemButton *deleteLayerButton = nullptr, *moveUpButton = nullptr, *moveDownButton = nullptr;
  // Shown one at a time: the first freezes the other layers on the display, the second frees them.
  TZemButton *freezeButton = nullptr, *unfreezeButton = nullptr;
  TZemButton *closeButton = nullptr;

  // TimelineHost
  int EditedKind() const override { return TLayer::KindText; }
  void LoadKeyIntoControls(int index) override;
  void RepaintLayerList() override;
  void RenderPreview() override;
  void ShowValuesAtPlayhead() override;
  // TextStyleHost
  QStringList StyleLines() const override;
  void SetStyleLines(const QStringList &lines) override;
  void AppendStyleText(const QString &text) override;
  TLayer *SelectedListLayer() override;
  bool StyleAutoSize() const override;
  void SetStyleAutoSize(bool on) override;

  // The current layer when it is a text layer.
  TTextLayer *CurrentTextLayer() const;

  void onActivated();
  void onAddLayerClicked();
  void onLayerListSelected(int row);
  void onDeleteLayerClicked();
  void onMoveUpClicked();
  void onMoveDownClicked();
  void onFreezeClicked();
  void onPresetClicked(int preset); // 1..9
  void onFontClicked();
  void onPositionChanged();
  void onTurnsChanged();
  void onScrollToggled();
  void onAutoSizeToggled();
  void onTextChanged();
  void onKnobMousePressed(TZemButton *knob, QPoint globalPos);
  void onKnobMouseMoved(TZemButton *knob, QPoint globalPos);
  void onKnobMouseReleased();
  void onDisplayMousePressed(Qt::MouseButton button, QPointF framePoint);
  void onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           QPointF framePoint);
  void onDisplayMouseReleased();

  // Whether layer i can be picked on the display now.
  bool Pickable(int index) const;

  void done(int result) override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void BuildControls();
  void LoadLayerControls(const TTextLayer &layer);
  // Position, opacity and rotation controls from a key or the settings.
  void ShowAnimated(const TMyTEXT_LAYER &values);
  void SetOpacityControls(int opacity);
  void SetRotationControls(int dial, int64_t rotation);
  // Writes into Settings and, when the playhead stands on a key, into that key.
  void WriteAnimated(const std::function<void(TMyTEXT_LAYER &)> &write);
  // Plain handlers: return while loading or without a current text layer.
  void EditSetting(const std::function<void(TMyTEXT_LAYER &)> &write);
  void SelectRow(int row);
  void ApplyRotationFromKnob(TTextLayer &layer);

  AppState &app_;
  EditorState &state_;
  Dialogs &dialogs_;
  TFFDecoder &decoder_;
  SetupIni ini_;
  TextStyleDialog &style_;
  QImage background_;
  std::optional<QPoint> axisOrigin_; // first point of a Shift drag on the display
};

} // namespace orv
