#pragma once

#include <QPoint>
#include <functional>
#include <optional>

#include "editors/layer_editor.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace orv {

class ColorSwatch;

// The shape watermark editor ("Shape"): creates shape layers by clicking their points on the
// preview display, moves them whole or point by point, sets their pen, fill and arrow head,
// and keys their points, opacity and rotation on the shared timeline. Works on LayerList in
// place. While a shape is being created the display holds the mouse (Qt cannot confine the
// pointer itself), so every click lands on the display until the shape is finished.
// Main thread only.
class ShapeEditor : public KindEditor<TShapeLayer> {
  Q_OBJECT
public:
  ShapeEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
              QWidget *parent = nullptr);
  ~ShapeEditor() override;

  QRadioButton *lineRadio = nullptr;
  QCheckBox *lineArrowCheck = nullptr;
  QSpinBox *lineArrowSizeSpin = nullptr;
  QCheckBox *lineCloseCheck = nullptr;
  QCheckBox *lineFillCheck = nullptr;
  ColorSwatch *lineFillSwatch = nullptr;
  QRadioButton *curveRadio = nullptr;
  QCheckBox *curveArrowCheck = nullptr;
  QSpinBox *curveArrowSizeSpin = nullptr;
  QRadioButton *rectangleRadio = nullptr;
  QCheckBox *rectangleFillCheck = nullptr;
  ColorSwatch *rectangleFillSwatch = nullptr;
  QRadioButton *ellipseRadio = nullptr;
  QCheckBox *ellipseFillCheck = nullptr;
  ColorSwatch *ellipseFillSwatch = nullptr;
  ColorSwatch *drawColorSwatch = nullptr;  // the pen
  QSpinBox *lineWidthSpin = nullptr;       // pixels
  QSpinBox *rotationTurnsSpin = nullptr;   // the shared turns box under this window's name
  PictureButton *addShapeButton = nullptr; // the shared add button under this window's name
  // The creation tips, written over the display until it shows the next frame.
  QWidget *tipsOverlay = nullptr;

  // A shape's points are being clicked.
  bool PlacingPoints() const { return placingPoints_; }
  // The creation tips were shown once in this run; never cleared.
  bool TipsShown() const { return tipsShown_; }
  // A new shape waits for its points: the display shows the cross cursor and holds the mouse.
  bool InCreationMode() const;
  // Half the side of the squares that pick a handle on a press: round(frame width / 320) + 7.
  int HandleHalfSize() const;
  static constexpr int kHoverHalfSize = 7;

  // The shape type the radios choose: 0 line, 1 curve, 2 rectangle, 3 ellipse.
  int ChosenShapeType() const;
  TShapeLayer *CurrentShapeLayer() const { return CurrentKindLayer(); }

  void onAddLayerClicked() override;
  void onPositionChanged() override;
  void onLayerListSelected(int row) override;
  void onDisplayMousePressed(Qt::MouseButton button, QPointF framePoint) override;
  void onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           QPointF framePoint) override;
  void onDisplayMouseReleased() override;
  void onShapeRadioToggled();
  void onLineArrowToggled(bool on);
  void onLineCloseToggled(bool on);
  // The selected shape takes the width, within what its points allow; beyond, a message.
  void onLineWidthChanged(int width);
  void onSwatchReleased(ColorSwatch *swatch);
  // Ends the creation of the new shape as a right click does: keeps it, or discards it when
  // it has too few points.
  void FinishCreation();

  void RenderPreview() override;
  void done(int result) override;

protected:
  void LoadLayerControls(TLayer &layer) override;
  std::optional<QPointF> PresetPosition(TLayer &layer, int column, int row, double w,
                                        double h) override;
  void ShowAnimated(const ShapeLayerSettings &values) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Swatches answer the middle button too; only the right one is left alone.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  // Loads the pen, the type's radio and its options from a shape's record.
  void ShowShapeControls(int shapeType, const ShapeLayerSettings &values);
  // The property handlers: the selected shape layer takes the value; most wait while loading.
  void EditShape(const std::function<void(ShapeLayerSettings &)> &write,
                 bool evenWhileLoading = false);
  void PlacePoint(Qt::MouseButton button, QPointF framePoint);
  void ShowTips();
  void EndCreationMode();
  void HideAllHandles();
  // The first pickable shape hit at p, from index 0; -1 for none.
  int ShapeAt(QPointF p) const;
  // The point of the current shape whose square of half-size half holds p; -1 for none.
  int HandleAt(QPointF p, int half) const;
  // A point the display can reach while it holds the mouse: inside the display's area.
  QPointF Confined(QPointF framePoint) const;

  bool placingPoints_ = false;
  bool tipsShown_ = false;
  std::optional<QPoint> axisOrigin_; // first point of a Shift drag
};

} // namespace orv
