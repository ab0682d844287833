/*
 * Builds the shared part of the text, image and shape layer editors and keeps the preview, the
 * layer list, the knobs and the position boxes in step with the current layer in app_. Clicks on
 * the list, the knobs, the presets and the display change app_.CurrentLayer or a layer's record,
 * then call RenderPreview, which has the timeline compose app_.EditorFrame and hands it to the
 * display. Values shown in controls are set inside a LoadingScope, so handlers that check
 * state_.LoadingControls do not write them back. KindEditor writes each kind's settings record
 * and, between keys, keeps values typed into the boxes beside the keys until the playhead, the
 * current layer or its keys change.
 */
#include "editors/layer_editor.h"
#include "editors/field_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <cmath>

#include "core/limits.h"
#include "core/rounding.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "layers/animation.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// The freeze toggle: an open padlock (others free) or a closed one (others frozen).
QImage LockStrip(QSize size, bool closed) {
  const Artwork::Colors &c = Artwork::Theme();
  QImage strip = Artwork::CaptionStrip(QString(), size);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  // Four frames side by side, each size.width() wide; only the fourth uses the disabled colour.
  for (int k = 0; k < 4; ++k) {
    // A closed padlock is drawn in a lightened accent colour, an open one in the text colour.
    const QColor ink = k == 3 ? c.disabled : closed ? c.accent.lighter(140) : c.text;
    const qreal x0 = k * size.width();
    const QRectF body(x0 + size.width() * 0.25, size.height() * 0.48, size.width() * 0.5,
                      size.height() * 0.34);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(body.left() + body.width() * 0.18, size.height() * 0.2,
                         body.width() * 0.64, body.height() * 1.1);
    if (closed) {
      p.drawArc(shackle, 0, 180 * 16);
    } else {
      // The open shackle is shifted right by about a third of the body and up by 1.5 px, so it
      // seems lifted from the body.
      p.drawArc(shackle.translated(body.width() * 0.35, -1.5), 0, 180 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(body, 1.5, 1.5);
  }
  return strip;
}

// Inclusive on all four edges: a point on Right or Bottom still counts as inside.
bool BoundsHold(const TRect32 &b, QPoint p) {
  return p.x() >= b.Left && p.x() <= b.Right && p.y() >= b.Top && p.y() <= b.Bottom;
}

// Half-to-even rounding, so 2.5 becomes 2 and 3.5 becomes 4.
QPoint Rounded(QPointF p) {
  return QPoint(RoundHalfEvenInt(p.x()), RoundHalfEvenInt(p.y()));
}

// While it lives, a layer's keys make way for one key holding other values, at the first
// key's time so that the clocks running from it (scrolling, animated pictures) keep their
// origin. Main thread only: nothing else draws the editors' layers.
template <typename Layer> class StandInKey {
public:
  using Record = std::remove_reference_t<decltype(std::declval<Layer>().Settings)>;
  // The single key is built before the swap, because ClockOrigin still reads the layer's real
  // keys.
  StandInKey(Layer &layer, const Record &values) : layer_(layer) {
    keys_.push_back(std::make_unique<Record>(values));
    keys_.front()->KeyTime = ClockOrigin(layer.Keys);
    std::swap(keys_, layer_.Keys);
  }
  // Swapping back gives the layer its real keys again; copying is deleted so this happens exactly
  // once per object.
  ~StandInKey() { std::swap(keys_, layer_.Keys); }
  StandInKey(const StandInKey &) = delete;
  StandInKey &operator=(const StandInKey &) = delete;

private:
  Layer &layer_;
  KeyList<Record> keys_;
};

} // namespace

// A modal dialog of fixed size; the subclass then calls BuildSharedControls to fill it.
LayerEditor::LayerEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
                         int kind, const QString &title, QSize size, QImage background,
                         QWidget *parent)
    : QDialog(parent), app_(app), state_(state), dialogs_(dialogs), decoder_(decoder), kind_(kind),
      background_(std::move(background)) {
  setWindowTitle(title);
  setFixedSize(size);
  setModal(true);
  // CustomizeWindowHint with only WindowTitleHint asks for a title bar without the default window
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
}

PictureButton *LayerEditor::ImageButton(ArtworkButton art, QRect place, const QString &tip,
                                        const QString &caption) {
  auto *b = new PictureButton(this);
  b->SetPicture(Artwork::ButtonStrip(art, place.size(), caption));
  b->move(place.topLeft());
  b->setToolTip(tip);
  return b;
}

PictureButton *LayerEditor::Knob(QWidget *parent, int left, int top) {
  auto *knob = new PictureButton(parent);
  knob->SetPicture(Artwork::KnobStrip(QSize(13, 13)));
  knob->move(left, top);
  return knob;
}

QLabel *LayerEditor::ValueLabel(QWidget *parent, QRect place) {
  auto *label = new QLabel(QStringLiteral("0"), parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QSpinBox *LayerEditor::Spin(QWidget *parent, QRect place, FieldRange range, int value) {
  auto *spin = new QSpinBox(parent);
  SetOffered(spin, range);
  spin->setValue(value);
  spin->setGeometry(place);
  return spin;
}

QCheckBox *LayerEditor::Check(QWidget *parent, QPoint at, const QString &text) {
  auto *box = new QCheckBox(text, parent);
  box->move(at);
  // Sizes the box to fit its text, since only a position is given.
  box->adjustSize();
  return box;
}

void LayerEditor::BuildSharedControls(const LayerEditorPlaces &at) {
  display = new FrameDisplayView(this);
  display->setGeometry(0, 24, 481, 361);

  // The opacity knob starts at the right end and the rotation knob at the left, matching the
  // labels' "0" as set in onActivated.
  opacityKnob = Knob(this, kKnobMax, at.opacityKnobTop);
  opacityLabel = ValueLabel(this, at.opacityLabel);
  rotationKnob = Knob(this, kKnobMin, at.rotationKnobTop);
  rotationLabel = ValueLabel(this, at.rotationLabel);
  rotationSpin = Spin(this, at.turnsSpin, {1, 10000}, 1);
  rotationSpin->setToolTip(QStringLiteral("Number of turns"));
  tileModeBox = new QComboBox(this);
  tileModeBox->addItems({QStringLiteral("General"), QStringLiteral("Tile")});
  tileModeBox->setGeometry(at.tileModeBox);
  tileGapKnob = Knob(this, kTileKnobMin, at.tileGapKnobTop);
  tileGapLabel = ValueLabel(this, at.tileGapLabel);

  posXSpin = new QDoubleSpinBox(this);
  posYSpin = new QDoubleSpinBox(this);
  for (QDoubleSpinBox *spin : {posXSpin, posYSpin}) {
    // Every kind places its layers alike.
    SetOffered(spin, Offered<&TextLayerSettings::PosX>());
    spin->setDecimals(2);
    spin->setSingleStep(1);
  }
  posXSpin->setGeometry(at.posXSpin);
  posYSpin->setGeometry(at.posYSpin);
  posXSpin->setValue(10);
  posYSpin->setValue(50);
  // Preset i sits in column i % 3 and row i / 3; the handler gets i + 1, so presets are numbered
  // 1..9 row by row.
  for (int i = 0; i < 9; ++i) {
    presetButtons[i] = new PictureButton(this);
    presetButtons[i]->SetPicture(Artwork::PlacementStrip(i, QSize(14, 14)));
    presetButtons[i]->move(at.presetColumns[i % 3], at.presetRows[i / 3]);
    connect(presetButtons[i], &PictureButton::Clicked, this, [this, i] { onPresetClicked(i + 1); });
  }

  layerList = new LayerListView(app_, kind_, this);
  layerList->setGeometry(at.layerList);
  // Hidden until there is a layer; onActivated and InsertNewLayer show it.
  layerList->hide();
  deleteLayerButton = ImageButton(ArtworkButton::Delete, {788, 413, 22, 22}, "Delete");
  moveUpButton = ImageButton(ArtworkButton::MoveUp, {821, 413, 22, 22}, "Move up");
  moveDownButton = ImageButton(ArtworkButton::MoveDown, {854, 413, 22, 22}, "Move down");
  freezeButton = new PictureButton(this);
  freezeButton->SetPicture(LockStrip(QSize(22, 22), false));
  // Both lock buttons share one spot; onFreezeClicked keeps exactly one of them visible.
  freezeButton->move(755, 413);
  freezeButton->setToolTip(QStringLiteral("Freeze others"));
  unfreezeButton = new PictureButton(this);
  unfreezeButton->SetPicture(LockStrip(QSize(22, 22), true));
  // Hidden at first, so others start unfrozen.
  unfreezeButton->move(755, 413);
  unfreezeButton->setToolTip(QStringLiteral("Others are frozen"));
  unfreezeButton->hide();
  closeButton = ImageButton(ArtworkButton::Close, {799, 556, 67, 22}, "Close", "Close");

  timeline = new TimelinePanel(this, *this, app_, state_, decoder_, dialogs_);

  // The timeline's close request rejects the dialog while the Close button accepts it; done
  // handles both alike.
  connect(timeline, &TimelinePanel::CloseRequested, this, &QDialog::reject);
  connect(closeButton, &PictureButton::Clicked, this, &QDialog::accept);
  connect(deleteLayerButton, &PictureButton::Clicked, this, &LayerEditor::onDeleteLayerClicked);
  connect(moveUpButton, &PictureButton::Clicked, this, &LayerEditor::onMoveUpClicked);
  connect(moveDownButton, &PictureButton::Clicked, this, &LayerEditor::onMoveDownClicked);
  connect(freezeButton, &PictureButton::Clicked, this, &LayerEditor::onFreezeClicked);
  connect(unfreezeButton, &PictureButton::Clicked, this, &LayerEditor::onFreezeClicked);
  connect(layerList, &QListWidget::currentRowChanged, this, &LayerEditor::onLayerListSelected);
  // A press redraws the list rows and the preview even when the current row does not change.
  connect(layerList, &LayerListView::RowPressed, this, [this] {
    layerList->viewport()->update();
    RenderPreview();
  });
  connect(posXSpin, &QDoubleSpinBox::valueChanged, this, [this] { onPositionChanged(); });
  connect(posYSpin, &QDoubleSpinBox::valueChanged, this, [this] { onPositionChanged(); });
  connect(rotationSpin, &QSpinBox::valueChanged, this, [this] { onTurnsChanged(); });
  for (PictureButton *knob : {opacityKnob, rotationKnob, tileGapKnob}) ConnectKnob(knob);
  connect(
      display, &FrameDisplayView::Pressed, this,
      [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPointF p) { onDisplayMousePressed(b, p); });
  connect(display, &FrameDisplayView::Moved, this,
          [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPointF p) {
            onDisplayMouseMoved(b, m, p);
          });
  connect(display, &FrameDisplayView::Released, this, [this] { onDisplayMouseReleased(); });
}

void LayerEditor::ConnectKnob(PictureButton *knob) {
  connect(knob, &PictureButton::MousePressed, this,
          [this, knob](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
            onKnobMousePressed(knob, global);
          });
  connect(knob, &PictureButton::MouseMoved, this,
          [this, knob](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint, QPoint global) {
            // Moves without the left button held are ignored, so hovering over a knob never drags
            // it.
            if (buttons & Qt::LeftButton) onKnobMouseMoved(knob, global);
          });
  connect(knob, &PictureButton::MouseReleased, this, [this] { onKnobMouseReleased(); });
}

// ---- state helpers ----

TLayer *LayerEditor::CurrentEditedLayer() const {
  // Null when the index is out of range or the layer is of another kind.
  const int i = app_.CurrentLayer;
  if (i < 0 || i >= app_.LayerList.size()) return nullptr;
  TLayer *layer = app_.LayerList[i];
  return layer->Kind == kind_ ? layer : nullptr;
}

TLayer *LayerEditor::SelectedListLayer() {
  const int row = layerList->currentRow();
  // List rows are matched to app_.LayerList by index, and a current row that is not selected
  // counts as none.
  if (row < 0 || row >= app_.LayerList.size() || !layerList->item(row)->isSelected())
    return nullptr;
  return app_.LayerList[row];
}

void LayerEditor::SetOpacityControls(int opacity) {
  // The knob spans kKnobMin..kKnobMax, 160 px; opacity 255 puts it at 551 + 160 = 711 and the
  // label at 100.
  opacityKnob->move(RoundHalfEvenInt(opacity * 0.62745098039215686) + kKnobMin, opacityKnob->y());
  opacityLabel->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
}

void LayerEditor::SetRotationControls(int dial, int64_t rotation) {
  rotationKnob->move(RoundHalfEvenInt(dial * 0.44444444444444444) + kKnobMin, rotationKnob->y());
  rotationLabel->setText(QString::number(dial));
  // A dial of 0 would divide by zero, so the turns box shows 1; dial 90 with rotation 270 shows 3
  // turns.
  rotationSpin->setValue(
      rotationLabel->text() != QStringLiteral("0") ? static_cast<int>(rotation / dial) : 1);
}

void LayerEditor::ShowPlacement(double posX, double posY, int opacity, int dial, int64_t rotation) {
  // The loading guard keeps the spin boxes' valueChanged handlers from writing these values back
  // to the layer.
  LoadingScope loading(state_);
  posXSpin->setValue(posX);
  posYSpin->setValue(posY);
  SetOpacityControls(opacity);
  SetRotationControls(dial, rotation);
}

void LayerEditor::ShowTiling(bool tiled, int gap) {
  LoadingScope loading(state_);
  // Gap 100 moves the knob 72 px, from 639 to the shared maximum 711.
  tileGapKnob->move(RoundHalfEvenInt(gap * 0.72) + kTileKnobMin, tileGapKnob->y());
  tileGapLabel->setText(QString::number(gap));
  tileModeBox->setCurrentIndex(tiled ? 1 : 0);
}

std::pair<int, int64_t> LayerEditor::RotationFromKnob() {
  const int h = rotationKnob->x() - kKnobMin;
  // A knob 80 px from the left gives dial 180, and with 3 turns a rotation of 540.
  const int dial = RoundHalfEvenInt(h * 2.25);
  rotationLabel->setText(QString::number(dial));
  return {dial, RoundHalfEven(h * 2.25 * rotationSpin->value())};
}

// ---- preview ----

void LayerEditor::RenderPreview() {
  // No frame is composed while the application is closing.
  if (app_.AppClosing) return;
  timeline->ComposeFrame();
  display->SetFrame(app_.EditorFrame);
}

void LayerEditor::RepaintLayerList() {
  if (app_.AppClosing) return;
  layerList->viewport()->update();
}

// ---- lifecycle ----

bool LayerEditor::event(QEvent *event) {
  // The base class handles the event first and its result is returned unchanged.
  const bool handled = QDialog::event(event);
  // Once per opening: coming back from a child dialog or a message box keeps the playhead.
  if (event->type() == QEvent::Show) onActivated();
  return handled;
}

void LayerEditor::onActivated() {
  if (app_.AppClosing) return;
  // Typed values may point at a layer from an earlier opening, so they are dropped before anything
  // is loaded.
  ForgetTypedValues();
  {
    LoadingScope loading(state_);
    timeline->ResetControls();
    opacityKnob->move(kKnobMax, opacityKnob->y());
    rotationKnob->move(kKnobMin, rotationKnob->y());
    tileGapKnob->move(kTileKnobMin, tileGapKnob->y());
    opacityLabel->setText(QStringLiteral("0"));
    rotationLabel->setText(QStringLiteral("0"));
    tileGapLabel->setText(QStringLiteral("0"));
    rotationSpin->setValue(1);
    ResetKindControls();
  }
  // If the timeline cannot open its source, the list is neither reloaded nor shown.
  if (!timeline->OpenSource()) return;

  layerList->Reload();
  if (!app_.LayerList.isEmpty()) {
    layerList->show();
    app_.CurrentLayer = static_cast<int>(app_.LayerList.size()) - 1;
    layerList->setFocus();
    // Loads the top layer into the controls; SelectRow sets app_.CurrentLayer to 0.
    SelectRow(0);
  }
  RenderPreview();
}

void LayerEditor::done(int result) {
  // Runs on both accept and reject, so the timeline is closed whichever way the dialog ends.
  timeline->Close();
  ForgetTypedValues();
  QDialog::done(result);
}

void LayerEditor::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

// ---- layers ----

bool LayerEditor::LayerLimitReached() {
  // The message is shown only when the limit is already reached.
  if (app_.LayerList.size() < kMaxLayers) return false;
  dialogs_.Tips(this, QString("A watermark holds at most %1 layers.").arg(kMaxLayers));
  return true;
}

void LayerEditor::InsertNewLayer(TLayer *layer) {
  // Index 0 is the top of the list, and display picking tries it first.
  app_.LayerList.insert(0, layer);
  app_.CurrentLayer = 0;
  {
    // Blocked so the inserted row fires no selection signal; SelectRow loads the layer once,
    // explicitly.
    const QSignalBlocker block(layerList);
    layerList->insertItem(0, QString());
  }
  layerList->show();
  layerList->setFocus();
  SelectRow(0);
  timeline->PaintTimeline();
  RenderPreview();
}

void LayerEditor::SelectRow(int row) {
  {
    // Signals are blocked while the row changes; the load below then runs once for a valid row.
    const QSignalBlocker block(layerList);
    if (row < 0) {
      layerList->setCurrentRow(-1);
      layerList->clearSelection();
    } else {
      layerList->setCurrentRow(row);
    }
  }
  layerList->viewport()->update();
  // For -1 nothing is loaded, and the controls keep what they last showed.
  if (row >= 0) onLayerListSelected(row);
}

void LayerEditor::onLayerListSelected(int row) {
  if (row < 0 || row >= app_.LayerList.size()) return;
  app_.CurrentLayer = row;
  // The current layer changes even for another kind, but only a layer of the edited kind is loaded
  // into the controls.
  if (TLayer *layer = CurrentEditedLayer()) LoadLayerControls(*layer);
  ShowTypedValues();
  timeline->PaintTimeline();
}

void LayerEditor::onDeleteLayerClicked() {
  int current = app_.CurrentLayer;
  if (current < 0 || current >= layerList->count() || current >= app_.LayerList.size()) return;
  // The typed values may point at the layer about to be disposed, so they go first.
  ForgetTypedValues();
  app_.LayerList.takeAt(current)->Dispose();
  {
    const QSignalBlocker block(layerList);
    delete layerList->takeItem(current);
  }
  // Deleting the last row moves selection to the new last row; deleting the only row leaves -1.
  if (current > layerList->count() - 1) --current;
  // A neighbour of another kind is not selected: no row is left current.
  if (current >= 0 && app_.LayerList[current]->Kind != kind_) current = -1;
  app_.CurrentLayer = current;
  SelectRow(current);
  timeline->PaintTimeline();
  RenderPreview();
}

void LayerEditor::onMoveUpClicked() {
  const int current = app_.CurrentLayer;
  if (current <= 0 || current >= app_.LayerList.size()) return;
  // Only app_.LayerList is swapped, then SelectRow moves the current row with the layer.
  app_.LayerList.swapItemsAt(current, current - 1);
  app_.CurrentLayer = current - 1;
  SelectRow(current - 1);
  RenderPreview();
}

void LayerEditor::onMoveDownClicked() {
  const int current = app_.CurrentLayer;
  // The last row cannot move down; both the list's row count and the layer count bound it.
  if (current < 0 || current >= layerList->count() - 1 || current + 1 >= app_.LayerList.size())
    return;
  app_.LayerList.swapItemsAt(current, current + 1);
  app_.CurrentLayer = current + 1;
  SelectRow(current + 1);
  RenderPreview();
}

void LayerEditor::onFreezeClicked() {
  // A visible unfreeze button means others are frozen; Pickable reads the same state.
  const bool freeze = unfreezeButton->isHidden();
  freezeButton->setVisible(!freeze);
  unfreezeButton->setVisible(freeze);
}

void LayerEditor::onPresetClicked(int preset) {
  if (state_.LoadingControls || preset < 1 || preset > 9) return;
  TLayer *layer = CurrentEditedLayer();
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  if (layer == nullptr || w <= 0 || h <= 0) return;
  const std::optional<QPointF> at =
      PresetPosition(*layer, (preset - 1) % 3, (preset - 1) / 3, w, h);
  if (!at) return;
  {
    // Both boxes are set under the loading guard, so onPositionChanged below writes the position
    // once instead of twice.
    LoadingScope loading(state_);
    posXSpin->setValue(at->x());
    posYSpin->setValue(at->y());
  }
  onPositionChanged();
}

// ---- slider knobs ----

void LayerEditor::onKnobMousePressed(PictureButton *, QPoint globalPos) {
  state_.MouseIsDown = true;
  // Knob drags track global screen x, so moving the knob under the mouse does not change the
  // coordinates.
  state_.LastMouseX = globalPos.x();
}

void LayerEditor::onKnobMouseReleased() {
  state_.MouseIsDown = false;
}

int LayerEditor::KnobLowest(PictureButton *knob) const {
  return knob == tileGapKnob ? kTileKnobMin : kKnobMin;
}

void LayerEditor::onKnobMouseMoved(PictureButton *knob, QPoint globalPos) {
  if (!state_.MouseIsDown || layerList->count() == 0) return;
  const int delta = globalPos.x() - state_.LastMouseX;
  const int left = knob->x() + delta;
  // A move past either end is dropped without updating LastMouseX: with the knob at 700, +15 px is
  // ignored until the mouse comes back.
  if (left < KnobLowest(knob) || left > kKnobMax) return;
  knob->move(left, knob->y());
  // The knob moves and its tied knobs follow even when the selected layer is of another kind; only
  // the write below needs a layer.
  KnobDragged(knob, delta);
  state_.LastMouseX = globalPos.x();

  // Writes go to the layer selected in the list, which need not be app_.CurrentLayer.
  TLayer *selected = SelectedListLayer();
  if (selected == nullptr || selected->Kind != kind_) return;
  KnobMoved(*selected, knob, left);
  KnobSettled(knob);
}

// ---- display ----

bool LayerEditor::Pickable(int index) const {
  if (index < 0 || index >= app_.LayerList.size()) return false;
  const TLayer *layer = app_.LayerList[index];
  if (layer->Kind != kind_ || !layer->Visible || !KindPickable(*layer)) return false;
  // While others are frozen only the current layer can be picked.
  return unfreezeButton->isHidden() || index == app_.CurrentLayer;
}

void LayerEditor::onDisplayMousePressed(Qt::MouseButton, QPointF framePoint) {
  state_.MouseIsDown = true;
  const QPoint p = Rounded(framePoint);
  // Goes from index 0 downwards, so where layers overlap the top one is picked; a miss leaves the
  // selection as it was.
  for (int i = 0; i < app_.LayerList.size(); ++i) {
    if (!Pickable(i) || !BoundsHold(app_.LayerList[i]->Bounds(), p)) continue;
    app_.CurrentLayer = i;
    SelectRow(i);
    break;
  }
  // Display drags keep frame coordinates in the same fields that knob drags use for screen
  // coordinates.
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
}

void LayerEditor::onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                      QPointF framePoint) {
  const QPoint p = Rounded(framePoint);
  // Hovering only sets the cursor: a move cursor over any pickable layer, an arrow elsewhere.
  if (buttons == Qt::NoButton || !state_.MouseIsDown) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (int i = 0; i < app_.LayerList.size(); ++i) {
      if (Pickable(i) && BoundsHold(app_.LayerList[i]->Bounds(), p)) {
        shape = Qt::SizeAllCursor;
        break;
      }
    }
    display->setCursor(shape);
    return;
  }
  TLayer *layer = CurrentEditedLayer();
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  // A drag moves the layer only if the cursor was set to SizeAll before the press, i.e. it began
  // over a pickable layer.
  if (display->cursor().shape() != Qt::SizeAllCursor || layer == nullptr || w <= 0 || h <= 0)
    return;

  const QPointF now = Position(*layer);
  // Positions are percentages of the frame: with w 480 and PosX 10, x0 is 48, and the mouse going
  // from 100 to 110 gives (110 + 48 - 100) / 480 * 100 ≈ 12.08.
  const int64_t x0 = RoundHalfEven(now.x() / 100 * w), y0 = RoundHalfEven(now.y() / 100 * h);
  double posX = (p.x() + x0 - state_.LastMouseX) / w * 100;
  double posY = (p.y() + y0 - state_.LastMouseY) / h * 100;
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    // The axis origin is set only at the first Shift move and kept until release.
    if (!axisOrigin_) axisOrigin_ = p;
    // Only along the axis in which the mouse has moved farther from the drag's first point.
    if (std::abs(p.y() - axisOrigin_->y()) < std::abs(p.x() - axisOrigin_->x()))
      posY = now.y();
    else
      posX = now.x();
  }
  // Drags use the plain key rule through MoveTo, not the typed values.
  MoveTo(*layer, posX, posY);
  {
    LoadingScope loading(state_);
    posXSpin->setValue(posX);
    posYSpin->setValue(posY);
  }
  // The next move is measured from this point, so each step adds only its own offset.
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
  RenderPreview();
}

void LayerEditor::onDisplayMouseReleased() {
  state_.MouseIsDown = false;
  axisOrigin_.reset();
}

// ---- the shared handlers on each kind's record ----

template <typename Layer>
void KindEditor<Layer>::WriteAnimated(const std::function<void(Record &)> &write) {
  Layer *layer = CurrentKindLayer();
  if (layer == nullptr) return;
  // Settings is always written; the current key or the typed values get the same write as well.
  write(layer->Settings);
  const int k = layer->Settings.CurrentKey;
  // A key index out of range means the playhead is between keys, and then only valid typed values
  // take the write.
  if (k >= 0 && k < static_cast<int>(layer->Keys.size()))
    write(*layer->Keys[k]);
  else if (ValidTyped(*layer) != nullptr)
    write(typed_->values);
}

template <typename Layer>
void KindEditor<Layer>::WriteTyped(const std::function<void(Record &)> &write) {
  Layer *layer = CurrentKindLayer();
  if (layer == nullptr) return;
  DropStaleTyped();
  const int k = layer->Settings.CurrentKey;
  const bool onKey = k >= 0 && k < static_cast<int>(layer->Keys.size());
  // Without keys (or before the first) nothing replaces Settings, so they are enough.
  if (!onKey && !layer->Keys.empty() && !typed_) {
    // The snapshot is what the keys give at the playhead, taken once; later edits write into it
    // through WriteAnimated.
    const int64_t now = state_.CurrentTimeUs();
    Record values = layer->Settings;
    EvaluateKeys(layer->Keys, now, values);
    typed_ = TypedValues{layer, now, values};
  }
  WriteAnimated(write);
}

template <typename Layer>
auto KindEditor<Layer>::ValidTyped(const TLayer &layer) const -> const Record * {
  // Typed values belong to one layer, and only while it is the current layer of this kind.
  if (!typed_ || typed_->layer != &layer || &layer != CurrentKindLayer()) return nullptr;
  // They also lapse once the playhead moves or the layer stands on a key.
  if (typed_->timeUs != state_.CurrentTimeUs() || layer.CurrentKey() != -1) return nullptr;
  return &typed_->values;
}

template <typename Layer> void KindEditor<Layer>::DropStaleTyped() {
  // Clears typed values whose layer, time or key no longer match.
  if (typed_ && ValidTyped(*typed_->layer) == nullptr) typed_.reset();
}

template <typename Layer> void KindEditor<Layer>::ShowTypedValues() {
  DropStaleTyped();
  if (typed_) ShowAnimated(typed_->values);
}

template <typename Layer> void KindEditor<Layer>::RenderPreview() {
  DropStaleTyped();
  if (!typed_) {
    LayerEditor::RenderPreview();
    return;
  }
  Layer *layer = typed_->layer;
  {
    // While standIn lives the draw sees one key holding the typed values in place of the real
    // keys.
    StandInKey<Layer> standIn(*layer, typed_->values);
    // The inner scope ends before the evaluation below, so the real keys are back by then.
    LayerEditor::RenderPreview();
  }
  // The settings hold what the keys give, as after any draw between keys.
  EvaluateKeys(layer->Keys, state_.CurrentTimeUs(), layer->Settings);
}

template <typename Layer> void KindEditor<Layer>::ApplyTypedValues() {
  // Text still being edited counts as typed.
  for (QAbstractSpinBox *box :
       std::initializer_list<QAbstractSpinBox *>{posXSpin, posYSpin, rotationSpin})
    box->interpretText();
  // interpretText above may have just written new typed values through the boxes' handlers, so
  // staleness is checked after it.
  DropStaleTyped();
  if (typed_) {
    Layer *layer = typed_->layer;
    // One key at the playhead gives exactly its animated fields and leaves the others.
    KeyList<Record> typed;
    typed.push_back(std::make_unique<Record>(typed_->values));
    typed.front()->KeyTime = typed_->timeUs;
    // Evaluating that one key at its own time writes the typed values into Settings.
    EvaluateKeys(typed, typed_->timeUs, layer->Settings);
  }
  // Dropped whether or not they were applied.
  typed_.reset();
}

template <typename Layer>
void KindEditor<Layer>::EditSetting(const std::function<void(Record &)> &write) {
  if (state_.LoadingControls) return;
  Layer *layer = CurrentKindLayer();
  if (layer == nullptr) return;
  // Only Settings changes; keys and typed values are left alone, for fields that are not animated.
  write(layer->Settings);
  RenderPreview();
}

template <typename Layer> void KindEditor<Layer>::ShowAnimated(const Record &values) {
  ShowPlacement(values.PosX, values.PosY, values.Opacity, values.RotationDial, values.Rotation);
}

template <typename Layer> void KindEditor<Layer>::LoadKeyIntoControls(int index) {
  Layer *layer = CurrentKindLayer();
  if (layer == nullptr || index < 0 || index >= static_cast<int>(layer->Keys.size())) return;
  ShowAnimated(*layer->Keys[index]);
}

template <typename Layer> void KindEditor<Layer>::ShowValuesAtPlayhead() {
  DropStaleTyped();
  Layer *layer = CurrentKindLayer();
  if (app_.AppClosing || layer == nullptr) return;
  if (typed_) {
    ShowAnimated(typed_->values);
    return;
  }
  // Taken from the keys rather than from the last drawing: a hidden layer is not drawn.
  Record now = layer->Settings;
  // Evaluated into a copy, so the layer's Settings stay as they are.
  EvaluateKeys(layer->Keys, state_.CurrentTimeUs(), now);
  ShowAnimated(now);
}

template <typename Layer> void KindEditor<Layer>::onPositionChanged() {
  if (state_.LoadingControls || CurrentKindLayer() == nullptr) return;
  const double x = posXSpin->value(), y = posYSpin->value();
  // Both boxes are read and written together, so one change stores the other box's value too.
  WriteTyped([x, y](Record &s) {
    s.PosX = x;
    s.PosY = y;
  });
  RenderPreview();
}

template <typename Layer> void KindEditor<Layer>::onTurnsChanged() {
  if (state_.LoadingControls || CurrentKindLayer() == nullptr) return;
  // The rotation comes from the knob's place times the new number of turns.
  const auto [dial, rotation] = RotationFromKnob();
  WriteTyped([dial, rotation](Record &s) {
    s.Rotation = rotation;
    s.RotationDial = dial;
  });
  RenderPreview();
}

template <typename Layer> bool KindEditor<Layer>::KindPickable(const TLayer &layer) const {
  // Tiled layers cannot be picked on the display.
  return !static_cast<const Layer &>(layer).Settings.Tiled;
}

template <typename Layer> QPointF KindEditor<Layer>::Position(const TLayer &layer) const {
  const Record *typed = ValidTyped(layer);
  // Typed values, when still valid, win over Settings, so drags start from what the boxes show.
  const Record &s = typed != nullptr ? *typed : static_cast<const Layer &>(layer).Settings;
  return {s.PosX, s.PosY};
}

template <typename Layer> void KindEditor<Layer>::MoveTo(TLayer &, double posX, double posY) {
  WriteAnimated([posX, posY](Record &r) {
    r.PosX = posX;
    r.PosY = posY;
  });
}

template <typename Layer>
void KindEditor<Layer>::KnobMoved(TLayer &selected, PictureButton *knob, int left) {
  auto &layer = static_cast<Layer &>(selected);
  if (knob == opacityKnob) {
    // The knob's 160 px cover opacity 0..255: left 711 gives 255, whose label reads 100.
    const int opacity = RoundHalfEvenInt((left - kKnobMin) * 1.59375);
    opacityLabel->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
    WriteAnimated([opacity](Record &s) { s.Opacity = static_cast<decltype(s.Opacity)>(opacity); });
  } else if (knob == rotationKnob) {
    const auto [dial, rotation] = RotationFromKnob();
    WriteAnimated([dial, rotation](Record &s) {
      s.Rotation = rotation;
      s.RotationDial = dial;
    });
  } else if (knob == tileGapKnob) {
    // The tile-gap knob's 72 px cover gap 0..100: left 711 gives 100.
    const int gap = RoundHalfEvenInt((left - kTileKnobMin) * 1.3888888888888889);
    tileGapLabel->setText(QString::number(gap));
    // The gap goes only into Settings, not into keys, and only for records that have a TileGap
    // field.
    if constexpr (requires { layer.Settings.TileGap; }) layer.Settings.TileGap = gap;
  } else {
    OwnKnobMoved(layer, knob, left);
  }
}

// The template bodies are in this file, so each kind used elsewhere is instantiated here.
template class KindEditor<TTextLayer>;
template class KindEditor<TImageLayer>;
template class KindEditor<TShapeLayer>;

} // namespace orv
