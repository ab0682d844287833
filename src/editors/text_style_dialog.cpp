/*
 * Provides the modal font and style dialog for text layers, the colour swatches it uses, and the
 * conversion between TColor and QColor. Each control's handler writes its value at once into the
 * host's selected text layer through Edit and then redraws, so changes show live. Showing the
 * dialog takes a snapshot of the host's text and every control; Cancel puts the snapshot back into
 * the controls and then writes it into the layer, while OK keeps what was already written.
 * LoadFromLayer fills the controls under a loading scope, during which Edit writes nothing.
 */
#include "editors/text_style_dialog.h"
#include "editors/field_controls.h"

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
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

#include "core/rounding.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// Both the background image and setFixedSize use this size, so the painted panels match the window
// exactly.
const QSize kDialogSize(338, 407);

// The sizes listed in the box; other sizes can be typed, within the range FontSizeValue clamps to.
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
// A framed panel from top to bottom with its title painted at its upper left; the four stack down
// the dialog.
struct Section {
  int top, bottom;
  const char *title;
};
const Section kSections[] = {
    {4, 172, "Font"}, {178, 230, "Shadow"}, {234, 286, "Outline"}, {290, 364, "Arc"}};

// Painted once in the constructor and kept in background_; paintEvent only copies it.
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
  // The two percent signs after the scale boxes are painted apart from the captions.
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
    // Left lines start at x 1, right lines end at x 15, and centred ones start at (16 - w) / 2;
    // for the 9-pixel line that is 1, 6 and 3. Lines lie 3.5 pixels apart from y 2.5.
    const int x = align == Qt::AlignLeft ? 1 : align == Qt::AlignRight ? 15 - w : (16 - w) / 2;
    p.drawLine(QPointF(x, 2.5 + i * 3.5), QPointF(x + w, 2.5 + i * 3.5));
  }
  return QIcon(QPixmap::fromImage(icon));
}

QSpinBox *MakeSpin(QWidget *parent, QRect place, FieldRange range, int step, int value) {
  auto *spin = new QSpinBox(parent);
  // The range is set before the value because a QSpinBox starts with 0 to 99 and would clamp a
  // starting value of 100 to 99.
  SetOffered(spin, range);
  spin->setSingleStep(step);
  spin->setValue(value);
  spin->setGeometry(place);
  // With keyboard tracking each keystroke emits valueChanged, so the layer follows typing without
  // waiting for Enter.
  spin->setKeyboardTracking(true);
  return spin;
}

QToolButton *MakeToggle(QWidget *parent, QRect place, const QString &text, const QString &tip) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setCheckable(true);
  b->setGeometry(place);
  // Without focus, pressing a toggle leaves the keyboard focus where it was, such as in the size
  // box.
  b->setFocusPolicy(Qt::NoFocus);
  // The dark palette alone barely tells a pressed toggle from a released one.
  const Artwork::Colors &c = Artwork::Theme();
  b->setStyleSheet(QStringLiteral("QToolButton:checked { background-color: %1; border: 1px solid "
                                  "%2; border-radius: 3px; }")
                       .arg(c.accentDeep.name(), c.accent.name()));
  return b;
}

// The check box is sized to its text; an empty text leaves only the box.
QCheckBox *MakeCheck(QWidget *parent, QPoint at, const QString &text) {
  auto *box = new QCheckBox(text, parent);
  box->move(at);
  box->adjustSize();
  return box;
}

} // namespace

// TColor packs red in the low byte, green in the next and blue in the third, so 0x0080FF reads as
// red 255, green 128, blue 0.
QColor ColorFromTColor(TColor color) {
  // Any negative value is shown as black.
  if (color < 0) return QColor(Qt::black);
  const uint32_t v = static_cast<uint32_t>(color);
  return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

// The inverse of ColorFromTColor with alpha dropped: red 255, green 128, blue 0 gives 0x0080FF,
// which is never negative.
TColor TColorFromColor(const QColor &color) {
  return static_cast<TColor>(uint32_t(color.red()) | (uint32_t(color.green()) << 8) |
                             (uint32_t(color.blue()) << 16));
}

// ---- swatch ----

ColorSwatch::ColorSwatch(QColor color, QWidget *parent) : QWidget(parent), color_(color) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Click to choose a colour"));
}

// update schedules a repaint so the new colour appears.
void ColorSwatch::SetColor(const QColor &color) {
  color_ = color;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Artwork::Theme().border, 1));
  p.setBrush(color_);
  // The half-pixel inset keeps the 1-pixel border on whole pixels inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

// Only a left-button release emits Released, which the dialog turns into a colour chooser.
void ColorSwatch::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) emit Released();
}

// ---- dialog ----

TextStyleDialog::TextStyleDialog(EditorState &state, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), background_(StyleBackground()) {
  setWindowTitle(QStringLiteral("Font"));
  setFixedSize(kDialogSize);
  setModal(true);
  // Setting the window flags replaces all of them, so only the flags named here apply.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  fontBox = new QComboBox(this);
  fontBox->addItems(QFontDatabase::families());
  // Start on the face that stands in for Arial, not on whatever family sorts first.
  fontBox->setCurrentText(QFontInfo(QFont(QStringLiteral("Arial"))).family());
  fontBox->setGeometry(12, 26, 222, 24);
  fontBox->setMaxVisibleItems(16);
  fontSizeBox = new QComboBox(this);
  // The size box is editable so any size can be typed; NoInsert keeps typed sizes out of the list.
  fontSizeBox->setEditable(true);
  fontSizeBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char *s : kSizes) fontSizeBox->addItem(QString::fromLatin1(s));
  fontSizeBox->setGeometry(242, 26, 84, 24);
  fontSizeBox->setEditText(QStringLiteral("18"));
  // The filter on the box's line edit holds back non-digit keys; see eventFilter.
  fontSizeBox->lineEdit()->installEventFilter(this);

  boldButton = MakeToggle(this, {12, 56, 26, 24}, QStringLiteral("B"), QStringLiteral("Bold"));
  QFont bold = boldButton->font();
  bold.setBold(true);
  boldButton->setFont(bold);
  italicButton = MakeToggle(this, {40, 56, 26, 24}, QStringLiteral("I"), QStringLiteral("Italic"));
  QFont italic = italicButton->font();
  italic.setItalic(true);
  italicButton->setFont(italic);
  alignLeftButton = MakeToggle(this, {80, 56, 26, 24}, {}, QStringLiteral("Align left"));
  alignCenterButton = MakeToggle(this, {108, 56, 26, 24}, {}, QStringLiteral("Align center"));
  alignRightButton = MakeToggle(this, {136, 56, 26, 24}, {}, QStringLiteral("Align right"));
  alignLeftButton->setIcon(AlignIcon(Qt::AlignLeft));
  alignCenterButton->setIcon(AlignIcon(Qt::AlignHCenter));
  alignRightButton->setIcon(AlignIcon(Qt::AlignRight));
  // The group makes the three alignment toggles exclusive; Left starts checked.
  auto *align = new QButtonGroup(this);
  align->setExclusive(true);
  for (QToolButton *b : {alignLeftButton, alignCenterButton, alignRightButton}) align->addButton(b);
  alignLeftButton->setChecked(true);
  copyrightButton = new QToolButton(this);
  registeredButton = new QToolButton(this);
  trademarkButton = new QToolButton(this);
  const QString symbols[3] = {QStringLiteral("\u00a9"), QStringLiteral("\u00ae"),
                              QStringLiteral("\u2122")};
  QToolButton *symbolButtons[3] = {copyrightButton, registeredButton, trademarkButton};
  for (int i = 0; i < 3; ++i) {
    symbolButtons[i]->setText(symbols[i]);
    symbolButtons[i]->setToolTip(QStringLiteral("Add Symbol"));
    symbolButtons[i]->setGeometry(244 + 28 * i, 56, 26, 24);
    symbolButtons[i]->setFocusPolicy(Qt::NoFocus);
    // Each button captures its own symbol by value, so one handler form serves all three.
    connect(symbolButtons[i], &QToolButton::clicked, this,
            [this, s = symbols[i]] { AddSymbol(s); });
  }

  // The swatches start red for text, black for shadow and yellow for fill; a colour reaches a
  // layer only through Edit or WriteStyle.
  textColorSwatch = new ColorSwatch(Qt::red, this);
  textColorSwatch->setGeometry(48, 89, 40, 20);
  charSpacingSpin =
      MakeSpin(this, {246, 88, 80, 22}, Offered<&TextLayerSettings::CharSpacing>(), 5, 0);
  lineGapSpin = MakeSpin(this, {92, 116, 70, 22}, Offered<&TextLayerSettings::LineGap>(), 5, 10);
  scaleWidthSpin = MakeSpin(this, {92, 144, 68, 22}, Offered<&TextLayerSettings::ScaleX>(), 5, 100);
  scaleHeightSpin =
      MakeSpin(this, {246, 144, 76, 22}, Offered<&TextLayerSettings::ScaleY>(), 5, 100);

  shadowCheck = MakeCheck(this, {12, 202}, QStringLiteral("Enable"));
  shadowOffsetSpin =
      MakeSpin(this, {150, 200, 66, 22}, Offered<&TextLayerSettings::ShadowOffset>(), 1, 2);
  shadowColorSwatch = new ColorSwatch(Qt::black, this);
  shadowColorSwatch->setGeometry(246, 201, 40, 20);

  outlineCheck = MakeCheck(this, {12, 258}, QStringLiteral("Enable"));
  outlineWidthSpin =
      MakeSpin(this, {150, 256, 66, 22}, Offered<&TextLayerSettings::StrokeWidth>(), 1, 1);
  outlineFillCheck = MakeCheck(this, {252, 258}, QString());
  outlineFillCheck->setToolTip(QStringLiteral("Fill the outlined text"));
  fillColorSwatch = new ColorSwatch(Qt::yellow, this);
  fillColorSwatch->setGeometry(274, 257, 40, 20);

  arcCheck = MakeCheck(this, {12, 312}, QStringLiteral("Enable"));
  arcRadiusXSpin =
      MakeSpin(this, {150, 310, 80, 22}, Offered<&TextLayerSettings::ArcRadiusX>(), 1, 100);
  arcRadiusYSpin =
      MakeSpin(this, {238, 310, 80, 22}, Offered<&TextLayerSettings::ArcRadiusY>(), 1, 100);
  // The angle boxes show 180 minus the stored angle: a stored ArcEndAngle of 180 shows as 0, and a
  // stored ArcStartAngle of -179 shows as 359.
  arcEndAngleSpin = MakeSpin(this, {150, 338, 80, 22},
                             OfferedMirrored<&TextLayerSettings::ArcEndAngle>(180), 1, 0);
  arcStartAngleSpin = MakeSpin(this, {238, 338, 80, 22},
                               OfferedMirrored<&TextLayerSettings::ArcStartAngle>(180), 1, 359);
  arcRadiusXSpin->setToolTip(QStringLiteral("Horizontal radius"));
  arcRadiusYSpin->setToolTip(QStringLiteral("Vertical radius"));
  arcEndAngleSpin->setToolTip(QStringLiteral("End angle, from the left"));
  arcStartAngleSpin->setToolTip(QStringLiteral("Start angle, from the left"));

  okButton = new PictureButton(this);
  okButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Ok, {76, 28}, "OK"));
  okButton->move(164, 372);
  cancelButton = new PictureButton(this);
  cancelButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Cancel, {76, 28}, "Cancel"));
  cancelButton->move(250, 372);

  // Handlers.
  connect(boldButton, &QToolButton::toggled, this,
          [this](bool on) { Edit([on](TextLayerSettings &s) { s.Bold = on; }); });
  // Handlers passing true as Edit's second argument change sizes; with auto size on, Refresh makes
  // the editor recompute the relative sizes from them.
  connect(italicButton, &QToolButton::toggled, this,
          [this](bool on) { Edit([on](TextLayerSettings &s) { s.Italic = on; }); });
  // Each click writes all three flags from the group's current state, so the layer always matches
  // the buttons.
  for (QToolButton *b : {alignLeftButton, alignCenterButton, alignRightButton})
    connect(b, &QToolButton::clicked, this, [this] {
      Edit([this](TextLayerSettings &s) {
        s.AlignLeft = alignLeftButton->isChecked();
        s.AlignCenter = alignCenterButton->isChecked();
        s.AlignRight = alignRightButton->isChecked();
      });
    });
  connect(fontBox, &QComboBox::currentTextChanged, this, [this](const QString &name) {
    Edit([name](TextLayerSettings &s) { s.FontName = name; }, true);
  });
  // A size that cannot be read gives 20 here, as in WriteStyle.
  connect(fontSizeBox, &QComboBox::editTextChanged, this,
          [this] { Edit([this](TextLayerSettings &s) { s.FontSize = FontSizeValue(20); }, true); });
  // One handler serves both spacing boxes and writes both values, so either change sends the pair.
  const auto spacing = [this] {
    Edit(
        [this](TextLayerSettings &s) {
          s.LineGap = lineGapSpin->value();
          s.CharSpacing = charSpacingSpin->value();
        },
        true);
  };
  connect(lineGapSpin, &QSpinBox::valueChanged, this, spacing);
  connect(charSpacingSpin, &QSpinBox::valueChanged, this, spacing);
  connect(scaleWidthSpin, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TextLayerSettings &s) { s.ScaleX = v; }, true); });
  connect(scaleHeightSpin, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TextLayerSettings &s) { s.ScaleY = v; }, true); });
  connect(shadowOffsetSpin, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TextLayerSettings &s) { s.ShadowOffset = v; }, true); });
  connect(shadowCheck, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](TextLayerSettings &s) { s.Shadow = on; }); });
  // Outline and arc exclude each other: checking one unchecks the other, and that unchecking runs
  // the other's handler, which writes its flag false.
  connect(outlineCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) arcCheck->setChecked(false);
    Edit([on](TextLayerSettings &s) { s.Stroke = on; });
  });
  connect(outlineWidthSpin, &QSpinBox::valueChanged, this,
          [this](int v) { Edit([v](TextLayerSettings &s) { s.StrokeWidth = v; }); });
  connect(outlineFillCheck, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](TextLayerSettings &s) { s.StrokeFill = on; }); });
  connect(arcCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) outlineCheck->setChecked(false);
    Edit([on](TextLayerSettings &s) { s.ArcText = on; });
  });
  // Any of the four arc boxes writes all four values, turning the shown angles back into stored
  // ones.
  for (QSpinBox *box : {arcRadiusXSpin, arcRadiusYSpin, arcEndAngleSpin, arcStartAngleSpin})
    connect(box, &QSpinBox::valueChanged, this, [this] {
      Edit([this](TextLayerSettings &s) {
        s.ArcRadiusX = arcRadiusXSpin->value();
        s.ArcRadiusY = arcRadiusYSpin->value();
        s.ArcEndAngle = 180 - arcEndAngleSpin->value();
        s.ArcStartAngle = 180 - arcStartAngleSpin->value();
      });
    });
  // The swatch pointer is captured so that one handler knows which of the three colours to set.
  for (ColorSwatch *swatch : {textColorSwatch, shadowColorSwatch, fillColorSwatch})
    connect(swatch, &ColorSwatch::Released, this, [this, swatch] { onSwatchReleased(swatch); });
  connect(okButton, &PictureButton::Clicked, this, &QDialog::accept);
  // Cancel goes through onCancelClicked to undo the live edits; OK only accepts, keeping them.
  connect(cancelButton, &PictureButton::Clicked, this, &TextStyleDialog::onCancelClicked);
}

int TextStyleDialog::FontSizeValue(int fallback) const {
  bool ok = false;
  const int v = fontSizeBox->currentText().trimmed().toInt(&ok);
  // A size typed past what a template holds is taken as the nearest it does hold.
  constexpr FieldRange sizes = Offered<&TextLayerSettings::FontSize>();
  // "36" gives 36, " 500 " is clamped to sizes.hi, and empty or unreadable text gives the
  // fallback.
  return ok ? std::clamp(v, int(sizes.lo), int(sizes.hi)) : fallback;
}

// Null while controls load, without a host, or when the selected layer is not a text layer.
TTextLayer *TextStyleDialog::Target() const {
  if (state_.LoadingControls || host_ == nullptr) return nullptr;
  TLayer *layer = host_->SelectedListLayer();
  if (layer == nullptr || layer->Kind != TLayer::KindText) return nullptr;
  return static_cast<TTextLayer *>(layer);
}

void TextStyleDialog::Edit(const std::function<void(TextLayerSettings &)> &write,
                           bool refreshAutoSize) {
  // Controls being filled from a layer write nothing and draw nothing.
  if (state_.LoadingControls) return;
  // Without a target layer nothing is written, but Refresh still redraws.
  if (TTextLayer *layer = Target()) write(layer->Settings);
  Refresh(refreshAutoSize);
}

void TextStyleDialog::Refresh(bool refreshAutoSize) {
  if (host_ == nullptr) return;
  // Turning the host's auto-size check off and on runs its handler twice; the second run
  // recomputes the relative font size and line gap from the values just written. Otherwise the
  // preview is drawn directly.
  if (refreshAutoSize && host_->StyleAutoSize()) {
    // Choosing auto size again makes the editor take the relative sizes from the new values.
    host_->SetStyleAutoSize(false);
    host_->SetStyleAutoSize(true);
  } else {
    host_->RenderPreview();
  }
}

void TextStyleDialog::onSwatchReleased(ColorSwatch *swatch) {
  const std::optional<QColor> chosen = dialogs_.ChooseColor(this, swatch->Color());
  // A cancelled chooser or an invalid colour changes neither the swatch nor the layer.
  if (!chosen || !chosen->isValid()) return;
  // The swatch keeps the new colour even without a target layer, so WriteStyle or a later added
  // layer picks it up.
  swatch->SetColor(*chosen);
  const TColor color = TColorFromColor(*chosen);
  // Edit runs write before returning, so the captured references are used only while these locals
  // live.
  Edit([&](TextLayerSettings &s) {
    if (swatch == textColorSwatch)
      s.Color = color;
    else if (swatch == shadowColorSwatch)
      s.ShadowColor = color;
    else
      s.StrokeFillColor = color;
  });
}

// Without a host the symbol goes nowhere.
void TextStyleDialog::AddSymbol(const QString &symbol) {
  if (host_ != nullptr) host_->AppendStyleText(symbol);
}

void TextStyleDialog::LoadFromLayer(const TTextLayer &layer) {
  // The scope makes every handler's Edit return early while the controls are set, so loading
  // writes nothing back to the layer.
  LoadingScope loading(state_);
  const TextLayerSettings &s = layer.Settings;
  boldButton->setChecked(s.Bold);
  italicButton->setChecked(s.Italic);
  alignLeftButton->setChecked(s.AlignLeft);
  alignCenterButton->setChecked(s.AlignCenter);
  alignRightButton->setChecked(s.AlignRight);
  fontBox->setCurrentText(s.FontName);
  fontSizeBox->setEditText(QString::number(s.FontSize));
  charSpacingSpin->setValue(s.CharSpacing);
  lineGapSpin->setValue(s.LineGap);
  scaleWidthSpin->setValue(s.ScaleX);
  scaleHeightSpin->setValue(s.ScaleY);
  shadowCheck->setChecked(s.Shadow);
  shadowOffsetSpin->setValue(s.ShadowOffset);
  shadowColorSwatch->SetColor(ColorFromTColor(s.ShadowColor));
  textColorSwatch->SetColor(ColorFromTColor(s.Color));
  outlineCheck->setChecked(s.Stroke);
  outlineWidthSpin->setValue(s.StrokeWidth);
  outlineFillCheck->setChecked(s.StrokeFill);
  fillColorSwatch->SetColor(ColorFromTColor(s.StrokeFillColor));
  arcCheck->setChecked(s.ArcText);
  arcRadiusXSpin->setValue(s.ArcRadiusX);
  arcRadiusYSpin->setValue(s.ArcRadiusY);
  // Stored angles are mirrored into the boxes the same way the handlers and WriteStyle read them
  // back.
  arcEndAngleSpin->setValue(180 - s.ArcEndAngle);
  arcStartAngleSpin->setValue(180 - s.ArcStartAngle);
}

// Copies every control into s with the same mappings the handlers use, so a layer written here
// matches one edited control by control.
void TextStyleDialog::WriteStyle(TextLayerSettings &s) const {
  s.Bold = boldButton->isChecked();
  s.Italic = italicButton->isChecked();
  s.AlignLeft = alignLeftButton->isChecked();
  s.AlignCenter = alignCenterButton->isChecked();
  s.AlignRight = alignRightButton->isChecked();
  s.FontName = fontBox->currentText();
  s.FontSize = FontSizeValue(20);
  s.CharSpacing = charSpacingSpin->value();
  s.LineGap = lineGapSpin->value();
  s.ScaleX = scaleWidthSpin->value();
  s.ScaleY = scaleHeightSpin->value();
  s.Shadow = shadowCheck->isChecked();
  s.ShadowOffset = shadowOffsetSpin->value();
  s.ShadowColor = TColorFromColor(shadowColorSwatch->Color());
  s.Color = TColorFromColor(textColorSwatch->Color());
  s.Stroke = outlineCheck->isChecked();
  s.StrokeWidth = outlineWidthSpin->value();
  s.StrokeFill = outlineFillCheck->isChecked();
  s.StrokeFillColor = TColorFromColor(fillColorSwatch->Color());
  s.ArcText = arcCheck->isChecked();
  s.ArcRadiusX = arcRadiusXSpin->value();
  s.ArcRadiusY = arcRadiusYSpin->value();
  s.ArcEndAngle = 180 - arcEndAngleSpin->value();
  s.ArcStartAngle = 180 - arcStartAngleSpin->value();
}

TextStyleDialog::Snapshot TextStyleDialog::Take() const {
  Snapshot s;
  if (host_ != nullptr) s.lines = host_->StyleLines();
  s.bold = boldButton->isChecked();
  s.italic = italicButton->isChecked();
  s.left = alignLeftButton->isChecked();
  s.center = alignCenterButton->isChecked();
  s.right = alignRightButton->isChecked();
  s.fontName = fontBox->currentText();
  // The size is kept as typed text and the arc boxes as shown values, so Restore returns the
  // controls to exactly this state rather than a clamped or converted one.
  s.sizeText = fontSizeBox->currentText();
  s.spacing = charSpacingSpin->value();
  s.gap = lineGapSpin->value();
  s.scaleW = scaleWidthSpin->value();
  s.scaleH = scaleHeightSpin->value();
  s.shadowOffset = shadowOffsetSpin->value();
  s.shadow = shadowCheck->isChecked();
  s.stroke = outlineCheck->isChecked();
  s.arc = arcCheck->isChecked();
  s.fill = outlineFillCheck->isChecked();
  s.color = textColorSwatch->Color();
  s.shadowColor = shadowColorSwatch->Color();
  s.fillColor = fillColorSwatch->Color();
  s.strokeWidth = outlineWidthSpin->value();
  s.arc1 = arcRadiusXSpin->value();
  s.arc2 = arcRadiusYSpin->value();
  s.arc3 = arcEndAngleSpin->value();
  s.arc4 = arcStartAngleSpin->value();
  return s;
}

void TextStyleDialog::Restore(const Snapshot &s) {
  // Under the loading scope the handlers write nothing; onCancelClicked writes the restored values
  // into the layer afterwards.
  LoadingScope loading(state_);
  if (host_ != nullptr) host_->SetStyleLines(s.lines);
  boldButton->setChecked(s.bold);
  italicButton->setChecked(s.italic);
  alignLeftButton->setChecked(s.left);
  alignCenterButton->setChecked(s.center);
  alignRightButton->setChecked(s.right);
  fontBox->setCurrentText(s.fontName);
  fontSizeBox->setEditText(s.sizeText);
  charSpacingSpin->setValue(s.spacing);
  lineGapSpin->setValue(s.gap);
  scaleWidthSpin->setValue(s.scaleW);
  scaleHeightSpin->setValue(s.scaleH);
  shadowOffsetSpin->setValue(s.shadowOffset);
  shadowCheck->setChecked(s.shadow);
  outlineCheck->setChecked(s.stroke);
  arcCheck->setChecked(s.arc);
  outlineFillCheck->setChecked(s.fill);
  textColorSwatch->SetColor(s.color);
  shadowColorSwatch->SetColor(s.shadowColor);
  fillColorSwatch->SetColor(s.fillColor);
  outlineWidthSpin->setValue(s.strokeWidth);
  arcRadiusXSpin->setValue(s.arc1);
  arcRadiusYSpin->setValue(s.arc2);
  arcEndAngleSpin->setValue(s.arc3);
  arcStartAngleSpin->setValue(s.arc4);
}

// Called from event on each Show, so the snapshot holds the state at the moment the dialog opened.
void TextStyleDialog::onActivated() {
  snapshot_ = Take();
}

void TextStyleDialog::onCancelClicked() {
  TLayer *layer = host_ != nullptr ? host_->SelectedListLayer() : nullptr;
  // With no text layer selected there is no layer to undo; the controls keep their current values.
  if (layer == nullptr || layer->Kind != TLayer::KindText) {
    reject();
    return;
  }
  // The controls are restored first because WriteStyle reads the style from them.
  Restore(snapshot_);
  auto *text = static_cast<TTextLayer *>(layer);
  // The lines and style are written directly since Edit wrote nothing during Restore.
  text->Lines = snapshot_.lines;
  WriteStyle(text->Settings);
  host_->RenderPreview();
  reject();
}

bool TextStyleDialog::event(QEvent *event) {
  // The snapshot is taken once per opening: a colour chooser closing must not retake it.
  if (event->type() == QEvent::Show) onActivated();
  // Clearing the lines on hide drops the snapshot's copy of the text while the dialog is closed.
  if (event->type() == QEvent::Hide) snapshot_.lines.clear();
  return QDialog::event(event);
}

bool TextStyleDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == fontSizeBox->lineEdit() && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    // Only digits are typed into the size; Backspace and other characters are discarded.
    if (!text.isEmpty() && key->key() != Qt::Key_Delete) {
      // A key whose text holds any character outside 0 to 9 is consumed; keys with no text, such
      // as the arrows, pass on.
      for (QChar ch : text)
        if (ch < QChar('0') || ch > QChar('9')) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Child controls paint over this background.
void TextStyleDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

} // namespace orv
