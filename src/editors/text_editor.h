#pragma once

#include <optional>

#include "core/setup_ini.h"
#include "editors/layer_editor.h"
#include "editors/text_style_dialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace orv {

// The text watermark editor ("Text Watermark"): creates text layers, edits their text and
// properties, places them on the preview frame and keys their position, opacity and rotation
// on the shared timeline. Works on LayerList in place; closing keeps every change.
// Main thread only.
class TextEditor : public KindEditor<TTextLayer>, public TextStyleHost {
  Q_OBJECT
public:
  TextEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder, SetupIni ini,
             TextStyleDialog &style, QWidget *parent = nullptr);

  QPlainTextEdit *textEdit = nullptr;
  PictureButton *fontButton = nullptr;
  QCheckBox *scrollCheck = nullptr;
  QSpinBox *scrollLengthSpin = nullptr; // pixels
  QComboBox *scrollDirectionBox = nullptr;
  QSpinBox *scrollPaceSpin = nullptr; // milliseconds per pixel
  QCheckBox *repeatCheck = nullptr, *fadeInCheck = nullptr, *fadeOutCheck = nullptr;
  QCheckBox *autoSizeCheck = nullptr;

  // TextStyleHost
  QStringList StyleLines() const override;
  void SetStyleLines(const QStringList &lines) override;
  void AppendStyleText(const QString &text) override;
  TLayer *SelectedListLayer() override { return LayerEditor::SelectedListLayer(); }
  void RenderPreview() override { KindEditor::RenderPreview(); }
  bool StyleAutoSize() const override;
  void SetStyleAutoSize(bool on) override;

  // The current layer when it is a text layer.
  TTextLayer *CurrentTextLayer() const { return CurrentKindLayer(); }

  void onAddLayerClicked() override;
  void onFontClicked();
  void onScrollToggled();
  void onAutoSizeToggled();
  void onTextChanged();

protected:
  void LoadLayerControls(TLayer &layer) override;
  std::optional<QPointF> PresetPosition(TLayer &layer, int column, int row, double w,
                                        double h) override;

private:
  void BuildControls();

  SetupIni ini_;
  TextStyleDialog &style_;
};

} // namespace orv
