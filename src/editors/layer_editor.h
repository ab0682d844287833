#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <functional>
#include <optional>

#include "core/app_state.h"
#include "editors/timeline.h"
#include "editors/timeline_view.h"
#include "layers/layer.h"
#include "layers/settings_fields.h"
#include "ui/artwork.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace orv {

class Dialogs;
class TFFDecoder;
class FrameDisplayView;
class LayerListView;
class PictureButton;

// Where the controls every layer editor has stand in one editor's window.
struct LayerEditorPlaces {
  int opacityKnobTop = 0;
  QRect opacityLabel;
  int rotationKnobTop = 0;
  QRect rotationLabel;
  QRect turnsSpin;
  QRect tileModeBox;
  int tileGapKnobTop = 0;
  QRect tileGapLabel;
  QRect posXSpin, posYSpin;
  int presetColumns[3] = {};
  int presetRows[3] = {};
  QRect layerList;
};

// What the text, image and shape editors share: the preview display with picking and dragging
// (Shift locks the drag to one axis), the layer list with delete, move up, move down and
// freeze others, the opacity, rotation and tile-gap knobs, the position boxes, the placement
// presets, the shared timeline, and the guards while controls are being loaded.
// Main thread only.
class LayerEditor : public QDialog, public TimelineHost {
  Q_OBJECT
public:
  static constexpr int kKnobMin = 551, kKnobMax = 711, kTileKnobMin = 639;

  TimelinePanel *timeline = nullptr;
  FrameDisplayView *display = nullptr;
  PictureButton *opacityKnob = nullptr, *rotationKnob = nullptr, *tileGapKnob = nullptr;
  QLabel *opacityLabel = nullptr, *rotationLabel = nullptr, *tileGapLabel = nullptr;
  QSpinBox *rotationSpin = nullptr; // number of turns
  QComboBox *tileModeBox = nullptr; // general or tiled
  QDoubleSpinBox *posXSpin = nullptr, *posYSpin = nullptr;
  PictureButton *presetButtons[9] = {}; // placement presets 1..9, row by row
  PictureButton *addLayerButton = nullptr;
  LayerListView *layerList = nullptr;
  PictureButton *deleteLayerButton = nullptr, *moveUpButton = nullptr, *moveDownButton = nullptr;
  // Shown one at a time: the first freezes the other layers on the display, the second frees them.
  PictureButton *freezeButton = nullptr, *unfreezeButton = nullptr;
  PictureButton *closeButton = nullptr;

  // TimelineHost
  int EditedKind() const override { return kind_; }
  void RepaintLayerList() override;
  void RenderPreview() override;

  // The current layer when it is of the edited kind.
  TLayer *CurrentEditedLayer() const;
  // The layer selected in the list, of any kind; null when no row is selected.
  TLayer *SelectedListLayer();

  void onActivated();
  virtual void onAddLayerClicked() = 0;
  virtual void onLayerListSelected(int row);
  void onDeleteLayerClicked();
  void onMoveUpClicked();
  void onMoveDownClicked();
  void onFreezeClicked();
  void onPresetClicked(int preset); // 1..9
  virtual void onPositionChanged() = 0;
  virtual void onTurnsChanged() = 0;
  void onKnobMousePressed(PictureButton *knob, QPoint globalPos);
  void onKnobMouseMoved(PictureButton *knob, QPoint globalPos);
  void onKnobMouseReleased();
  // Virtual: a kind may pick and drag on the display in its own way.
  virtual void onDisplayMousePressed(Qt::MouseButton button, QPointF framePoint);
  virtual void onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                   QPointF framePoint);
  virtual void onDisplayMouseReleased();

  // Whether layer i can be picked on the display now.
  bool Pickable(int index) const;

  void done(int result) override;

protected:
  LayerEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder, int kind,
              const QString &title, QSize size, QImage background, QWidget *parent);

  // Makes the shared controls and connects them; the subclass adds its own afterwards.
  void BuildSharedControls(const LayerEditorPlaces &places);
  PictureButton *ImageButton(ArtworkButton art, QRect place, const QString &tip,
                             const QString &caption = {});
  static PictureButton *Knob(QWidget *parent, int left, int top);
  static QLabel *ValueLabel(QWidget *parent, QRect place);
  static QSpinBox *Spin(QWidget *parent, QRect place, FieldRange range, int value);
  static QCheckBox *Check(QWidget *parent, QPoint at, const QString &text);
  // A slider knob's press, drag and release go to the knob handlers.
  void ConnectKnob(PictureButton *knob);
  // Selects a list row (or none) and loads it, as a click on it would.
  void SelectRow(int row);
  // A new layer goes on top of the list, current and selected.
  void InsertNewLayer(TLayer *layer);
  // Refuses another layer past the limit, with a message.
  bool LayerLimitReached();
  void SetOpacityControls(int opacity);
  void SetRotationControls(int dial, int64_t rotation);
  // Shows a position, opacity and rotation in the controls while they are being loaded.
  void ShowPlacement(double posX, double posY, int opacity, int dial, int64_t rotation);
  void ShowTiling(bool tiled, int gap);
  // The rotation knob's and turns box's values, shown in the label.
  std::pair<int, int64_t> RotationFromKnob();

  // What each kind says: its settings into the controls, its start values on activation,
  // where a preset puts it, whether it can be picked and where it lies, and the drag and knob
  // writes into its settings (and the selected key).
  virtual void LoadLayerControls(TLayer &layer) = 0;
  virtual void ResetKindControls() {}
  virtual std::optional<QPointF> PresetPosition(TLayer &layer, int column, int row, double w,
                                                double h) = 0;
  virtual bool KindPickable(const TLayer &layer) const = 0;
  virtual void MoveTo(TLayer &layer, double posX, double posY) = 0;
  virtual QPointF Position(const TLayer &layer) const = 0;
  virtual void KnobMoved(TLayer &selected, PictureButton *knob, int left) = 0;
  // The lowest left a knob may take; the kind's own knobs answer for themselves.
  virtual int KnobLowest(PictureButton *knob) const;
  // A knob moved by delta, before anything is written: a knob tied to it follows.
  virtual void KnobDragged(PictureButton *, int) {}
  // After a knob's value was written and pending events ran.
  virtual void KnobSettled(PictureButton *) { RenderPreview(); }
  // Values typed for the current layer that no key holds yet: shown over what
  // LoadLayerControls showed, or forgotten when their layer may be gone.
  virtual void ShowTypedValues() {}
  virtual void ForgetTypedValues() {}

  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

  AppState &app_;
  EditorState &state_;
  Dialogs &dialogs_;
  TFFDecoder &decoder_;

private:
  const int kind_;
  QImage background_;
  std::optional<QPoint> axisOrigin_; // first point of a Shift drag on the display
};

// The shared handlers written once for each kind's settings record.
template <typename Layer> class KindEditor : public LayerEditor {
public:
  using Record = std::remove_reference_t<decltype(std::declval<Layer>().Settings)>;

  // The current layer when it is of this kind.
  Layer *CurrentKindLayer() const { return static_cast<Layer *>(CurrentEditedLayer()); }

  void LoadKeyIntoControls(int index) override;
  void ShowValuesAtPlayhead() override;
  void ApplyTypedValues() override;
  void RenderPreview() override;
  void onPositionChanged() override;
  void onTurnsChanged() override;

protected:
  using LayerEditor::LayerEditor;

  // Writes into Settings and, when the playhead stands on a key, into that key; otherwise
  // into the typed values when there are any.
  void WriteAnimated(const std::function<void(Record &)> &write);
  // A value typed into a box. Between keys the next draw would replace it in Settings by what
  // the keys give before a key could take it, so it is also kept beside the keys as the
  // typed values: the preview draws them and Add Key takes them, until the playhead, the
  // current layer or its keys change. Knob and display drags alone keep the plain key rule.
  void WriteTyped(const std::function<void(Record &)> &write);
  // Plain handlers: return while loading or without a current layer of this kind.
  void EditSetting(const std::function<void(Record &)> &write);
  // Position, opacity, rotation and the kind's other animated fields from a key or the
  // settings.
  virtual void ShowAnimated(const Record &values);

  bool KindPickable(const TLayer &layer) const override;
  void MoveTo(TLayer &layer, double posX, double posY) override;
  QPointF Position(const TLayer &layer) const override;
  void KnobMoved(TLayer &selected, PictureButton *knob, int left) override;
  // The kind's own knobs; the shared ones are handled before.
  virtual void OwnKnobMoved(Layer &, PictureButton *, int) {}
  void ShowTypedValues() override;
  void ForgetTypedValues() override { typed_.reset(); }

private:
  struct TypedValues {
    Layer *layer;
    int64_t timeUs; // the playhead's time when they were typed
    Record values;  // the values at the playhead, with the typed ones written in
  };
  // The typed values while they still belong to the playhead and the current layer.
  const Record *ValidTyped(const TLayer &layer) const;
  void DropStaleTyped();

  std::optional<TypedValues> typed_;
};

} // namespace orv
