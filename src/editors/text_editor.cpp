#include "editors/text_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSpinBox>
#include <cmath>

#include "core/limits.h"
#include "core/rounding.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "layers/animation.h"
#include "layers/layer.h"
#include "layers/layer_kinds.h"
#include "media/ff_decoder.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

const QSize kWindowSize(896, 585);
const QString kScrollNotice =
    QStringLiteral("After activated the \"Scrolling\" function, you will can not \ruse \"Tile\" "
                   "and \"Distorted Text\" function.");

struct Caption {
  QRect place;
  const char *text;
  bool dim;
};
const Caption kCaptions[] = {
    {{497, 36, 100, 20}, "Text", false},
    {{551, 138, 120, 16}, "Opacity (%)", true},
    {{551, 174, 90, 16}, "Rotation (\u00b0)", true},
    {{630, 171, 46, 18}, "Turns", true},
    {{639, 205, 72, 14}, "Tile gap", true},
    {{497, 244, 100, 16}, "Position", false},
    {{534, 262, 24, 20}, "X:=", true},
    {{534, 286, 24, 20}, "Y:=", true},
    {{632, 262, 16, 20}, "%", true},
    {{632, 286, 16, 20}, "%", true},
    {{532, 361, 40, 16}, "Repeat", true},
    {{594, 361, 30, 16}, "Fade", true},
    {{646, 361, 34, 16}, "in", true},
    {{700, 361, 30, 16}, "out", true},
    {{744, 34, 144, 18}, "Layers", false},
};

QImage EditorBackground() {
  const Artwork::Colors &c = Artwork::Theme();
  QImage picture = Artwork::Background(kWindowSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Property area, layer list, transport.
  p.drawImage(489, 24, Artwork::Panel(QSize(247, 420)));
  p.drawImage(740, 24, Artwork::Panel(QSize(152, 420)));
  p.drawImage(0, 388, Artwork::Panel(QSize(486, 78)));
  QPen line(c.border, 1);
  p.setPen(line);
  for (int y : {136, 240, 310, 378}) p.drawLine(497, y, 728, y);
  // Slider tracks.
  p.drawImage(551, 158, Artwork::SliderGroove(QSize(173, 7)));
  p.drawImage(551, 193, Artwork::SliderGroove(QSize(173, 7)));
  p.drawImage(639, 224, Artwork::SliderGroove(QSize(85, 7)));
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

// The freeze toggle: an open padlock (others free) or a closed one (others frozen).
QImage LockStrip(QSize size, bool closed) {
  const Artwork::Colors &c = Artwork::Theme();
  QImage strip = Artwork::CaptionStrip(QString(), size);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 4; ++k) {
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
      p.drawArc(shackle.translated(body.width() * 0.35, -1.5), 0, 180 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(body, 1.5, 1.5);
  }
  return strip;
}

TZemButton *Knob(QWidget *parent, int left, int top) {
  auto *knob = new TZemButton(parent);
  knob->SetPicture(Artwork::KnobStrip(QSize(13, 13)));
  knob->move(left, top);
  return knob;
}

QLabel *ValueLabel(QWidget *parent, QRect place) {
  auto *label = new QLabel(QStringLiteral("0"), parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QCheckBox *Check(QWidget *parent, QPoint at, const QString &text) {
  auto *box = new QCheckBox(text, parent);
  box->move(at);
  box->adjustSize();
  return box;
}

QSpinBox *Spin(QWidget *parent, QRect place, int min, int max, int value) {
  auto *spin = new QSpinBox(parent);
  spin->setRange(min, max);
  spin->setValue(value);
  spin->setGeometry(place);
  return spin;
}

QStringList LayerLines(const QPlainTextEdit *edit) {
  QString text = edit->toPlainText();
  if (text.isEmpty()) return {};
  // A closing line break does not start another line.
  if (text.endsWith(QChar('\n'))) text.chop(1);
  return text.split(QChar('\n'));
}

bool BoundsHold(const TRect32 &b, QPoint p) {
  return p.x() >= b.Left && p.x() <= b.Right && p.y() >= b.Top && p.y() <= b.Bottom;
}

QPoint Rounded(QPointF p) {
  return QPoint(RoundHalfEvenInt(p.x()), RoundHalfEvenInt(p.y()));
}

} // namespace

TextEditor::TextEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
                       SetupIni ini, TextStyleDialog &style, QWidget *parent)
    : QDialog(parent), app_(app), state_(state), dialogs_(dialogs), decoder_(decoder),
      ini_(std::move(ini)), style_(style), background_(EditorBackground()) {
  setWindowTitle(QStringLiteral("Text Watermark"));
  setFixedSize(kWindowSize);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  BuildControls();
  style_.SetHost(this);
}

void TextEditor::BuildControls() {
  const auto button = [this](ArtworkButton art, QRect place, const QString &tip,
                             const QString &caption = {}) {
    auto *b = new TZemButton(this);
    b->SetPicture(Artwork::ButtonStrip(art, place.size(), caption));
    b->move(place.topLeft());
    b->setToolTip(tip);
    return b;
  };

  display = new FrameDisplayView(this);
  display->setGeometry(0, 24, 481, 361);

  textEdit = new QPlainTextEdit(this);
  textEdit->setGeometry(497, 58, 230, 71);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(12);
  textEdit->setFont(arial);
  textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textEdit->setPlainText(NewTextLayerLines().join(QLatin1Char('\n')));
  fontButton = button(ArtworkButton::Font, {610, 26, 81, 23}, "Font and style", "Font");

  opacityKnob = Knob(this, kKnobMax, 155);
  opacityLabel = ValueLabel(this, {497, 154, 48, 16});
  rotationKnob = Knob(this, kKnobMin, 190);
  rotationLabel = ValueLabel(this, {497, 190, 48, 16});
  rotationSpin = Spin(this, {679, 169, 50, 20}, 1, 10000, 1);
  rotationSpin->setToolTip(QStringLiteral("Number of turns"));
  tileModeBox = new QComboBox(this);
  tileModeBox->addItems({QStringLiteral("General"), QStringLiteral("Tile")});
  tileModeBox->setGeometry(520, 217, 86, 22);
  tileGapKnob = Knob(this, kTileKnobMin, 221);
  tileGapLabel = ValueLabel(this, {606, 220, 30, 16});

  posXSpin = new QDoubleSpinBox(this);
  posYSpin = new QDoubleSpinBox(this);
  for (QDoubleSpinBox *spin : {posXSpin, posYSpin}) {
    spin->setRange(-1000, 1000);
    spin->setDecimals(2);
    spin->setSingleStep(1);
  }
  posXSpin->setGeometry(559, 262, 70, 21);
  posYSpin->setGeometry(559, 286, 70, 21);
  posXSpin->setValue(10);
  posYSpin->setValue(50);
  const int columns[3] = {658, 680, 702}, rows[3] = {250, 272, 294};
  for (int i = 0; i < 9; ++i) {
    presetButtons[i] = new TZemButton(this);
    presetButtons[i]->SetPicture(Artwork::PlacementStrip(i, QSize(14, 14)));
    presetButtons[i]->move(columns[i % 3], rows[i / 3]);
    connect(presetButtons[i], &TZemButton::Clicked, this, [this, i] { onPresetClicked(i + 1); });
  }

  scrollCheck = Check(this, {512, 316}, QStringLiteral("Enable Scrolling"));
  scrollLengthSpin = Spin(this, {532, 338, 60, 20}, 1, 10000, 200);
  scrollLengthSpin->setToolTip(QStringLiteral("Length of the scrolling strip, pixels"));
  scrollDirectionBox = new QComboBox(this);
  scrollDirectionBox->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
  scrollDirectionBox->setGeometry(595, 338, 81, 20);
  scrollPaceSpin = Spin(this, {679, 338, 50, 20}, 1, 100, 50);
  scrollPaceSpin->setToolTip(QStringLiteral("Milliseconds per pixel"));
  repeatCheck = Check(this, {574, 361}, QString());
  fadeInCheck = Check(this, {626, 361}, QString());
  fadeOutCheck = Check(this, {682, 361}, QString());
  repeatCheck->setToolTip(QStringLiteral("Repeat"));
  fadeInCheck->setToolTip(QStringLiteral("Fade in"));
  fadeOutCheck->setToolTip(QStringLiteral("Fade out"));
  autoSizeCheck = Check(this, {512, 383}, QStringLiteral("Auto text size to adapt each videos."));
  QFont compact = autoSizeCheck->font();
  compact.setPointSizeF(compact.pointSizeF() * 0.9);
  autoSizeCheck->setFont(compact);
  autoSizeCheck->adjustSize();
  addLayerButton = button(ArtworkButton::Add, {647, 409, 64, 29}, "Add a text layer", "Add");

  layerList = new LayerListView(app_, TLayer::KindText, this);
  layerList->setGeometry(744, 54, 144, 351);
  layerList->hide();
  deleteLayerButton = button(ArtworkButton::Delete, {788, 413, 22, 22}, "Delete");
  moveUpButton = button(ArtworkButton::MoveUp, {821, 413, 22, 22}, "Move up");
  moveDownButton = button(ArtworkButton::MoveDown, {854, 413, 22, 22}, "Move down");
  freezeButton = new TZemButton(this);
  freezeButton->SetPicture(LockStrip(QSize(22, 22), false));
  freezeButton->move(755, 413);
  freezeButton->setToolTip(QStringLiteral("Freeze others"));
  unfreezeButton = new TZemButton(this);
  unfreezeButton->SetPicture(LockStrip(QSize(22, 22), true));
  unfreezeButton->move(755, 413);
  unfreezeButton->setToolTip(QStringLiteral("Others are frozen"));
  unfreezeButton->hide();
  closeButton = button(ArtworkButton::Close, {799, 556, 67, 22}, "Close", "Close");

  timeline = new TimelinePanel(this, *this, app_, state_, decoder_, dialogs_);

  // Handlers.
  connect(timeline, &TimelinePanel::CloseRequested, this, &QDialog::reject);
  connect(closeButton, &TZemButton::Clicked, this, &QDialog::accept);
  connect(addLayerButton, &TZemButton::Clicked, this, &TextEditor::onAddLayerClicked);
  connect(fontButton, &TZemButton::Clicked, this, &TextEditor::onFontClicked);
  connect(deleteLayerButton, &TZemButton::Clicked, this, &TextEditor::onDeleteLayerClicked);
  connect(moveUpButton, &TZemButton::Clicked, this, &TextEditor::onMoveUpClicked);
  connect(moveDownButton, &TZemButton::Clicked, this, &TextEditor::onMoveDownClicked);
  connect(freezeButton, &TZemButton::Clicked, this, &TextEditor::onFreezeClicked);
  connect(unfreezeButton, &TZemButton::Clicked, this, &TextEditor::onFreezeClicked);
  connect(layerList, &QListWidget::currentRowChanged, this, &TextEditor::onLayerListSelected);
  connect(layerList, &LayerListView::RowPressed, this, [this] {
    layerList->viewport()->update();
    RenderPreview();
  });
  connect(posXSpin, &QDoubleSpinBox::valueChanged, this, &TextEditor::onPositionChanged);
  connect(posYSpin, &QDoubleSpinBox::valueChanged, this, &TextEditor::onPositionChanged);
  connect(rotationSpin, &QSpinBox::valueChanged, this, &TextEditor::onTurnsChanged);
  connect(tileModeBox, &QComboBox::currentIndexChanged, this,
          [this](int item) { EditSetting([item](TMyTEXT_LAYER &s) { s.Tiled = item == 1; }); });
  connect(scrollCheck, &QCheckBox::toggled, this, &TextEditor::onScrollToggled);
  connect(scrollLengthSpin, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TMyTEXT_LAYER &s) { s.ScrollBoxSize = v; }); });
  connect(scrollDirectionBox, &QComboBox::currentIndexChanged, this, [this](int item) {
    EditSetting([item](TMyTEXT_LAYER &s) { s.ScrollDirection = item; });
  });
  connect(scrollPaceSpin, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TMyTEXT_LAYER &s) { s.ScrollMsPerPixel = v; }); });
  connect(repeatCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.ScrollRepeat = on; }); });
  connect(fadeInCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.FadeIn = on; }); });
  connect(fadeOutCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.FadeOut = on; }); });
  connect(autoSizeCheck, &QCheckBox::toggled, this, &TextEditor::onAutoSizeToggled);
  connect(textEdit, &QPlainTextEdit::textChanged, this, &TextEditor::onTextChanged);
  for (TZemButton *knob : {opacityKnob, rotationKnob, tileGapKnob}) {
    connect(knob, &TZemButton::MousePressed, this,
            [this, knob](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
              onKnobMousePressed(knob, global);
            });
    connect(knob, &TZemButton::MouseMoved, this,
            [this, knob](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint, QPoint global) {
              if (buttons & Qt::LeftButton) onKnobMouseMoved(knob, global);
            });
    connect(knob, &TZemButton::MouseReleased, this, [this] { onKnobMouseReleased(); });
  }
  connect(
      display, &FrameDisplayView::Pressed, this,
      [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPointF p) { onDisplayMousePressed(b, p); });
  connect(display, &FrameDisplayView::Moved, this,
          [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPointF p) {
            onDisplayMouseMoved(b, m, p);
          });
  connect(display, &FrameDisplayView::Released, this, [this] { onDisplayMouseReleased(); });
}

// ---- state helpers ----

TTextLayer *TextEditor::CurrentTextLayer() const {
  const int i = app_.CurrentLayer;
  if (i < 0 || i >= app_.LayerList.size()) return nullptr;
  TLayer *layer = app_.LayerList[i];
  return layer->Kind == TLayer::KindText ? static_cast<TTextLayer *>(layer) : nullptr;
}

TLayer *TextEditor::SelectedListLayer() {
  const int row = layerList->currentRow();
  if (row < 0 || row >= app_.LayerList.size() || !layerList->item(row)->isSelected())
    return nullptr;
  return app_.LayerList[row];
}

// ---- style dialog ----

QStringList TextEditor::StyleLines() const {
  const QString text = textEdit->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QChar('\n'));
}

void TextEditor::SetStyleLines(const QStringList &lines) {
  textEdit->setPlainText(lines.join(QChar('\n')));
}

void TextEditor::AppendStyleText(const QString &text) {
  QTextCursor cursor = textEdit->textCursor();
  cursor.movePosition(QTextCursor::End);
  textEdit->setTextCursor(cursor);
  textEdit->insertPlainText(text);
}

bool TextEditor::StyleAutoSize() const {
  return autoSizeCheck->isChecked();
}

void TextEditor::SetStyleAutoSize(bool on) {
  autoSizeCheck->setChecked(on);
}

void TextEditor::WriteAnimated(const std::function<void(TMyTEXT_LAYER &)> &write) {
  TTextLayer *layer = CurrentTextLayer();
  if (layer == nullptr) return;
  write(layer->Settings);
  const int k = layer->Settings.CurrentKey;
  if (k >= 0 && k < static_cast<int>(layer->Keys.size())) write(*layer->Keys[k]);
}

void TextEditor::EditSetting(const std::function<void(TMyTEXT_LAYER &)> &write) {
  if (state_.LoadingControls) return;
  TTextLayer *layer = CurrentTextLayer();
  if (layer == nullptr) return;
  write(layer->Settings);
  RenderPreview();
}

void TextEditor::SetOpacityControls(int opacity) {
  opacityKnob->move(RoundHalfEvenInt(opacity * 0.62745098039215686) + kKnobMin, opacityKnob->y());
  opacityLabel->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
}

void TextEditor::SetRotationControls(int dial, int64_t rotation) {
  rotationKnob->move(RoundHalfEvenInt(dial * 0.44444444444444444) + kKnobMin, rotationKnob->y());
  rotationLabel->setText(QString::number(dial));
  rotationSpin->setValue(
      rotationLabel->text() != QStringLiteral("0") ? static_cast<int>(rotation / dial) : 1);
}

void TextEditor::ShowAnimated(const TMyTEXT_LAYER &values) {
  LoadingScope loading(state_);
  posXSpin->setValue(values.PosX);
  posYSpin->setValue(values.PosY);
  SetOpacityControls(values.Opacity);
  SetRotationControls(values.RotationDial, values.Rotation);
}

void TextEditor::LoadKeyIntoControls(int index) {
  TTextLayer *layer = CurrentTextLayer();
  if (layer == nullptr || index < 0 || index >= static_cast<int>(layer->Keys.size())) return;
  ShowAnimated(*layer->Keys[index]);
}

void TextEditor::ShowValuesAtPlayhead() {
  TTextLayer *layer = CurrentTextLayer();
  if (app_.AppClosing || layer == nullptr) return;
  // Taken from the keys rather than from the last drawing: a hidden layer is not drawn.
  TMyTEXT_LAYER now = layer->Settings;
  EvaluateKeys(layer->Keys, state_.CurrentTimeUs(), now);
  ShowAnimated(now);
}

void TextEditor::LoadLayerControls(const TTextLayer &layer) {
  LoadingScope loading(state_);
  const TMyTEXT_LAYER &s = layer.Settings;
  textEdit->setPlainText(layer.Lines.join(QChar('\n')));
  ShowAnimated(s);
  tileGapKnob->move(RoundHalfEvenInt(s.TileGap * 0.72) + kTileKnobMin, tileGapKnob->y());
  tileGapLabel->setText(QString::number(s.TileGap));
  tileModeBox->setCurrentIndex(s.Tiled ? 1 : 0);
  scrollCheck->setChecked(s.Scrolling);
  scrollLengthSpin->setValue(static_cast<int>(s.ScrollBoxSize));
  scrollDirectionBox->setCurrentIndex(std::clamp(s.ScrollDirection, 0, 1));
  scrollPaceSpin->setValue(static_cast<int>(s.ScrollMsPerPixel));
  repeatCheck->setChecked(s.ScrollRepeat);
  fadeInCheck->setChecked(s.FadeIn);
  fadeOutCheck->setChecked(s.FadeOut);
  autoSizeCheck->setChecked(s.AutoSize);
  style_.LoadFromLayer(layer);
}

// ---- preview ----

void TextEditor::RenderPreview() {
  if (app_.AppClosing) return;
  timeline->ComposeFrame();
  display->SetFrame(app_.EditorFrame);
}

void TextEditor::RepaintLayerList() {
  if (app_.AppClosing) return;
  layerList->viewport()->update();
}

// ---- lifecycle ----

bool TextEditor::event(QEvent *event) {
  const bool handled = QDialog::event(event);
  // Once per opening: coming back from the style dialog or a message box keeps the playhead.
  if (event->type() == QEvent::Show) onActivated();
  return handled;
}

void TextEditor::onActivated() {
  if (app_.AppClosing) return;
  QApplication::processEvents();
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
  }
  if (!timeline->OpenSource()) return;

  layerList->Reload();
  if (!app_.LayerList.isEmpty()) {
    layerList->show();
    app_.CurrentLayer = static_cast<int>(app_.LayerList.size()) - 1;
    layerList->setFocus();
    SelectRow(0);
  }
  QApplication::processEvents();
  RenderPreview();
}

void TextEditor::done(int result) {
  timeline->Close();
  QDialog::done(result);
}

void TextEditor::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

// ---- layers ----

void TextEditor::onAddLayerClicked() {
  if (app_.LayerList.size() >= kMaxLayers) {
    dialogs_.Tips(this, QString("A watermark holds at most %1 layers.").arg(kMaxLayers));
    return;
  }
  auto *layer = new TTextLayer(LayerLines(textEdit));
  TMyTEXT_LAYER &s = layer->Settings;
  s = NewTextLayerSettings();
  // A new layer lands somewhere in the upper left, in the style dialog's current choices.
  QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
  s.PosX = 10 + random.bounded(40);
  s.PosY = 30 + random.bounded(40);
  s.Color = TColorFromColor(style_.textColorSwatch->Color());
  s.FontName = style_.fontBox->currentText();
  s.FontSize = style_.FontSizeValue(18);
  s.LineGap = style_.lineGapSpin->value();
  s.StrokeFillColor = TColorFromColor(style_.fillColorSwatch->Color());
  s.CurrentKey = -1;

  app_.LayerList.insert(0, layer);
  app_.CurrentLayer = 0;
  {
    const QSignalBlocker block(layerList);
    layerList->insertItem(0, QString());
  }
  layerList->show();
  layerList->setFocus();
  SelectRow(0);
  timeline->PaintTimeline();
  RenderPreview();
}

void TextEditor::SelectRow(int row) {
  {
    const QSignalBlocker block(layerList);
    if (row < 0) {
      layerList->setCurrentRow(-1);
      layerList->clearSelection();
    } else {
      layerList->setCurrentRow(row);
    }
  }
  layerList->viewport()->update();
  if (row >= 0) onLayerListSelected(row);
}

void TextEditor::onLayerListSelected(int row) {
  if (row < 0 || row >= app_.LayerList.size()) return;
  app_.CurrentLayer = row;
  if (TTextLayer *layer = CurrentTextLayer()) LoadLayerControls(*layer);
  timeline->PaintTimeline();
}

void TextEditor::onDeleteLayerClicked() {
  int current = app_.CurrentLayer;
  if (current < 0 || current >= layerList->count() || current >= app_.LayerList.size()) return;
  app_.LayerList.takeAt(current)->Dispose();
  {
    const QSignalBlocker block(layerList);
    delete layerList->takeItem(current);
  }
  if (current > layerList->count() - 1) --current;
  if (current >= 0 && app_.LayerList[current]->Kind != TLayer::KindText) current = -1;
  app_.CurrentLayer = current;
  SelectRow(current);
  timeline->PaintTimeline();
  RenderPreview();
}

void TextEditor::onMoveUpClicked() {
  const int current = app_.CurrentLayer;
  if (current <= 0 || current >= app_.LayerList.size()) return;
  app_.LayerList.swapItemsAt(current, current - 1);
  app_.CurrentLayer = current - 1;
  SelectRow(current - 1);
  RenderPreview();
}

void TextEditor::onMoveDownClicked() {
  const int current = app_.CurrentLayer;
  if (current < 0 || current >= layerList->count() - 1 || current + 1 >= app_.LayerList.size())
    return;
  app_.LayerList.swapItemsAt(current, current + 1);
  app_.CurrentLayer = current + 1;
  SelectRow(current + 1);
  RenderPreview();
}

void TextEditor::onFreezeClicked() {
  const bool freeze = unfreezeButton->isHidden();
  freezeButton->setVisible(!freeze);
  unfreezeButton->setVisible(freeze);
}

void TextEditor::onFontClicked() {
  if (timeline->playTimer.isActive()) timeline->StopPlayback();
  style_.exec();
}

// ---- property handlers ----

void TextEditor::onPositionChanged() {
  if (state_.LoadingControls || CurrentTextLayer() == nullptr) return;
  const double x = posXSpin->value(), y = posYSpin->value();
  WriteAnimated([x, y](TMyTEXT_LAYER &s) {
    s.PosX = x;
    s.PosY = y;
  });
  RenderPreview();
}

void TextEditor::ApplyRotationFromKnob(TTextLayer &) {
  const int h = rotationKnob->x() - kKnobMin;
  const int dial = RoundHalfEvenInt(h * 2.25);
  rotationLabel->setText(QString::number(dial));
  const int64_t rotation = RoundHalfEven(h * 2.25 * rotationSpin->value());
  WriteAnimated([dial, rotation](TMyTEXT_LAYER &s) {
    s.Rotation = rotation;
    s.RotationDial = dial;
  });
}

void TextEditor::onTurnsChanged() {
  if (state_.LoadingControls) return;
  TTextLayer *layer = CurrentTextLayer();
  if (layer == nullptr) return;
  ApplyRotationFromKnob(*layer);
  RenderPreview();
}

void TextEditor::onScrollToggled() {
  // The notice comes once per installation, whoever checks the box (loading a layer too).
  if (scrollCheck->isChecked() && ini_.ScrollTip() == QStringLiteral("0")) {
    dialogs_.Tips(this, kScrollNotice);
    ini_.WriteString(QStringLiteral("ScrollTip"), QStringLiteral("1"));
  }
  const bool on = scrollCheck->isChecked();
  EditSetting([on](TMyTEXT_LAYER &s) { s.Scrolling = on; });
}

void TextEditor::onAutoSizeToggled() {
  const bool on = autoSizeCheck->isChecked();
  const QSize frame = app_.EditorFrame.size();
  EditSetting([on, frame](TMyTEXT_LAYER &s) {
    s.AutoSize = on;
    // Without a frame there is nothing to relate the sizes to; keep the previous ones.
    if (frame.width() > 0 && frame.height() > 0) {
      s.RelFontSize = static_cast<double>(s.FontSize) / frame.width();
      s.RelLineGap = static_cast<double>(s.LineGap) / frame.height();
    }
  });
}

void TextEditor::onTextChanged() {
  if (state_.LoadingControls) return;
  // Line breaks do not count: the limit is on what is drawn.
  const QString all = textEdit->toPlainText();
  if (all.size() - all.count(QLatin1Char('\n')) > kMaxTextCharacters) {
    QString kept;
    qsizetype characters = 0;
    for (const QChar c : all) {
      if (c != QLatin1Char('\n') && ++characters > kMaxTextCharacters) break;
      kept += c;
    }
    const QSignalBlocker block(textEdit);
    textEdit->setPlainText(kept);
    textEdit->moveCursor(QTextCursor::End);
  }
  const QStringList lines = LayerLines(textEdit);
  TLayer *layer = SelectedListLayer();
  if (lines.isEmpty() || layer == nullptr || layer->Kind != TLayer::KindText) return;
  static_cast<TTextLayer *>(layer)->Lines = lines;
  layerList->viewport()->update();
  RenderPreview();
}

void TextEditor::onPresetClicked(int preset) {
  if (state_.LoadingControls || preset < 1 || preset > 9) return;
  TTextLayer *layer = CurrentTextLayer();
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  if (layer == nullptr || w <= 0 || h <= 0) return;
  const TMyTEXT_LAYER &s = layer->Settings;
  const double size = s.FontSize, tw = s.BlockWidth, th = s.BlockHeight, lh = s.LineHeight;
  const int column = (preset - 1) % 3, row = (preset - 1) / 3;
  const double x = column == 0   ? size / w * 100 / 2
                   : column == 1 ? (w - tw) / 2 / w * 100
                                 : (w - tw - size / 2) / w * 100;
  const double y = row == 0   ? size / h * 100
                   : row == 1 ? ((h - th) / 2 + lh) / h * 100
                              : (h - th + lh / 2) / h * 100;
  {
    LoadingScope loading(state_);
    posXSpin->setValue(static_cast<double>(RoundHalfEven(x)));
    posYSpin->setValue(static_cast<double>(RoundHalfEven(y)));
  }
  onPositionChanged();
}

// ---- slider knobs ----

void TextEditor::onKnobMousePressed(TZemButton *, QPoint globalPos) {
  state_.MouseIsDown = true;
  state_.LastMouseX = globalPos.x();
}

void TextEditor::onKnobMouseReleased() {
  state_.MouseIsDown = false;
}

void TextEditor::onKnobMouseMoved(TZemButton *knob, QPoint globalPos) {
  if (!state_.MouseIsDown || layerList->count() == 0) return;
  const int left = globalPos.x() + knob->x() - state_.LastMouseX;
  const int lowest = knob == tileGapKnob ? kTileKnobMin : kKnobMin;
  if (left < lowest || left > kKnobMax) return;
  knob->move(left, knob->y());
  state_.LastMouseX = globalPos.x();

  TLayer *selected = SelectedListLayer();
  if (selected == nullptr || selected->Kind != TLayer::KindText) return;
  auto *layer = static_cast<TTextLayer *>(selected);
  if (knob == opacityKnob) {
    const int opacity = RoundHalfEvenInt((left - kKnobMin) * 1.59375);
    opacityLabel->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
    WriteAnimated([opacity](TMyTEXT_LAYER &s) { s.Opacity = static_cast<uint8_t>(opacity); });
  } else if (knob == rotationKnob) {
    ApplyRotationFromKnob(*layer);
  } else {
    const int gap = RoundHalfEvenInt((left - kTileKnobMin) * 1.3888888888888889);
    tileGapLabel->setText(QString::number(gap));
    layer->Settings.TileGap = gap;
  }
  QApplication::processEvents();
  RenderPreview();
}

// ---- display ----

bool TextEditor::Pickable(int index) const {
  if (index < 0 || index >= app_.LayerList.size()) return false;
  const TLayer *layer = app_.LayerList[index];
  if (layer->Kind != TLayer::KindText || !layer->Visible) return false;
  if (static_cast<const TTextLayer *>(layer)->Settings.Tiled) return false;
  return unfreezeButton->isHidden() || index == app_.CurrentLayer;
}

void TextEditor::onDisplayMousePressed(Qt::MouseButton, QPointF framePoint) {
  state_.MouseIsDown = true;
  const QPoint p = Rounded(framePoint);
  for (int i = 0; i < app_.LayerList.size(); ++i) {
    if (!Pickable(i)) continue;
    if (!BoundsHold(static_cast<TTextLayer *>(app_.LayerList[i])->Settings.Bounds, p)) continue;
    app_.CurrentLayer = i;
    SelectRow(i);
    break;
  }
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
}

void TextEditor::onDisplayMouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                     QPointF framePoint) {
  const QPoint p = Rounded(framePoint);
  if (buttons == Qt::NoButton || !state_.MouseIsDown) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (int i = 0; i < app_.LayerList.size(); ++i) {
      if (!Pickable(i)) continue;
      if (BoundsHold(static_cast<TTextLayer *>(app_.LayerList[i])->Settings.Bounds, p)) {
        shape = Qt::SizeAllCursor;
        break;
      }
    }
    display->setCursor(shape);
    return;
  }
  TTextLayer *layer = CurrentTextLayer();
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  if (display->cursor().shape() != Qt::SizeAllCursor || layer == nullptr || w <= 0 || h <= 0)
    return;

  const TMyTEXT_LAYER &s = layer->Settings;
  const int64_t x0 = RoundHalfEven(s.PosX / 100 * w), y0 = RoundHalfEven(s.PosY / 100 * h);
  double posX = (p.x() + x0 - state_.LastMouseX) / w * 100;
  double posY = (p.y() + y0 - state_.LastMouseY) / h * 100;
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    if (!axisOrigin_) axisOrigin_ = p;
    // Only along the axis in which the mouse has moved farther from the drag's first point.
    if (std::abs(p.y() - axisOrigin_->y()) < std::abs(p.x() - axisOrigin_->x()))
      posY = s.PosY;
    else
      posX = s.PosX;
  }
  WriteAnimated([posX, posY](TMyTEXT_LAYER &r) {
    r.PosX = posX;
    r.PosY = posY;
  });
  {
    LoadingScope loading(state_);
    posXSpin->setValue(posX);
    posYSpin->setValue(posY);
  }
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
  RenderPreview();
}

void TextEditor::onDisplayMouseReleased() {
  state_.MouseIsDown = false;
  axisOrigin_.reset();
}

} // namespace orv
