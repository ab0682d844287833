#include "editors/text_style_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include "core/rounding.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/zem_button.h"

namespace orv {

namespace {

const QSize kDialogSize(338, 407);

const char *const kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16",  "18",  "20", "22",
                              "24", "28", "36", "48", "72", "96", "128", "160", "200"};

struct Caption {
  QRect place;
  const char *text;
};
const Caption kCaptions[] = {
    {{12, 88, 36, 22}, "Color"},     {{172, 88, 70, 22}, "Spacing"},
    {{12, 116, 76, 22}, "Line gap"}, {{12, 144, 76, 22}, "Scale W"},
    {{184, 144, 60, 22}, "Scale H"}, {{100, 200, 46, 22}, "Offset"},
    {{100, 256, 46, 22}, "Width"},   {{228, 256, 22, 22}, "Fill"},
    {{100, 310, 46, 22}, "Radius"},  {{100, 338, 46, 22}, "Angles"},
};
struct Section {
  int top, bottom;
  const char *title;
};
const Section kSections[] = {
    {4, 172, "Font"}, {178, 230, "Shadow"}, {234, 286, "Outline"}, {290, 364, "Arc"}};

QImage StyleBackground() {
  const Artwork::Colors &c = Artwork::Theme();
  QImage picture = Artwork::Background(kDialogSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont title = QApplication::font();
  title.setBold(true);
  for (const Section &s : kSections) {
    p.drawImage(4, s.top, Artwork::Panel(QSize(kDialogSize.width() - 8, s.bottom - s.top)));
    p.setFont(title);
    p.setPen(c.accent.lighter(120));
    p.drawText(QRect(12, s.top + 2, 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(s.title));
  }
  p.setFont(QApplication::font());
  p.setPen(c.textDim);
  for (const Caption &cap : kCaptions)
    p.drawText(cap.place, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(cap.text));
  p.drawText(QRect(324, 144, 12, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%"));
  p.drawText(QRect(162, 144, 10, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%"));
  return picture;
}

// A small alignment glyph: four lines laid left, centred or right.
QIcon AlignIcon(Qt::Alignment align) {
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setPen(QPen(Artwork::Theme().text, 1.5));
  const int widths[] = {14, 9, 12, 7};
  for (int i = 0; i < 4; ++i) {
    const int w = widths[i];
    const int x = align == Qt::AlignLeft ? 1 : align == Qt::AlignRight ? 15 - w : (16 - w) / 2;
    p.drawLine(QPointF(x, 2.5 + i * 3.5), QPointF(x + w, 2.5 + i * 3.5));
  }
  return QIcon(QPixmap::fromImage(icon));
}

QSpinBox *MakeSpin(QWidget *parent, QRect place, int min, int max, int step, int value) {
  auto *spin = new QSpinBox(parent);
  spin->setRange(min, max);
  spin->setSingleStep(step);
  spin->setValue(value);
  spin->setGeometry(place);
  spin->setKeyboardTracking(true);
  return spin;
}

QToolButton *MakeToggle(QWidget *parent, QRect place, const QString &text, const QString &tip) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setCheckable(true);
  b->setGeometry(place);
  b->setFocusPolicy(Qt::NoFocus);
  // The dark palette alone barely tells a pressed toggle from a released one.
  const Artwork::Colors &c = Artwork::Theme();
  b->setStyleSheet(QStringLiteral("QToolButton:checked { background-color: %1; border: 1px solid "
                                  "%2; border-radius: 3px; }")
                       .arg(c.accentDeep.name(), c.accent.name()));
  return b;
}

QCheckBox *MakeCheck(QWidget *parent, QPoint at, const QString &text) {
  auto *box = new QCheckBox(text, parent);
  box->move(at);
  box->adjustSize();
  return box;
}

} // namespace

QColor ColorFromTColor(TColor color) {
  if (color < 0) return QColor(Qt::black);
  const uint32_t v = static_cast<uint32_t>(color);
  return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

TColor TColorFromColor(const QColor &color) {
  return static_cast<TColor>(uint32_t(color.red()) | (uint32_t(color.green()) << 8) |
                             (uint32_t(color.blue()) << 16));
}

// ---- swatch ----

ColorSwatch::ColorSwatch(QColor color, QWidget *parent) : QWidget(parent), color_(color) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Click to choose a colour"));
}

void ColorSwatch::SetColor(const QColor &color) {
  color_ = color;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Artwork::Theme().border, 1));
  p.setBrush(color_);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) emit released();
}

// ---- dialog ----

TextStyleDialog::TextStyleDialog(EditorState &state, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), background_(StyleBackground()) {
  setWindowTitle(QStringLiteral("Font"));
  setFixedSize(kDialogSize);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  font_list1 = new QComboBox(this);
  font_list1->addItems(QFontDatabase::families());
  // Start on the face that stands in for Arial, not on whatever family sorts first.
  font_list1->setCurrentText(QFontInfo(QFont(QStringLiteral("Arial"))).family());
  font_list1->setGeometry(12, 26, 222, 24);
  font_list1->setMaxVisibleItems(16);
  fontsizeBox = new QComboBox(this);
  fontsizeBox->setEditable(true);
  fontsizeBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char *s : kSizes) fontsizeBox->addItem(QString::fromLatin1(s));
  fontsizeBox->setGeometry(242, 26, 84, 24);
  fontsizeBox->setEditText(QStringLiteral("18"));
  fontsizeBox->lineEdit()->installEventFilter(this);

  checkbox16 = MakeToggle(this, {12, 56, 26, 24}, QStringLiteral("B"), QStringLiteral("Bold"));
  QFont bold = checkbox16->font();
  bold.setBold(true);
  checkbox16->setFont(bold);
  CheckBox9 = MakeToggle(this, {40, 56, 26, 24}, QStringLiteral("I"), QStringLiteral("Italic"));
  QFont italic = CheckBox9->font();
  italic.setItalic(true);
  CheckBox9->setFont(italic);
  SpeedButton5 = MakeToggle(this, {80, 56, 26, 24}, {}, QStringLiteral("Align left"));
  SpeedButton6 = MakeToggle(this, {108, 56, 26, 24}, {}, QStringLiteral("Align center"));
  SpeedButton7 = MakeToggle(this, {136, 56, 26, 24}, {}, QStringLiteral("Align right"));
  SpeedButton5->setIcon(AlignIcon(Qt::AlignLeft));
  SpeedButton6->setIcon(AlignIcon(Qt::AlignHCenter));
  SpeedButton7->setIcon(AlignIcon(Qt::AlignRight));
  auto *align = new QButtonGroup(this);
  align->setExclusive(true);
  for (QToolButton *b : {SpeedButton5, SpeedButton6, SpeedButton7}) align->addButton(b);
  SpeedButton5->setChecked(true);
  SpeedButton8 = new QToolButton(this);
  SpeedButton1 = new QToolButton(this);
  SpeedButton2 = new QToolButton(this);
  const QString symbols[3] = {QStringLiteral("\u00a9"), QStringLiteral("\u00ae"),
                              QStringLiteral("\u2122")};
  QToolButton *symbolButtons[3] = {SpeedButton8, SpeedButton1, SpeedButton2};
  for (int i = 0; i < 3; ++i) {
    symbolButtons[i]->setText(symbols[i]);
    symbolButtons[i]->setToolTip(QStringLiteral("Add Symbol"));
    symbolButtons[i]->setGeometry(244 + 28 * i, 56, 26, 24);
    symbolButtons[i]->setFocusPolicy(Qt::NoFocus);
    connect(symbolButtons[i], &QToolButton::clicked, this,
            [this, s = symbols[i]] { AddSymbol(s); });
  }

  Shape12 = new ColorSwatch(Qt::red, this);
  Shape12->setGeometry(48, 89, 40, 20);
  bsSkinSpinEdit1 = MakeSpin(this, {246, 88, 80, 22}, 0, 10000, 5, 0);
  LabeledEdit1 = MakeSpin(this, {92, 116, 70, 22}, -10000, 10000, 5, 10);
  Scale_w = MakeSpin(this, {92, 144, 68, 22}, 1, 500, 5, 100);
  Scale_h = MakeSpin(this, {246, 144, 76, 22}, 1, 500, 5, 100);

  CheckBox14 = MakeCheck(this, {12, 202}, QStringLiteral("Enable"));
  edit2 = MakeSpin(this, {150, 200, 66, 22}, -10000, 10000, 1, 2);
  Shape43 = new ColorSwatch(Qt::black, this);
  Shape43->setGeometry(246, 201, 40, 20);

  TEXTStroke = MakeCheck(this, {12, 258}, QStringLiteral("Enable"));
  bsSkinSpinEdit2 = MakeSpin(this, {150, 256, 66, 22}, 1, 10000, 1, 1);
  CheckBox2 = MakeCheck(this, {252, 258}, QString());
  CheckBox2->setToolTip(QStringLiteral("Fill the outlined text"));
  Shape1 = new ColorSwatch(Qt::yellow, this);
  Shape1->setGeometry(274, 257, 40, 20);

  TEXT3D = MakeCheck(this, {12, 312}, QStringLiteral("Enable"));
  circle_box1 = MakeSpin(this, {150, 310, 80, 22}, 1, 10000, 1, 100);
  circle_box2 = MakeSpin(this, {238, 310, 80, 22}, 1, 10000, 1, 100);
  circle_box3 = MakeSpin(this, {150, 338, 80, 22}, -359, 359, 1, 0);
  circle_box4 = MakeSpin(this, {238, 338, 80, 22}, -359, 359, 1, 359);
  circle_box1->setToolTip(QStringLiteral("Horizontal radius"));
  circle_box2->setToolTip(QStringLiteral("Vertical radius"));
  circle_box3->setToolTip(QStringLiteral("End angle, from the left"));
  circle_box4->setToolTip(QStringLiteral("Start angle, from the left"));

  ADD_TEXT_BUTTON = new TZemButton(this);
  ADD_TEXT_BUTTON->setPicture(Artwork::ButtonStrip(ArtworkButton::Ok, {76, 28}, "OK"));
  ADD_TEXT_BUTTON->move(164, 372);
  ZemButton1 = new TZemButton(this);
  ZemButton1->setPicture(Artwork::ButtonStrip(ArtworkButton::Cancel, {76, 28}, "Cancel"));
  ZemButton1->move(250, 372);

  // Handlers.
  connect(checkbox16, &QToolButton::toggled, this,
          [this](bool on) { Edit([on](TMyTEXT_LAYER &s) { s.Bold = on; }); });
  connect(CheckBox9, &QToolButton::toggled, this,
          [this](bool on) { Edit([on](TMyTEXT_LAYER &s) { s.Italic = on; }); });
  for (QToolButton *b : {SpeedButton5, SpeedButton6, SpeedButton7})
    connect(b, &QToolButton::clicked, this, [this] {
      Edit([this](TMyTEXT_LAYER &s) {
        s.AlignLeft = SpeedButton5->isChecked();
        s.AlignCenter = SpeedButton6->isChecked();
        s.AlignRight = SpeedButton7->isChecked();
      });
    });
  connect(font_list1, &QComboBox::currentTextChanged, this, [this](const QString &name) {
    Edit([name](TMyTEXT_LAYER &s) { s.FontName = name; }, true);
  });
  connect(fontsizeBox, &QComboBox::editTextChanged, this,
          [this] { Edit([this](TMyTEXT_LAYER &s) { s.FontSize = FontSizeValue(20); }, true); });
  const auto spacing = [this] {
    Edit(
        [this](TMyTEXT_LAYER &s) {
          s.LineGap = LabeledEdit1->value();
          s.CharSpacing = bsSkinSpinEdit1->value();
        },
        true);
  };
  connect(LabeledEdit1, &QSpinBox::valueChanged, this, spacing);
  connect(bsSkinSpinEdit1, &QSpinBox::valueChanged, this, spacing);
  connect(Scale_w, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TMyTEXT_LAYER &s) { s.ScaleX = v; }, true); });
  connect(Scale_h, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TMyTEXT_LAYER &s) { s.ScaleY = v; }, true); });
  connect(edit2, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TMyTEXT_LAYER &s) { s.ShadowOffset = v; }, true); });
  connect(CheckBox14, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](TMyTEXT_LAYER &s) { s.Shadow = on; }); });
  connect(TEXTStroke, &QCheckBox::toggled, this, [this](bool on) {
    if (on) TEXT3D->setChecked(false);
    Edit([on](TMyTEXT_LAYER &s) { s.Stroke = on; });
  });
  connect(bsSkinSpinEdit2, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TMyTEXT_LAYER &s) { s.StrokeWidth = v; }); });
  connect(CheckBox2, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](TMyTEXT_LAYER &s) { s.StrokeFill = on; }); });
  connect(TEXT3D, &QCheckBox::toggled, this, [this](bool on) {
    if (on) TEXTStroke->setChecked(false);
    Edit([on](TMyTEXT_LAYER &s) { s.ArcText = on; });
  });
  for (QSpinBox *box : {circle_box1, circle_box2, circle_box3, circle_box4})
    connect(box, &QSpinBox::valueChanged, this, [this] {
      Edit([this](TMyTEXT_LAYER &s) {
        s.ArcRadiusX = circle_box1->value();
        s.ArcRadiusY = circle_box2->value();
        s.ArcEndAngle = 180 - circle_box3->value();
        s.ArcStartAngle = 180 - circle_box4->value();
      });
    });
  for (ColorSwatch *swatch : {Shape12, Shape43, Shape1})
    connect(swatch, &ColorSwatch::released, this, [this, swatch] { SwatchReleased(swatch); });
  connect(ADD_TEXT_BUTTON, &TZemButton::clicked, this, &QDialog::accept);
  connect(ZemButton1, &TZemButton::clicked, this, &TextStyleDialog::ZemButton1Click);
}

int TextStyleDialog::FontSizeValue(int fallback) const {
  bool ok = false;
  const int v = fontsizeBox->currentText().trimmed().toInt(&ok);
  return ok ? v : fallback;
}

TTextLayer *TextStyleDialog::Target() const {
  if (state_.LoadingControls || host_ == nullptr) return nullptr;
  TLayer *layer = host_->SelectedListLayer();
  if (layer == nullptr || layer->Kind != TLayer::KindText) return nullptr;
  return static_cast<TTextLayer *>(layer);
}

void TextStyleDialog::Edit(const std::function<void(TMyTEXT_LAYER &)> &write,
                           bool refreshAutoSize) {
  // Controls being filled from a layer write nothing and draw nothing.
  if (state_.LoadingControls) return;
  if (TTextLayer *layer = Target()) write(layer->Settings);
  Refresh(refreshAutoSize);
}

void TextStyleDialog::Refresh(bool refreshAutoSize) {
  if (host_ == nullptr) return;
  QApplication::processEvents();
  QCheckBox *autoSize = host_->StyleAutoSizeCheck();
  if (refreshAutoSize && autoSize != nullptr && autoSize->isChecked()) {
    // Checking the box again makes the editor take the relative sizes from the new values.
    autoSize->setChecked(false);
    autoSize->setChecked(true);
  } else {
    host_->RenderPreview();
  }
}

void TextStyleDialog::SwatchReleased(ColorSwatch *swatch) {
  const std::optional<QColor> chosen = dialogs_.chooseColor(this, swatch->Color());
  if (!chosen || !chosen->isValid()) return;
  swatch->SetColor(*chosen);
  const TColor color = TColorFromColor(*chosen);
  Edit([&](TMyTEXT_LAYER &s) {
    if (swatch == Shape12)
      s.Color = color;
    else if (swatch == Shape43)
      s.ShadowColor = color;
    else
      s.StrokeFillColor = color;
  });
}

void TextStyleDialog::AddSymbol(const QString &symbol) {
  if (host_ == nullptr) return;
  QPlainTextEdit *memo = host_->StyleMemo();
  QTextCursor cursor = memo->textCursor();
  cursor.movePosition(QTextCursor::End);
  memo->setTextCursor(cursor);
  memo->insertPlainText(symbol);
}

void TextStyleDialog::LoadFromLayer(const TTextLayer &layer) {
  LoadingScope loading(state_);
  const TMyTEXT_LAYER &s = layer.Settings;
  checkbox16->setChecked(s.Bold);
  CheckBox9->setChecked(s.Italic);
  SpeedButton5->setChecked(s.AlignLeft);
  SpeedButton6->setChecked(s.AlignCenter);
  SpeedButton7->setChecked(s.AlignRight);
  font_list1->setCurrentText(s.FontName);
  fontsizeBox->setEditText(QString::number(s.FontSize));
  bsSkinSpinEdit1->setValue(s.CharSpacing);
  LabeledEdit1->setValue(s.LineGap);
  Scale_w->setValue(s.ScaleX);
  Scale_h->setValue(s.ScaleY);
  CheckBox14->setChecked(s.Shadow);
  edit2->setValue(s.ShadowOffset);
  Shape43->SetColor(ColorFromTColor(s.ShadowColor));
  Shape12->SetColor(ColorFromTColor(s.Color));
  TEXTStroke->setChecked(s.Stroke);
  bsSkinSpinEdit2->setValue(s.StrokeWidth);
  CheckBox2->setChecked(s.StrokeFill);
  Shape1->SetColor(ColorFromTColor(s.StrokeFillColor));
  TEXT3D->setChecked(s.ArcText);
  circle_box1->setValue(s.ArcRadiusX);
  circle_box2->setValue(s.ArcRadiusY);
  circle_box3->setValue(180 - s.ArcEndAngle);
  circle_box4->setValue(180 - s.ArcStartAngle);
}

void TextStyleDialog::WriteStyle(TMyTEXT_LAYER &s) const {
  s.Bold = checkbox16->isChecked();
  s.Italic = CheckBox9->isChecked();
  s.AlignLeft = SpeedButton5->isChecked();
  s.AlignCenter = SpeedButton6->isChecked();
  s.AlignRight = SpeedButton7->isChecked();
  s.FontName = font_list1->currentText();
  s.FontSize = FontSizeValue(20);
  s.CharSpacing = bsSkinSpinEdit1->value();
  s.LineGap = LabeledEdit1->value();
  s.ScaleX = Scale_w->value();
  s.ScaleY = Scale_h->value();
  s.Shadow = CheckBox14->isChecked();
  s.ShadowOffset = edit2->value();
  s.ShadowColor = TColorFromColor(Shape43->Color());
  s.Color = TColorFromColor(Shape12->Color());
  s.Stroke = TEXTStroke->isChecked();
  s.StrokeWidth = bsSkinSpinEdit2->value();
  s.StrokeFill = CheckBox2->isChecked();
  s.StrokeFillColor = TColorFromColor(Shape1->Color());
  s.ArcText = TEXT3D->isChecked();
  s.ArcRadiusX = circle_box1->value();
  s.ArcRadiusY = circle_box2->value();
  s.ArcEndAngle = 180 - circle_box3->value();
  s.ArcStartAngle = 180 - circle_box4->value();
}

TextStyleDialog::Snapshot TextStyleDialog::Take() const {
  Snapshot s;
  if (host_ != nullptr) {
    const QString text = host_->StyleMemo()->toPlainText();
    s.lines = text.isEmpty() ? QStringList() : text.split(QChar('\n'));
  }
  s.bold = checkbox16->isChecked();
  s.italic = CheckBox9->isChecked();
  s.left = SpeedButton5->isChecked();
  s.center = SpeedButton6->isChecked();
  s.right = SpeedButton7->isChecked();
  s.fontName = font_list1->currentText();
  s.sizeText = fontsizeBox->currentText();
  s.spacing = bsSkinSpinEdit1->value();
  s.gap = LabeledEdit1->value();
  s.scaleW = Scale_w->value();
  s.scaleH = Scale_h->value();
  s.shadowOffset = edit2->value();
  s.shadow = CheckBox14->isChecked();
  s.stroke = TEXTStroke->isChecked();
  s.arc = TEXT3D->isChecked();
  s.fill = CheckBox2->isChecked();
  s.color = Shape12->Color();
  s.shadowColor = Shape43->Color();
  s.fillColor = Shape1->Color();
  s.strokeWidth = bsSkinSpinEdit2->value();
  s.arc1 = circle_box1->value();
  s.arc2 = circle_box2->value();
  s.arc3 = circle_box3->value();
  s.arc4 = circle_box4->value();
  return s;
}

void TextStyleDialog::Restore(const Snapshot &s) {
  LoadingScope loading(state_);
  if (host_ != nullptr) host_->StyleMemo()->setPlainText(s.lines.join(QChar('\n')));
  checkbox16->setChecked(s.bold);
  CheckBox9->setChecked(s.italic);
  SpeedButton5->setChecked(s.left);
  SpeedButton6->setChecked(s.center);
  SpeedButton7->setChecked(s.right);
  font_list1->setCurrentText(s.fontName);
  fontsizeBox->setEditText(s.sizeText);
  bsSkinSpinEdit1->setValue(s.spacing);
  LabeledEdit1->setValue(s.gap);
  Scale_w->setValue(s.scaleW);
  Scale_h->setValue(s.scaleH);
  edit2->setValue(s.shadowOffset);
  CheckBox14->setChecked(s.shadow);
  TEXTStroke->setChecked(s.stroke);
  TEXT3D->setChecked(s.arc);
  CheckBox2->setChecked(s.fill);
  Shape12->SetColor(s.color);
  Shape43->SetColor(s.shadowColor);
  Shape1->SetColor(s.fillColor);
  bsSkinSpinEdit2->setValue(s.strokeWidth);
  circle_box1->setValue(s.arc1);
  circle_box2->setValue(s.arc2);
  circle_box3->setValue(s.arc3);
  circle_box4->setValue(s.arc4);
}

void TextStyleDialog::FormActivate() {
  snapshot_ = Take();
}

void TextStyleDialog::ZemButton1Click() {
  TLayer *layer = host_ != nullptr ? host_->SelectedListLayer() : nullptr;
  if (layer == nullptr || layer->Kind != TLayer::KindText) {
    reject();
    return;
  }
  Restore(snapshot_);
  auto *text = static_cast<TTextLayer *>(layer);
  text->Lines = snapshot_.lines;
  WriteStyle(text->Settings);
  QApplication::processEvents();
  host_->RenderPreview();
  reject();
}

bool TextStyleDialog::event(QEvent *event) {
  // The snapshot is taken once per opening: a colour chooser closing must not retake it.
  if (event->type() == QEvent::Show) FormActivate();
  if (event->type() == QEvent::Hide) snapshot_.lines.clear();
  return QDialog::event(event);
}

bool TextStyleDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == fontsizeBox->lineEdit() && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    // Only digits are typed into the size; Backspace and other characters are discarded.
    if (!text.isEmpty() && key->key() != Qt::Key_Delete) {
      for (QChar ch : text)
        if (ch < QChar('0') || ch > QChar('9')) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TextStyleDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

} // namespace orv
