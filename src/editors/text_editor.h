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

  TimelinePanel *Timeline = nullptr;
  FrameDisplayView *TEXT_DISPLAY = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  TZemButton *Font_Button = nullptr;
  TZemButton *Opacity_JD = nullptr, *Rotate_JD = nullptr, *TITLE_JD = nullptr;
  QLabel *Label5 = nullptr, *Label6 = nullptr, *Label9 = nullptr;
  QSpinBox *ROTATE_X = nullptr;
  QComboBox *TITLE_box = nullptr;
  QDoubleSpinBox *text_x = nullptr, *text_y = nullptr;
  TZemButton *ZemButton[9] = {};       // placement presets 1..9, row by row
  QCheckBox *CheckBox14 = nullptr;     // scrolling
  QSpinBox *bsSkinSpinEdit1 = nullptr; // scroll strip length
  QComboBox *SCROLL_HVBox = nullptr;
  QSpinBox *bsSkinSpinEdit2 = nullptr; // scroll pace
  QCheckBox *CheckBox3 = nullptr, *checkbox1 = nullptr, *checkbox2 = nullptr;
  QCheckBox *AutoSizeCheck = nullptr;
  TZemButton *ADD_TEXT_BUTTON = nullptr;
  LayerListView *layer_list = nullptr;
  TZemButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr;
  TZemButton *lock_1 = nullptr, *lock_2 = nullptr;
  TZemButton *ZemButton10 = nullptr; // close

  // TimelineHost
  int EditedKind() const override { return TLayer::KindText; }
  void LoadKeyIntoControls(int index) override;
  void RepaintLayerList() override;
  void RenderPreview() override;
  void ShowValuesAtPlayhead() override;
  // TextStyleHost
  QPlainTextEdit *StyleMemo() override { return Memo1; }
  TLayer *SelectedListLayer() override;
  QCheckBox *StyleAutoSizeCheck() override { return AutoSizeCheck; }

  // The current layer when it is a text layer.
  TTextLayer *CurrentTextLayer() const;

  void FormActivate();
  void ADD_TEXT_BUTTONClick();
  void layer_listSelect(int row);
  void SpeedButton2Click(); // delete
  void SpeedButton3Click(); // move up
  void SpeedButton4Click(); // move down
  void lockClick();
  void PresetClick(int preset); // 1..9
  void Font_ButtonClick();
  void text_xChange();
  void ROTATE_XChange();
  void CheckBox14Click();
  void AutoSizeCheckClick();
  void Memo1Change();
  void KnobMouseDown(TZemButton *knob, QPoint globalPos);
  void KnobMouseMove(TZemButton *knob, QPoint globalPos);
  void KnobMouseUp();
  void DisplayMouseDown(Qt::MouseButton button, QPointF framePoint);
  void DisplayMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                        QPointF framePoint);
  void DisplayMouseUp();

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
