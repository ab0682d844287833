/*
 * This window creates and edits shape layers: a line, curve, rectangle or ellipse with arrow,
 * close and fill options. Adding a shape inserts a TShapeLayer in creation mode, which is marked
 * only by the display's cross cursor and its mouse grab. Each left click fixes a point while a
 * trailing point follows the mouse. A right click, Escape, another Add or closing the window runs
 * FinishCreation, which drops the trailing point and removes the layer if too few points remain.
 * Outside creation, the cursor chosen on hover decides whether a drag moves the whole shape or one
 * handle. Control changes reach the selected layer through EditShape, which ignores them while
 * state_.LoadingControls is set.
 */
#include "editors/shape_editor.h"
#include "editors/field_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "core/limits.h"
#include "core/rounding.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "editors/text_style_dialog.h"
#include "layers/shape_layer.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

const QSize kWindowSize(896, 585);
// Points are stored in 16.16 fixed point: pixel (3, 4) is kept as (196608, 262144).
constexpr int32_t kFixedOne = 65536;
const QString kTipStart = QStringLiteral("1: Left click to start creating a shape.");
const QString kTipFinish = QStringLiteral("2: Right click to finish.");

struct Caption {
  QRect place;
  const char *text;
  bool dim;
};
// These captions are painted once into the background image rather than made into widgets. Dim
// ones use the smaller font.
const Caption kCaptions[] = {
    {{497, 36, 100, 18}, "Shape", false},
    {{562, 64, 34, 16}, "Arrow", true},
    {{562, 89, 34, 16}, "Close", true},
    {{618, 109, 24, 16}, "Fill", true},
    {{562, 144, 34, 16}, "Arrow", true},
    {{562, 182, 34, 16}, "Fill", true},
    {{562, 220, 34, 16}, "Fill", true},
    {{497, 274, 64, 17}, "Line colour", true},
    {{630, 274, 34, 16}, "Width", true},
    {{551, 306, 120, 16}, "Opacity (%)", true},
    {{551, 353, 90, 16}, "Rotation (\u00b0)", true},
    {{640, 352, 38, 16}, "Turns", true},
    {{744, 34, 144, 18}, "Layers", false},
};

// A small picture of each shape type beside its radio.
void DrawTypeGlyph(QPainter &p, int type, QRectF box) {
  // Types 0–3 follow ChosenShapeType: line, curve, rectangle; any other value draws an ellipse.
  QPainterPath path;
  switch (type) {
  case 0:
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.center().y());
    break;
  case 1:
    path.moveTo(box.left(), box.bottom());
    // The control point lies above the box, so the curve arches up from its bottom corners.
    path.quadTo(box.center().x(), box.top() - box.height() * 0.6, box.right(), box.bottom());
    break;
  case 2:
    path.addRect(box);
    break;
  default:
    path.addEllipse(box);
    break;
  }
  p.drawPath(path);
}

QImage EditorBackground() {
  const Artwork::Colors &c = Artwork::Theme();
  // Converted to RGB32 so the background and everything painted on it is opaque.
  QImage picture = Artwork::Background(kWindowSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.drawImage(489, 24, Artwork::Panel(QSize(247, 420)));
  p.drawImage(740, 24, Artwork::Panel(QSize(152, 420)));
  p.drawImage(0, 388, Artwork::Panel(QSize(486, 78)));
  p.setPen(QPen(c.border, 1));
  for (int y : {130, 168, 206, 248, 300, 398}) p.drawLine(497, y, 728, y);
  // Slider tracks.
  p.drawImage(551, 329, Artwork::SliderGroove(QSize(173, 7)));
  p.drawImage(551, 376, Artwork::SliderGroove(QSize(173, 7)));
  p.setPen(QPen(c.textDim, 1.5));
  p.setBrush(Qt::NoBrush);
  // Each glyph's top is aligned with the radio of the same type, placed at y 61, 136, 175 and 213
  // in BuildControls.
  const int glyphTops[4] = {61, 136, 175, 213};
  for (int type = 0; type < 4; ++type)
    DrawTypeGlyph(p, type, QRectF(517.5, glyphTops[type] + 2.5, 20, 13));
  QFont small = QApplication::font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  QFont bold = QApplication::font();
  bold.setBold(true);
  for (const Caption &cap : kCaptions) {
    p.setFont(cap.dim ? small : bold);
    p.setPen(cap.dim ? c.textDim : c.accent.lighter(120));
    p.drawText(cap.place, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(cap.text));
  }
  return picture;
}

// The creation tips, written over the display: black, then white one pixel up and left.
class TipsOverlay : public QWidget {
public:
  explicit TipsOverlay(QWidget *display) : QWidget(display) {
    // The overlay lets mouse events through to the display beneath. It stays hidden until
    // ShowTips.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QFont f = font();
    f.setPointSize(12);
    f.setBold(true);
    p.setFont(f);
    const int ascent = QFontMetrics(f).ascent();
    const auto write = [&](QColor colour, int x, int y) {
      p.setPen(colour);
      p.drawText(QPoint(x, y + ascent), kTipStart);
      p.drawText(QPoint(x, y + 20 + ascent), kTipFinish);
    };
    // The black copy is drawn first and one pixel lower right, so it shows as a shadow under the
    // white text.
    write(Qt::black, 101, 161);
    write(Qt::white, 100, 160);
  }
};

QPoint Rounded(QPointF p) {
  return QPoint(RoundHalfEvenInt(p.x()), RoundHalfEvenInt(p.y()));
}

TFixedPoint Fixed(QPoint p) {
  return TFixedPoint{p.x() * kFixedOne, p.y() * kFixedOne};
}

} // namespace

ShapeEditor::ShapeEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
                         QWidget *parent)
    : KindEditor(app, state, dialogs, decoder, TLayer::KindShape, QStringLiteral("Shape"),
                 kWindowSize, EditorBackground(), parent) {
  // The controls are built after the base constructor has made the shared widgets, such as
  // display, that they are placed around.
  BuildControls();
}

ShapeEditor::~ShapeEditor() {
  // If the window goes away during creation, the display would otherwise keep the mouse grab.
  if (QWidget::mouseGrabber() == display) display->releaseMouse();
}

void ShapeEditor::BuildControls() {
  LayerEditorPlaces places;
  places.opacityKnobTop = 326;
  places.opacityLabel = {497, 326, 48, 16};
  places.rotationKnobTop = 373;
  places.rotationLabel = {497, 374, 48, 16};
  places.turnsSpin = {679, 350, 50, 20};
  // Shapes are neither tiled nor placed by presets: those shared controls stay hidden.
  places.tileModeBox = {520, 300, 86, 22};
  // These shared controls still get places, because BuildSharedControls builds them all; they are
  // hidden just below.
  places.tileGapKnobTop = 300;
  places.tileGapLabel = {606, 300, 30, 16};
  places.posXSpin = {660, 11, 70, 21};
  places.posYSpin = {660, 35, 70, 21};
  const int columns[3] = {658, 680, 702}, rows[3] = {250, 272, 294};
  std::copy(columns, columns + 3, places.presetColumns);
  std::copy(rows, rows + 3, places.presetRows);
  places.layerList = {744, 54, 144, 351};
  BuildSharedControls(places);
  display->move(1, 24);
  for (QWidget *w :
       std::initializer_list<QWidget *>{tileModeBox, tileGapKnob, tileGapLabel, posXSpin, posYSpin})
    w->hide();
  for (PictureButton *b : presetButtons) b->hide();
  // The turns box and the rotation spin are the same widget here.
  rotationTurnsSpin = rotationSpin;
  tipsOverlay = new TipsOverlay(display);

  const auto radio = [this](QPoint at, const QString &tip) {
    auto *r = new QRadioButton(this);
    r->move(at);
    r->adjustSize();
    r->setToolTip(tip);
    return r;
  };
  const auto check = [this](QPoint at, const QString &tip) {
    QCheckBox *box = Check(this, at, QString());
    box->setToolTip(tip);
    return box;
  };
  const auto swatch = [this](QRect place, QColor colour) {
    auto *s = new ColorSwatch(colour, this);
    s->setGeometry(place);
    return s;
  };

  lineRadio = radio({496, 61}, QStringLiteral("Line segment"));
  lineRadio->setChecked(true);
  lineArrowCheck = check({544, 64}, QStringLiteral("Arrow"));
  lineArrowSizeSpin = Spin(this, {597, 62, 60, 20}, Offered<&ShapeLayerSettings::ArrowSize>(), 8);
  lineArrowSizeSpin->setToolTip(QStringLiteral("Arrow size"));
  lineCloseCheck = check({544, 89}, QStringLiteral("Close"));
  lineFillCheck = check({600, 109}, QStringLiteral("Fill"));
  lineFillSwatch = swatch({644, 109, 64, 17}, Qt::yellow);
  curveRadio = radio({496, 136}, QStringLiteral("Curve"));
  curveArrowCheck = check({544, 144}, QStringLiteral("Arrow"));
  curveArrowSizeSpin = Spin(this, {597, 142, 60, 20}, Offered<&ShapeLayerSettings::ArrowSize>(), 8);
  curveArrowSizeSpin->setToolTip(QStringLiteral("Arrow size"));
  rectangleRadio = radio({496, 175}, QStringLiteral("Rectangle"));
  rectangleFillCheck = check({544, 182}, QStringLiteral("Fill"));
  rectangleFillSwatch = swatch({603, 181, 64, 17}, Qt::yellow);
  ellipseRadio = radio({496, 213}, QStringLiteral("Ellipse"));
  ellipseFillCheck = check({544, 220}, QStringLiteral("Fill"));
  ellipseFillSwatch = swatch({603, 219, 64, 17}, Qt::yellow);
  drawColorSwatch = swatch({563, 274, 64, 17}, Qt::red);
  lineWidthSpin = Spin(this, {664, 272, 50, 20}, Offered<&ShapeLayerSettings::LineWidth>(), 2);
  lineWidthSpin->setToolTip(QStringLiteral("Line width in pixels"));
  addLayerButton = ImageButton(ArtworkButton::Add, {647, 409, 64, 29}, "Add a shape", "Add");
  // Both names refer to the one Add button.
  addShapeButton = addLayerButton;
  // This runs before any signal is connected, so it only sets which controls are enabled for the
  // default line choice.
  onShapeRadioToggled();

  connect(addLayerButton, &PictureButton::Clicked, this, &ShapeEditor::onAddLayerClicked);
  for (QRadioButton *r : {lineRadio, curveRadio, rectangleRadio, ellipseRadio})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) onShapeRadioToggled();
    });
  connect(lineArrowCheck, &QCheckBox::toggled, this, &ShapeEditor::onLineArrowToggled);
  connect(lineCloseCheck, &QCheckBox::toggled, this, &ShapeEditor::onLineCloseToggled);
  // Unlike the others, the line's fill is written also while a layer is being loaded.
  connect(lineFillCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditShape([on](ShapeLayerSettings &s) { s.Filled = on; }, true); });
  for (QCheckBox *box : {rectangleFillCheck, ellipseFillCheck})
    connect(box, &QCheckBox::toggled, this,
            [this](bool on) { EditShape([on](ShapeLayerSettings &s) { s.Filled = on; }); });
  connect(curveArrowCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditShape([on](ShapeLayerSettings &s) { s.Arrow = on; }); });
  for (QSpinBox *spin : {lineArrowSizeSpin, curveArrowSizeSpin})
    connect(spin, &QSpinBox::valueChanged, this,
            [this](int v) { EditShape([v](ShapeLayerSettings &s) { s.ArrowSize = v; }); });
  connect(lineWidthSpin, &QSpinBox::valueChanged, this, &ShapeEditor::onLineWidthChanged);
  for (ColorSwatch *s : {lineFillSwatch, rectangleFillSwatch, ellipseFillSwatch, drawColorSwatch}) {
    connect(s, &ColorSwatch::Released, this, [this, s] { onSwatchReleased(s); });
    // The filter lets a middle-button release on a swatch open the colour chooser as well (see
    // eventFilter).
    s->installEventFilter(this);
  }
}

// ---- state ----

bool ShapeEditor::InCreationMode() const {
  // Creation mode is nothing but this cursor shape. Setting the display cursor anywhere else
  // changes the mode too.
  return display->cursor().shape() == Qt::CrossCursor;
}

int ShapeEditor::HandleHalfSize() const {
  // For a 1920-pixel-wide frame: 1920/320 = 6, plus 7 = 13, so a handle is hit within 13 pixels of
  // its point.
  return RoundHalfEvenInt(app_.EditorFrame.width() / 320.0) + 7;
}

int ShapeEditor::ChosenShapeType() const {
  // When no radio is checked, the result falls through to 0, the line.
  if (ellipseRadio->isChecked()) return 3;
  if (rectangleRadio->isChecked()) return 2;
  if (curveRadio->isChecked()) return 1;
  return 0;
}

void ShapeEditor::HideAllHandles() {
  for (TLayer *layer : app_.LayerList) {
    if (layer->Kind != TLayer::KindShape) continue;
    auto *shape = static_cast<TShapeLayer *>(layer);
    shape->ShowHandles = false;
    shape->ActivePoint = -1;
  }
}

int ShapeEditor::ShapeAt(QPointF p) const {
  // The first hit in list order wins.
  for (int i = 0; i < app_.LayerList.size(); ++i)
    if (Pickable(i) && HitShape(*static_cast<const TShapeLayer *>(app_.LayerList[i]), p)) return i;
  return -1;
}

int ShapeEditor::HandleAt(QPointF p, int half) const {
  const TShapeLayer *layer = CurrentShapeLayer();
  if (layer == nullptr) return -1;
  const std::vector<TFixedPoint> &points = layer->Settings.Points;
  for (size_t i = 0; i < points.size(); ++i) {
    // Each point is turned back from fixed point into frame pixels and tested against a square of
    // side 2*half. On overlap, the lower index wins.
    const double x = points[i].X / double(kFixedOne), y = points[i].Y / double(kFixedOne);
    if (InBox(p, x - half, x + half, y - half, y + half)) return static_cast<int>(i);
  }
  return -1;
}

QPointF ShapeEditor::Confined(QPointF p) const {
  // With no frame or an empty display, the point is returned unchanged.
  if (display->Frame().isNull() || display->width() <= 0 || display->height() <= 0) return p;
  const QPointF lo = display->ToFrame(QPointF(0, 0));
  const QPointF hi = display->ToFrame(QPointF(display->width() - 1, display->height() - 1));
  // The point is clamped to the part of the frame that the display shows, found by mapping its
  // corner pixels through ToFrame.
  return {std::clamp(p.x(), lo.x(), hi.x()), std::clamp(p.y(), lo.y(), hi.y())};
}

// ---- controls ----

void ShapeEditor::onShapeRadioToggled() {
  const bool line = lineRadio->isChecked(), curve = curveRadio->isChecked();
  const bool rectangle = rectangleRadio->isChecked(), ellipse = ellipseRadio->isChecked();
  // Only the controls of the chosen type are enabled.
  for (QWidget *w : std::initializer_list<QWidget *>{lineArrowCheck, lineArrowSizeSpin,
                                                     lineCloseCheck, lineFillCheck, lineFillSwatch})
    w->setEnabled(line);
  curveArrowCheck->setEnabled(curve);
  curveArrowSizeSpin->setEnabled(curve);
  rectangleFillCheck->setEnabled(rectangle);
  rectangleFillSwatch->setEnabled(rectangle);
  ellipseFillCheck->setEnabled(ellipse);
  ellipseFillSwatch->setEnabled(ellipse);
}

void ShapeEditor::onLineArrowToggled(bool on) {
  // An arrow head and a closed line exclude each other.
  if (on) {
    // Unchecking Close fires onLineCloseToggled(false), which writes Closed = false before Arrow
    // is written here. Turning the arrow off changes no enabled state.
    lineCloseCheck->setChecked(false);
    lineArrowSizeSpin->setEnabled(true);
    lineFillCheck->setEnabled(false);
    lineFillSwatch->setEnabled(false);
  }
  EditShape([on](ShapeLayerSettings &s) { s.Arrow = on; });
}

void ShapeEditor::onLineCloseToggled(bool on) {
  if (on) {
    // This is the mirror of onLineArrowToggled: unchecking Arrow writes Arrow = false through its
    // own slot.
    lineArrowCheck->setChecked(false);
    lineArrowSizeSpin->setEnabled(false);
    lineFillCheck->setEnabled(true);
    lineFillSwatch->setEnabled(true);
  }
  EditShape([on](ShapeLayerSettings &s) { s.Closed = on; });
}

void ShapeEditor::onLineWidthChanged(int width) {
  // A wider pen costs more at every point: the selected shape's points bound its width.
  TLayer *selected = SelectedListLayer();
  if (!state_.LoadingControls && selected != nullptr && selected->Kind == TLayer::KindShape) {
    const int points =
        static_cast<int>(static_cast<TShapeLayer *>(selected)->Settings.Points.size());
    // If the current point count does not fit this width, the width is cut to kMaxShapeInk /
    // points by integer division, and the spin is set to match.
    if (points > MaxShapePoints(width)) {
      const int widest = kMaxShapeInk / points;
      dialogs_.Tips(this, QString("A shape of %1 points takes a line at most %2 pixels wide.")
                              .arg(points)
                              .arg(widest));
      // Blocking keeps the corrective setValue from running this slot again.
      const QSignalBlocker block(lineWidthSpin);
      lineWidthSpin->setValue(widest);
      width = widest;
    }
  }
  EditShape([width](ShapeLayerSettings &s) { s.LineWidth = width; });
}

void ShapeEditor::EditShape(const std::function<void(ShapeLayerSettings &)> &write,
                            bool evenWhileLoading) {
  // Control writes caused by loading a layer are dropped unless evenWhileLoading is set. The write
  // goes only to a selected shape layer.
  if (state_.LoadingControls && !evenWhileLoading) return;
  TLayer *selected = SelectedListLayer();
  if (selected == nullptr || selected->Kind != TLayer::KindShape) return;
  write(static_cast<TShapeLayer *>(selected)->Settings);
  if (state_.LoadingControls) return; // the loading goes on; it renders when it is done
  RenderPreview();
}

void ShapeEditor::onSwatchReleased(ColorSwatch *swatch) {
  const std::optional<QColor> chosen = dialogs_.ChooseColor(this, swatch->Color());
  // A cancelled dialog (no value) or an invalid colour leaves both the swatch and the layer
  // unchanged.
  if (!chosen || !chosen->isValid()) return;
  swatch->SetColor(*chosen);
  const TColor colour = TColorFromColor(*chosen);
  // The draw colour swatch sets the line colour; the three fill swatches all set FillColor.
  const bool pen = swatch == drawColorSwatch;
  EditShape([colour, pen](ShapeLayerSettings &s) { (pen ? s.LineColor : s.FillColor) = colour; });
}

void ShapeEditor::onPositionChanged() {
  // The hidden position boxes: the layer takes them, its keys do not.
  if (state_.LoadingControls) return;
  TShapeLayer *layer = CurrentShapeLayer();
  if (layer == nullptr) return;
  // Only the layer's settings change; the keys are not written.
  layer->Settings.PosX = posXSpin->value();
  layer->Settings.PosY = posYSpin->value();
  RenderPreview();
}

std::optional<QPointF> ShapeEditor::PresetPosition(TLayer &, int, int, double, double) {
  return std::nullopt; // the window has no presets
}

void ShapeEditor::ShowShapeControls(int shapeType, const ShapeLayerSettings &v) {
  // While the scope lasts, the controls' change signals write nothing back, except the line's fill
  // check, which passes evenWhileLoading.
  LoadingScope loading(state_);
  drawColorSwatch->SetColor(ColorFromTColor(v.LineColor));
  lineWidthSpin->setValue(v.LineWidth);
  QRadioButton *const radios[4] = {lineRadio, curveRadio, rectangleRadio, ellipseRadio};
  // Checking the radio fires its toggled signal, which enables the controls of that type. An
  // out-of-range type leaves the radios as they are.
  if (shapeType >= 0 && shapeType < 4) radios[shapeType]->setChecked(true);
  switch (shapeType) {
  case 0:
    lineArrowCheck->setChecked(v.Arrow);
    lineArrowSizeSpin->setValue(v.ArrowSize);
    lineCloseCheck->setChecked(v.Closed);
    lineFillCheck->setChecked(v.Filled);
    lineFillSwatch->SetColor(ColorFromTColor(v.FillColor));
    break;
  case 1:
    curveArrowCheck->setChecked(v.Arrow);
    curveArrowSizeSpin->setValue(v.ArrowSize);
    break;
  case 2:
    rectangleFillCheck->setChecked(v.Filled);
    rectangleFillSwatch->SetColor(ColorFromTColor(v.FillColor));
    break;
  case 3:
    ellipseFillCheck->setChecked(v.Filled);
    ellipseFillSwatch->SetColor(ColorFromTColor(v.FillColor));
    break;
  default:
    break;
  }
}

void ShapeEditor::ShowAnimated(const ShapeLayerSettings &values) {
  // The type comes from the current layer, while the values may be the animated ones passed in.
  if (const TShapeLayer *layer = CurrentShapeLayer()) ShowShapeControls(layer->ShapeType, values);
  KindEditor::ShowAnimated(values);
}

void ShapeEditor::LoadLayerControls(TLayer &base) {
  auto &layer = static_cast<TShapeLayer &>(base);
  // A layer still taking its points keeps its handles hidden.
  if (!layer.Creating) {
    layer.ShowHandles = true;
    layer.ActivePoint = -1;
  }
  LoadingScope loading(state_);
  ShowAnimated(layer.Settings);
}

void ShapeEditor::onLayerListSelected(int row) {
  // At most one shape shows its handles: the selected one.
  HideAllHandles();
  KindEditor::onLayerListSelected(row);
}

// ---- creating a shape ----

void ShapeEditor::onAddLayerClicked() {
  if (LayerLimitReached()) return;
  // FinishCreation works on LayerList[0], so an unfinished shape must be ended before the new
  // layer is inserted.
  if (InCreationMode()) FinishCreation();
  const int type = ChosenShapeType();
  auto *layer = new TShapeLayer(type); // one point at (0, 0)
  ShapeLayerSettings &s = layer->Settings;
  // The new layer starts at 50/50 in the same percent units used for PosX and PosY in
  // FinishCreation, fully opaque, unrotated and with no key selected.
  s.PosX = 50;
  s.PosY = 50;
  s.LineColor = TColorFromColor(drawColorSwatch->Color());
  s.LineWidth = lineWidthSpin->value();
  s.Opacity = 255;
  s.Rotation = s.AppliedRotation = 0;
  s.RotationDial = 0;
  s.CurrentKey = -1;
  // Only the options of the chosen type are copied from the controls; the others keep what
  // TShapeLayer gives them.
  switch (type) {
  case 0:
    s.Arrow = lineArrowCheck->isChecked();
    s.Closed = lineCloseCheck->isChecked();
    s.ArrowSize = lineArrowSizeSpin->value();
    s.Filled = lineFillCheck->isChecked();
    s.FillColor = TColorFromColor(lineFillSwatch->Color());
    break;
  case 1:
    s.Arrow = curveArrowCheck->isChecked();
    s.ArrowSize = curveArrowSizeSpin->value();
    break;
  case 2:
    s.Filled = rectangleFillCheck->isChecked();
    s.FillColor = TColorFromColor(rectangleFillSwatch->Color());
    break;
  default:
    s.Filled = ellipseFillCheck->isChecked();
    s.FillColor = TColorFromColor(ellipseFillSwatch->Color());
    break;
  }
  HideAllHandles();
  layer->Creating = true;
  InsertNewLayer(layer);

  // The points go where the user clicks on the display; the display keeps the mouse meanwhile.
  display->setCursor(Qt::CrossCursor);
  // Qt grabs the mouse only for a visible widget.
  if (display->isVisible()) display->grabMouse();
  RenderPreview();
}

void ShapeEditor::EndCreationMode() {
  if (QWidget::mouseGrabber() == display) display->releaseMouse();
  display->setCursor(Qt::ArrowCursor);
}

void ShapeEditor::ShowTips() {
  tipsShown_ = true;
  tipsOverlay->setGeometry(display->rect());
  tipsOverlay->show();
  tipsOverlay->raise();
  tipsOverlay->update();
}

void ShapeEditor::PlacePoint(Qt::MouseButton button, QPointF framePoint) {
  const QPoint p = Rounded(framePoint);
  state_.MouseIsDown = true;
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
  // A right click ends creation whatever layer is current.
  if (button == Qt::RightButton) {
    FinishCreation();
    return;
  }
  TShapeLayer *layer = CurrentShapeLayer();
  if (button != Qt::LeftButton || layer == nullptr || !layer->Creating) return;
  std::vector<TFixedPoint> &points = layer->Settings.Points;
  placingPoints_ = true;
  // A new layer holds one point at (0,0). The first click moves it to A and pushes a copy: [A, A].
  // A move makes it [A, m], and a click at B makes [A, B, B]. A right click then pops the trailing
  // point, leaving [A, B].
  if (points.empty()) points.push_back({});
  points.back() = Fixed(p);
  const bool box = layer->ShapeType == 2 || layer->ShapeType == 3;
  // For a box, the second click overwrites the trailing point, leaving [A, B] with no extra point.
  // That is why creation ends here without the pop in FinishCreation.
  if (box && points.size() == 2) {
    // Two corners make a rectangle or an ellipse: finished without a right click.
    placingPoints_ = false;
    layer->Creating = false;
    EndCreationMode();
    layer->ShowHandles = true;
    layer->ActivePoint = -1;
    RenderPreview();
    return;
  }
  const int most = MaxShapePoints(layer->Settings.LineWidth);
  // After k clicks the list holds k points before the push. Once k reaches the limit, an extra
  // point is pushed so that FinishCreation's pop leaves exactly k.
  if (static_cast<int>(points.size()) >= most) {
    // No room for another point: the shape ends with this one, as a right click would end it.
    const QString why = most < kMaxShapePoints
                            ? QString("A line %1 pixels wide holds at most %2 points.")
                                  .arg(layer->Settings.LineWidth)
                                  .arg(most)
                            : QString("A shape holds at most %1 points.").arg(kMaxShapePoints);
    points.push_back(Fixed(p)); // the one the finish drops
    FinishCreation();
    dialogs_.Tips(this, why);
    return;
  }
  points.push_back(Fixed(p)); // follows the mouse until the next click
}

void ShapeEditor::FinishCreation() {
  placingPoints_ = false;
  display->setFocus();
  EndCreationMode();
  // If nothing is being created at LayerList[0], there is only a repaint.
  if (app_.LayerList.isEmpty() || app_.LayerList[0]->Kind != TLayer::KindShape) {
    RenderPreview();
    return;
  }
  auto *layer = static_cast<TShapeLayer *>(app_.LayerList[0]);
  if (!layer->Creating) {
    RenderPreview();
    return;
  }
  std::vector<TFixedPoint> &points = layer->Settings.Points;
  if (!points.empty()) points.pop_back(); // the one that followed the mouse
  layer->Creating = false;
  // A curve needs three points and the other types two. A shape with fewer is removed entirely,
  // from both LayerList and the list widget.
  const size_t needed = layer->ShapeType == 1 ? 3 : 2;
  if (points.size() < needed) {
    app_.LayerList.takeAt(0)->Dispose();
    {
      const QSignalBlocker block(layerList);
      // Signals are blocked so removing the item triggers no selection handling before the row is
      // chosen below.
      delete layerList->takeItem(0);
    }
    if (layerList->count() > 0) {
      layerList->setFocus();
      SelectRow(0);
      app_.CurrentLayer = 0;
    } else {
      SelectRow(-1);
      app_.CurrentLayer = -1;
    }
  } else {
    const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
    if ((layer->ShapeType == 0 || layer->ShapeType == 1) && w > 0 && h > 0) {
      const QPointF smallest = SmallestXY(points, static_cast<int>(points.size()) - 1);
      // For lines and curves, the position becomes the smallest point as a percent of the frame: x
      // 480 in a 1920-wide frame gives PosX 25.
      layer->Settings.PosX = 100 * smallest.x() / w;
      layer->Settings.PosY = 100 * smallest.y() / h;
      // The scope keeps the spins' changes from reaching onPositionChanged.
      LoadingScope loading(state_);
      posXSpin->setValue(layer->Settings.PosX);
      posYSpin->setValue(layer->Settings.PosY);
    }
    layer->ShowHandles = true;
    layer->ActivePoint = -1;
  }
  timeline->PaintTimeline();
  RenderPreview();
}

// ---- the display ----

void ShapeEditor::RenderPreview() {
  // The tips overlay is hidden on every render.
  if (tipsOverlay != nullptr) tipsOverlay->hide(); // until the display shows the next frame
  LayerEditor::RenderPreview();
}

void ShapeEditor::onDisplayMousePressed(Qt::MouseButton button, QPointF framePoint) {
  if (InCreationMode()) {
    PlacePoint(button, Confined(framePoint));
    return;
  }
  state_.MouseIsDown = true;
  TShapeLayer *current = CurrentShapeLayer();
  // The hand cursor, set on hover over a handle of an unrotated shape, picks that handle. Any
  // other press hides all handles and selects the shape under the mouse, if any.
  if (display->cursor().shape() == Qt::PointingHandCursor && current != nullptr &&
      current->Settings.Rotation == 0 && current->ShowHandles) {
    const int point = HandleAt(framePoint, HandleHalfSize());
    if (point >= 0) current->ActivePoint = point;
  } else {
    HideAllHandles();
    const int hit = ShapeAt(framePoint);
    if (hit >= 0) {
      app_.CurrentLayer = hit;
      SelectRow(hit);
      static_cast<TShapeLayer *>(app_.LayerList[hit])->ShowHandles = true;
    }
  }
  const QPoint p = Rounded(framePoint);
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
  RenderPreview();
}

void ShapeEditor::onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                      QPointF framePoint) {
  const bool creating = InCreationMode();
  const QPointF at = creating ? Confined(framePoint) : framePoint;
  const QPoint p = Rounded(at);

  // The tips show once, on the first move while the shape at the top of the list still has its
  // single starting point.
  if (!tipsShown_ && SelectedListLayer() != nullptr && !app_.LayerList.isEmpty() &&
      app_.LayerList[0]->Kind == TLayer::KindShape && CurrentShapeLayer() != nullptr &&
      CurrentShapeLayer()->Settings.Points.size() == 1)
    ShowTips();

  if (creating) {
    TShapeLayer *layer = CurrentShapeLayer();
    if (!placingPoints_ || layer == nullptr || layer->Settings.Points.empty()) return;
    // The trailing point follows the mouse and is redrawn each move.
    layer->Settings.Points.back() = Fixed(p); // the rubber band
    RenderPreview();
    return;
  }

  TShapeLayer *current = CurrentShapeLayer();
  // With no drag in progress, only the cursor is chosen, and that cursor decides what the next
  // drag does.
  if (buttons == Qt::NoButton || !state_.MouseIsDown) {
    Qt::CursorShape shape = ShapeAt(at) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor;
    // Handles are neither drawn nor usable on a turned shape.
    if (current != nullptr && current->ShowHandles && current->Settings.Rotation == 0 &&
        HandleAt(at, kHoverHalfSize) >= 0)
      shape = Qt::PointingHandCursor;
    display->setCursor(shape);
    return;
  }
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  if (current == nullptr || !current->ShowHandles || w <= 0 || h <= 0) return;

  int dx = p.x() - state_.LastMouseX, dy = p.y() - state_.LastMouseY;
  bool moveX = true, moveY = true;
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    // The axis origin is fixed at the first Shift move of a drag and cleared on release.
    if (!axisOrigin_) axisOrigin_ = p;
    // Only along the axis in which the mouse is farther from the drag's first point.
    moveX = std::abs(p.x() - axisOrigin_->x()) > std::abs(p.y() - axisOrigin_->y());
    moveY = !moveX;
  }
  if (!moveX) dx = 0;
  if (!moveY) dy = 0;

  ShapeLayerSettings &s = current->Settings;
  const int k = s.CurrentKey;
  ShapeLayerSettings *key = k >= 0 && k < static_cast<int>(current->Keys.size())
                                ? current->Keys[size_t(k)].get()
                                : nullptr;
  const Qt::CursorShape cursor = display->cursor().shape();
  if (cursor == Qt::SizeAllCursor) {
    // The percent is turned into pixels, moved, and turned back: PosX 25 in a 1920-wide frame is
    // 480; with dx 10 that gives 490, or about 25.52%.
    if (moveX) s.PosX = (RoundHalfEven(s.PosX / 100 * w) + dx) / w * 100;
    if (moveY) s.PosY = (RoundHalfEven(s.PosY / 100 * h) + dy) / h * 100;
    {
      LoadingScope loading(state_);
      posXSpin->setValue(s.PosX);
      posYSpin->setValue(s.PosY);
    }
    // A selected key's points move, not the layer's: the layer shows what the keys say.
    for (TFixedPoint &point : key != nullptr ? key->Points : s.Points) {
      point.X += dx * kFixedOne;
      point.Y += dy * kFixedOne;
    }
  } else if (cursor == Qt::PointingHandCursor && s.Rotation == 0) {
    const int i = current->ActivePoint;
    if (i < 0 || i >= static_cast<int>(s.Points.size())) return;
    // A handle drag moves the layer's own point. The selected key's matching point then copies the
    // moved axes.
    TFixedPoint &point = s.Points[size_t(i)];
    point.X += dx * kFixedOne;
    point.Y += dy * kFixedOne;
    // Keys of one shape hold as many points as the layer; one with fewer is left alone.
    if (key != nullptr && i < static_cast<int>(key->Points.size())) {
      if (moveX) key->Points[size_t(i)].X = point.X;
      if (moveY) key->Points[size_t(i)].Y = point.Y;
    }
  } else {
    return;
  }
  RenderPreview();
  // The last position advances only when a move was applied; the early returns keep the old one,
  // so the next delta counts from there.
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
}

void ShapeEditor::onDisplayMouseReleased() {
  state_.MouseIsDown = false;
  // The Shift axis is chosen afresh on each drag.
  axisOrigin_.reset();
}

void ShapeEditor::keyPressEvent(QKeyEvent *event) {
  // Escape ends creation only while points are being placed; otherwise the base class handles the
  // key.
  if (event->key() == Qt::Key_Escape && placingPoints_) {
    FinishCreation();
    event->accept();
    return;
  }
  KindEditor::keyPressEvent(event);
}

bool ShapeEditor::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
    // A middle-button release on any swatch opens its chooser. The event still goes on to the base
    // filter.
    for (ColorSwatch *s : {lineFillSwatch, rectangleFillSwatch, ellipseFillSwatch, drawColorSwatch})
      if (watched == s) onSwatchReleased(s);
  }
  return KindEditor::eventFilter(watched, event);
}

// ---- closing ----

void ShapeEditor::done(int result) {
  // A shape still waiting for its points ends as a right click would end it.
  if (InCreationMode()) FinishCreation();
  // No shape keeps its handles shown once the window closes.
  HideAllHandles();
  KindEditor::done(result);
}

} // namespace orv
