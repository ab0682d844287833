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

#include "core/rounding.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "layers/animation.h"
#include "layers/layer.h"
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
  knob->setPicture(Artwork::KnobStrip(QSize(13, 13)));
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

QStringList MemoLines(const QPlainTextEdit *memo) {
  QString text = memo->toPlainText();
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
    b->setPicture(Artwork::ButtonStrip(art, place.size(), caption));
    b->move(place.topLeft());
    b->setToolTip(tip);
    return b;
  };

  TEXT_DISPLAY = new FrameDisplayView(this);
  TEXT_DISPLAY->setGeometry(0, 24, 481, 361);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(497, 58, 230, 71);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(12);
  Memo1->setFont(arial);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setPlainText(QStringLiteral("NEW TEXT WATERMARK"));
  Font_Button = button(ArtworkButton::Font, {610, 26, 81, 23}, "Font and style", "Font");

  Opacity_JD = Knob(this, kKnobMax, 155);
  Label5 = ValueLabel(this, {497, 154, 48, 16});
  Rotate_JD = Knob(this, kKnobMin, 190);
  Label6 = ValueLabel(this, {497, 190, 48, 16});
  ROTATE_X = Spin(this, {679, 169, 50, 20}, 1, 10000, 1);
  ROTATE_X->setToolTip(QStringLiteral("Number of turns"));
  TITLE_box = new QComboBox(this);
  TITLE_box->addItems({QStringLiteral("General"), QStringLiteral("Tile")});
  TITLE_box->setGeometry(520, 217, 86, 22);
  TITLE_JD = Knob(this, kTileKnobMin, 221);
  Label9 = ValueLabel(this, {606, 220, 30, 16});

  text_x = new QDoubleSpinBox(this);
  text_y = new QDoubleSpinBox(this);
  for (QDoubleSpinBox *spin : {text_x, text_y}) {
    spin->setRange(-1000, 1000);
    spin->setDecimals(2);
    spin->setSingleStep(1);
  }
  text_x->setGeometry(559, 262, 70, 21);
  text_y->setGeometry(559, 286, 70, 21);
  text_x->setValue(10);
  text_y->setValue(50);
  const int columns[3] = {658, 680, 702}, rows[3] = {250, 272, 294};
  for (int i = 0; i < 9; ++i) {
    ZemButton[i] = new TZemButton(this);
    ZemButton[i]->setPicture(Artwork::PlacementStrip(i, QSize(14, 14)));
    ZemButton[i]->move(columns[i % 3], rows[i / 3]);
    connect(ZemButton[i], &TZemButton::clicked, this, [this, i] { PresetClick(i + 1); });
  }

  CheckBox14 = Check(this, {512, 316}, QStringLiteral("Enable Scrolling"));
  bsSkinSpinEdit1 = Spin(this, {532, 338, 60, 20}, 1, 10000, 200);
  bsSkinSpinEdit1->setToolTip(QStringLiteral("Length of the scrolling strip, pixels"));
  SCROLL_HVBox = new QComboBox(this);
  SCROLL_HVBox->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
  SCROLL_HVBox->setGeometry(595, 338, 81, 20);
  bsSkinSpinEdit2 = Spin(this, {679, 338, 50, 20}, 1, 100, 50);
  bsSkinSpinEdit2->setToolTip(QStringLiteral("Milliseconds per pixel"));
  CheckBox3 = Check(this, {574, 361}, QString());
  checkbox1 = Check(this, {626, 361}, QString());
  checkbox2 = Check(this, {682, 361}, QString());
  CheckBox3->setToolTip(QStringLiteral("Repeat"));
  checkbox1->setToolTip(QStringLiteral("Fade in"));
  checkbox2->setToolTip(QStringLiteral("Fade out"));
  AutoSizeCheck = Check(this, {512, 383}, QStringLiteral("Auto text size to adapt each videos."));
  QFont compact = AutoSizeCheck->font();
  compact.setPointSizeF(compact.pointSizeF() * 0.9);
  AutoSizeCheck->setFont(compact);
  AutoSizeCheck->adjustSize();
  ADD_TEXT_BUTTON = button(ArtworkButton::Add, {647, 409, 64, 29}, "Add a text layer", "Add");

  layer_list = new LayerListView(app_, TLayer::KindText, this);
  layer_list->setGeometry(744, 54, 144, 351);
  layer_list->hide();
  SpeedButton2 = button(ArtworkButton::Delete, {788, 413, 22, 22}, "Delete");
  SpeedButton3 = button(ArtworkButton::MoveUp, {821, 413, 22, 22}, "Move up");
  SpeedButton4 = button(ArtworkButton::MoveDown, {854, 413, 22, 22}, "Move down");
  lock_1 = new TZemButton(this);
  lock_1->setPicture(LockStrip(QSize(22, 22), false));
  lock_1->move(755, 413);
  lock_1->setToolTip(QStringLiteral("Freeze others"));
  lock_2 = new TZemButton(this);
  lock_2->setPicture(LockStrip(QSize(22, 22), true));
  lock_2->move(755, 413);
  lock_2->setToolTip(QStringLiteral("Others are frozen"));
  lock_2->hide();
  ZemButton10 = button(ArtworkButton::Close, {799, 556, 67, 22}, "Close", "Close");

  Timeline = new TimelinePanel(this, *this, app_, state_, decoder_, dialogs_);

  // Handlers.
  connect(Timeline, &TimelinePanel::closeRequested, this, &QDialog::reject);
  connect(ZemButton10, &TZemButton::clicked, this, &QDialog::accept);
  connect(ADD_TEXT_BUTTON, &TZemButton::clicked, this, &TextEditor::ADD_TEXT_BUTTONClick);
  connect(Font_Button, &TZemButton::clicked, this, &TextEditor::Font_ButtonClick);
  connect(SpeedButton2, &TZemButton::clicked, this, &TextEditor::SpeedButton2Click);
  connect(SpeedButton3, &TZemButton::clicked, this, &TextEditor::SpeedButton3Click);
  connect(SpeedButton4, &TZemButton::clicked, this, &TextEditor::SpeedButton4Click);
  connect(lock_1, &TZemButton::clicked, this, &TextEditor::lockClick);
  connect(lock_2, &TZemButton::clicked, this, &TextEditor::lockClick);
  connect(layer_list, &QListWidget::currentRowChanged, this, &TextEditor::layer_listSelect);
  connect(layer_list, &LayerListView::rowPressed, this, [this] {
    layer_list->viewport()->update();
    RenderPreview();
  });
  connect(text_x, &QDoubleSpinBox::valueChanged, this, &TextEditor::text_xChange);
  connect(text_y, &QDoubleSpinBox::valueChanged, this, &TextEditor::text_xChange);
  connect(ROTATE_X, &QSpinBox::valueChanged, this, &TextEditor::ROTATE_XChange);
  connect(TITLE_box, &QComboBox::currentIndexChanged, this,
          [this](int item) { EditSetting([item](TMyTEXT_LAYER &s) { s.Tiled = item == 1; }); });
  connect(CheckBox14, &QCheckBox::toggled, this, &TextEditor::CheckBox14Click);
  connect(bsSkinSpinEdit1, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TMyTEXT_LAYER &s) { s.ScrollBoxSize = v; }); });
  connect(SCROLL_HVBox, &QComboBox::currentIndexChanged, this, [this](int item) {
    EditSetting([item](TMyTEXT_LAYER &s) { s.ScrollDirection = item; });
  });
  connect(bsSkinSpinEdit2, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TMyTEXT_LAYER &s) { s.ScrollMsPerPixel = v; }); });
  connect(CheckBox3, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.ScrollRepeat = on; }); });
  connect(checkbox1, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.FadeIn = on; }); });
  connect(checkbox2, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TMyTEXT_LAYER &s) { s.FadeOut = on; }); });
  connect(AutoSizeCheck, &QCheckBox::toggled, this, &TextEditor::AutoSizeCheckClick);
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TextEditor::Memo1Change);
  for (TZemButton *knob : {Opacity_JD, Rotate_JD, TITLE_JD}) {
    connect(knob, &TZemButton::mousePressed, this,
            [this, knob](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint global) {
              KnobMouseDown(knob, global);
            });
    connect(knob, &TZemButton::mouseMoved, this,
            [this, knob](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint, QPoint global) {
              if (buttons & Qt::LeftButton) KnobMouseMove(knob, global);
            });
    connect(knob, &TZemButton::mouseReleased, this, [this] { KnobMouseUp(); });
  }
  connect(TEXT_DISPLAY, &FrameDisplayView::pressed, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPointF p) { DisplayMouseDown(b, p); });
  connect(TEXT_DISPLAY, &FrameDisplayView::moved, this,
          [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPointF p) {
            DisplayMouseMove(b, m, p);
          });
  connect(TEXT_DISPLAY, &FrameDisplayView::released, this, [this] { DisplayMouseUp(); });
}

// ---- state helpers ----

TTextLayer *TextEditor::CurrentTextLayer() const {
  const int i = app_.CurrentLayer;
  if (i < 0 || i >= app_.LayerList.size()) return nullptr;
  TLayer *layer = app_.LayerList[i];
  return layer->Kind == TLayer::KindText ? static_cast<TTextLayer *>(layer) : nullptr;
}

TLayer *TextEditor::SelectedListLayer() {
  const int row = layer_list->currentRow();
  if (row < 0 || row >= app_.LayerList.size() || !layer_list->item(row)->isSelected())
    return nullptr;
  return app_.LayerList[row];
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
  Opacity_JD->move(RoundHalfEvenInt(opacity * 0.62745098039215686) + kKnobMin, Opacity_JD->y());
  Label5->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
}

void TextEditor::SetRotationControls(int dial, int64_t rotation) {
  Rotate_JD->move(RoundHalfEvenInt(dial * 0.44444444444444444) + kKnobMin, Rotate_JD->y());
  Label6->setText(QString::number(dial));
  ROTATE_X->setValue(Label6->text() != QStringLiteral("0") ? static_cast<int>(rotation / dial) : 1);
}

void TextEditor::ShowAnimated(const TMyTEXT_LAYER &values) {
  LoadingScope loading(state_);
  text_x->setValue(values.PosX);
  text_y->setValue(values.PosY);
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
  Memo1->setPlainText(layer.Lines.join(QChar('\n')));
  ShowAnimated(s);
  TITLE_JD->move(RoundHalfEvenInt(s.TileGap * 0.72) + kTileKnobMin, TITLE_JD->y());
  Label9->setText(QString::number(s.TileGap));
  TITLE_box->setCurrentIndex(s.Tiled ? 1 : 0);
  CheckBox14->setChecked(s.Scrolling);
  bsSkinSpinEdit1->setValue(static_cast<int>(s.ScrollBoxSize));
  SCROLL_HVBox->setCurrentIndex(std::clamp(s.ScrollDirection, 0, 1));
  bsSkinSpinEdit2->setValue(static_cast<int>(s.ScrollMsPerPixel));
  CheckBox3->setChecked(s.ScrollRepeat);
  checkbox1->setChecked(s.FadeIn);
  checkbox2->setChecked(s.FadeOut);
  AutoSizeCheck->setChecked(s.AutoSize);
  style_.LoadFromLayer(layer);
}

// ---- preview ----

void TextEditor::RenderPreview() {
  if (app_.AppClosing) return;
  Timeline->ComposeFrame();
  TEXT_DISPLAY->SetFrame(app_.EditorFrame);
}

void TextEditor::RepaintLayerList() {
  if (app_.AppClosing) return;
  layer_list->viewport()->update();
}

// ---- lifecycle ----

bool TextEditor::event(QEvent *event) {
  const bool handled = QDialog::event(event);
  // Once per opening: coming back from the style dialog or a message box keeps the playhead.
  if (event->type() == QEvent::Show) FormActivate();
  return handled;
}

void TextEditor::FormActivate() {
  if (app_.AppClosing) return;
  QApplication::processEvents();
  {
    LoadingScope loading(state_);
    Timeline->ResetControls();
    Opacity_JD->move(kKnobMax, Opacity_JD->y());
    Rotate_JD->move(kKnobMin, Rotate_JD->y());
    TITLE_JD->move(kTileKnobMin, TITLE_JD->y());
    Label5->setText(QStringLiteral("0"));
    Label6->setText(QStringLiteral("0"));
    Label9->setText(QStringLiteral("0"));
    ROTATE_X->setValue(1);
  }
  if (!Timeline->OpenSource()) return;

  layer_list->Reload();
  if (!app_.LayerList.isEmpty()) {
    layer_list->show();
    app_.CurrentLayer = static_cast<int>(app_.LayerList.size()) - 1;
    layer_list->setFocus();
    SelectRow(0);
  }
  QApplication::processEvents();
  RenderPreview();
}

void TextEditor::done(int result) {
  Timeline->Close();
  QDialog::done(result);
}

void TextEditor::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

// ---- layers ----

void TextEditor::ADD_TEXT_BUTTONClick() {
  auto *layer = new TTextLayer(MemoLines(Memo1));
  TMyTEXT_LAYER &s = layer->Settings;
  QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
  s.PosX = 10 + random.bounded(40);
  s.PosY = 30 + random.bounded(40);
  s.Color = TColorFromColor(style_.Shape12->Color());
  s.FontName = style_.font_list1->currentText();
  s.FontSize = style_.FontSizeValue(18);
  s.LineGap = style_.LabeledEdit1->value();
  s.StrokeFillColor = TColorFromColor(style_.Shape1->Color());
  s.Opacity = 255;
  s.Rotation = 0;
  s.RotationDial = 0;
  s.Tiled = false;
  s.Scrolling = false;
  s.ScrollDirection = 0;
  s.ScrollBoxSize = 200;
  s.ScrollMsPerPixel = 50;
  s.ScaleX = 100;
  s.ScaleY = 100;
  s.AlignLeft = true;
  s.Shadow = false;
  s.ShadowColor = 0;
  s.ShadowOffset = 2;
  s.Stroke = false;
  s.StrokeWidth = 1;
  s.StrokeFill = false;
  s.ArcText = false;
  s.ArcRadiusX = 100;
  s.ArcRadiusY = 100;
  s.ArcEndAngle = 180;
  s.ArcStartAngle = -179;
  s.CurrentKey = -1;

  app_.LayerList.insert(0, layer);
  app_.CurrentLayer = 0;
  {
    const QSignalBlocker block(layer_list);
    layer_list->insertItem(0, QString());
  }
  layer_list->show();
  layer_list->setFocus();
  SelectRow(0);
  Timeline->PaintTimeline();
  RenderPreview();
}

void TextEditor::SelectRow(int row) {
  {
    const QSignalBlocker block(layer_list);
    if (row < 0) {
      layer_list->setCurrentRow(-1);
      layer_list->clearSelection();
    } else {
      layer_list->setCurrentRow(row);
    }
  }
  layer_list->viewport()->update();
  if (row >= 0) layer_listSelect(row);
}

void TextEditor::layer_listSelect(int row) {
  if (row < 0 || row >= app_.LayerList.size()) return;
  app_.CurrentLayer = row;
  if (TTextLayer *layer = CurrentTextLayer()) LoadLayerControls(*layer);
  Timeline->PaintTimeline();
}

void TextEditor::SpeedButton2Click() {
  int current = app_.CurrentLayer;
  if (current < 0 || current >= layer_list->count() || current >= app_.LayerList.size()) return;
  app_.LayerList.takeAt(current)->Dispose();
  {
    const QSignalBlocker block(layer_list);
    delete layer_list->takeItem(current);
  }
  if (current > layer_list->count() - 1) --current;
  if (current >= 0 && app_.LayerList[current]->Kind != TLayer::KindText) current = -1;
  app_.CurrentLayer = current;
  SelectRow(current);
  Timeline->PaintTimeline();
  RenderPreview();
}

void TextEditor::SpeedButton3Click() {
  const int current = app_.CurrentLayer;
  if (current <= 0 || current >= app_.LayerList.size()) return;
  app_.LayerList.swapItemsAt(current, current - 1);
  app_.CurrentLayer = current - 1;
  SelectRow(current - 1);
  RenderPreview();
}

void TextEditor::SpeedButton4Click() {
  const int current = app_.CurrentLayer;
  if (current < 0 || current >= layer_list->count() - 1 || current + 1 >= app_.LayerList.size())
    return;
  app_.LayerList.swapItemsAt(current, current + 1);
  app_.CurrentLayer = current + 1;
  SelectRow(current + 1);
  RenderPreview();
}

void TextEditor::lockClick() {
  const bool freeze = lock_2->isHidden();
  lock_1->setVisible(!freeze);
  lock_2->setVisible(freeze);
}

void TextEditor::Font_ButtonClick() {
  if (Timeline->PLAY_Timer.isActive()) Timeline->StopPlayback();
  style_.exec();
}

// ---- property handlers ----

void TextEditor::text_xChange() {
  if (state_.LoadingControls || CurrentTextLayer() == nullptr) return;
  const double x = text_x->value(), y = text_y->value();
  WriteAnimated([x, y](TMyTEXT_LAYER &s) {
    s.PosX = x;
    s.PosY = y;
  });
  RenderPreview();
}

void TextEditor::ApplyRotationFromKnob(TTextLayer &) {
  const int h = Rotate_JD->x() - kKnobMin;
  const int dial = RoundHalfEvenInt(h * 2.25);
  Label6->setText(QString::number(dial));
  const int64_t rotation = RoundHalfEven(h * 2.25 * ROTATE_X->value());
  WriteAnimated([dial, rotation](TMyTEXT_LAYER &s) {
    s.Rotation = rotation;
    s.RotationDial = dial;
  });
}

void TextEditor::ROTATE_XChange() {
  if (state_.LoadingControls) return;
  TTextLayer *layer = CurrentTextLayer();
  if (layer == nullptr) return;
  ApplyRotationFromKnob(*layer);
  RenderPreview();
}

void TextEditor::CheckBox14Click() {
  // The notice comes once per installation, whoever checks the box (loading a layer too).
  if (CheckBox14->isChecked() && ini_.scrollTip() == QStringLiteral("0")) {
    dialogs_.tips(this, kScrollNotice);
    ini_.writeString(QStringLiteral("ScrollTip"), QStringLiteral("1"));
  }
  const bool on = CheckBox14->isChecked();
  EditSetting([on](TMyTEXT_LAYER &s) { s.Scrolling = on; });
}

void TextEditor::AutoSizeCheckClick() {
  const bool on = AutoSizeCheck->isChecked();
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

void TextEditor::Memo1Change() {
  if (state_.LoadingControls) return;
  const QStringList lines = MemoLines(Memo1);
  TLayer *layer = SelectedListLayer();
  if (lines.isEmpty() || layer == nullptr || layer->Kind != TLayer::KindText) return;
  static_cast<TTextLayer *>(layer)->Lines = lines;
  layer_list->viewport()->update();
  RenderPreview();
}

void TextEditor::PresetClick(int preset) {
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
    text_x->setValue(static_cast<double>(RoundHalfEven(x)));
    text_y->setValue(static_cast<double>(RoundHalfEven(y)));
  }
  text_xChange();
}

// ---- slider knobs ----

void TextEditor::KnobMouseDown(TZemButton *, QPoint globalPos) {
  state_.MouseIsDown = true;
  state_.LastMouseX = globalPos.x();
}

void TextEditor::KnobMouseUp() {
  state_.MouseIsDown = false;
}

void TextEditor::KnobMouseMove(TZemButton *knob, QPoint globalPos) {
  if (!state_.MouseIsDown || layer_list->count() == 0) return;
  const int left = globalPos.x() + knob->x() - state_.LastMouseX;
  const int lowest = knob == TITLE_JD ? kTileKnobMin : kKnobMin;
  if (left < lowest || left > kKnobMax) return;
  knob->move(left, knob->y());
  state_.LastMouseX = globalPos.x();

  TLayer *selected = SelectedListLayer();
  if (selected == nullptr || selected->Kind != TLayer::KindText) return;
  auto *layer = static_cast<TTextLayer *>(selected);
  if (knob == Opacity_JD) {
    const int opacity = RoundHalfEvenInt((left - kKnobMin) * 1.59375);
    Label5->setText(QString::number(RoundHalfEvenInt(opacity * 0.39215686274509804)));
    WriteAnimated([opacity](TMyTEXT_LAYER &s) { s.Opacity = static_cast<uint8_t>(opacity); });
  } else if (knob == Rotate_JD) {
    ApplyRotationFromKnob(*layer);
  } else {
    const int gap = RoundHalfEvenInt((left - kTileKnobMin) * 1.3888888888888889);
    Label9->setText(QString::number(gap));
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
  return lock_2->isHidden() || index == app_.CurrentLayer;
}

void TextEditor::DisplayMouseDown(Qt::MouseButton, QPointF framePoint) {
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

void TextEditor::DisplayMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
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
    TEXT_DISPLAY->setCursor(shape);
    return;
  }
  TTextLayer *layer = CurrentTextLayer();
  const double w = app_.EditorFrame.width(), h = app_.EditorFrame.height();
  if (TEXT_DISPLAY->cursor().shape() != Qt::SizeAllCursor || layer == nullptr || w <= 0 || h <= 0)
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
    text_x->setValue(posX);
    text_y->setValue(posY);
  }
  state_.LastMouseX = p.x();
  state_.LastMouseY = p.y();
  RenderPreview();
}

void TextEditor::DisplayMouseUp() {
  state_.MouseIsDown = false;
  axisOrigin_.reset();
}

} // namespace orv
