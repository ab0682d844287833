/*
 * Builds the text watermark editor window and keeps a text layer's lines and its scroll, fade and
 * auto-size options in step with the controls. The constructor paints a fixed background once,
 * builds the shared controls and then this editor's own, and registers itself as host of the style
 * dialog, which calls back through StyleLines, SetStyleLines and the other host methods. Loading a
 * layer fills the controls under a loading scope and then hands the layer to the style dialog.
 * Edits flow back into the selected layer through EditSetting or, for the text, straight into its
 * Lines, and then the preview is redrawn.
 */
#include "editors/text_editor.h"
#include "editors/field_controls.h"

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
#include "ui/picture_button.h"
#include "ui/window_place.h"

namespace orv {

namespace {

// One size serves both the window passed to the base editor and the background painted for it, so
// the painted captions and panels line up with the widget places set in BuildControls.
const QSize kWindowSize(896, 585);
const QString kScrollNotice =
    QStringLiteral("After activated the \"Scrolling\" function, you will can not \ruse \"Tile\" "
                   "and \"Distorted Text\" function.");

// A label painted into the background rather than made a widget; dim ones are drawn in a smaller
// font and the dim colour, the others bold in the lightened accent.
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

// Splits the edit's text into layer lines: empty text gives no lines, "a\nb\n" gives ["a", "b"],
// and "a\n\nb" keeps its empty middle line.
QStringList LayerLines(const QPlainTextEdit *edit) {
  QString text = edit->toPlainText();
  if (text.isEmpty()) return {};
  // A closing line break does not start another line.
  if (text.endsWith(QChar('\n'))) text.chop(1);
  return text.split(QChar('\n'));
}

} // namespace

TextEditor::TextEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
                       SetupIni ini, TextStyleDialog &style, QWidget *parent)
    : KindEditor(app, state, dialogs, decoder, TLayer::KindText, QStringLiteral("Text Watermark"),
                 kWindowSize, EditorBackground(), parent),
      ini_(std::move(ini)), style_(style) {
  BuildControls();
  style_.SetHost(this);
}

void TextEditor::BuildControls() {
  LayerEditorPlaces places;
  places.opacityKnobTop = 155;
  places.opacityLabel = {497, 154, 48, 16};
  places.rotationKnobTop = 190;
  places.rotationLabel = {497, 190, 48, 16};
  places.turnsSpin = {679, 169, 50, 20};
  places.tileModeBox = {520, 217, 86, 22};
  places.tileGapKnobTop = 221;
  places.tileGapLabel = {606, 220, 30, 16};
  places.posXSpin = {559, 262, 70, 21};
  places.posYSpin = {559, 286, 70, 21};
  // The three by three grid of preset buttons; PresetPosition receives the column and row index, 0
  // to 2, of the one pressed.
  const int columns[3] = {658, 680, 702}, rows[3] = {250, 272, 294};
  std::copy(columns, columns + 3, places.presetColumns);
  std::copy(rows, rows + 3, places.presetRows);
  places.layerList = {744, 54, 144, 351};
  BuildSharedControls(places);

  textEdit = new QPlainTextEdit(this);
  textEdit->setGeometry(497, 58, 230, 71);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(12);
  textEdit->setFont(arial);
  textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The starting text is set before textChanged is connected further down, so it reaches no layer.
  textEdit->setPlainText(NewTextLayerLines().join(QLatin1Char('\n')));
  fontButton = ImageButton(ArtworkButton::Font, {610, 26, 81, 23}, "Font and style", "Font");

  scrollCheck = Check(this, {512, 316}, QStringLiteral("Enable Scrolling"));
  // Starts at 200, within the range the settings offer for ScrollBoxSize.
  scrollLengthSpin =
      Spin(this, {512, 338, 60, 20}, Offered<&TextLayerSettings::ScrollBoxSize>(), 200);
  scrollLengthSpin->setToolTip(QStringLiteral("Length of the scrolling strip, pixels"));
  scrollDirectionBox = new QComboBox(this);
  scrollDirectionBox->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
  // Widened to the left, where the row had room, so that "Horizontal" shows whole.
  scrollDirectionBox->setGeometry(575, 338, 101, 20);
  scrollPaceSpin =
      Spin(this, {679, 338, 50, 20}, Offered<&TextLayerSettings::ScrollMsPerPixel>(), 50);
  scrollPaceSpin->setToolTip(QStringLiteral("Milliseconds per pixel"));
  // These three checks carry no text; their labels "Repeat", "Fade", "in" and "out" are painted in
  // the background beside them.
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
  addLayerButton = ImageButton(ArtworkButton::Add, {647, 409, 64, 29}, "Add a text layer", "Add");

  connect(addLayerButton, &PictureButton::Clicked, this, &TextEditor::onAddLayerClicked);
  connect(fontButton, &PictureButton::Clicked, this, &TextEditor::onFontClicked);
  // Item 1 of the shared tile box means tiled; any other item clears Tiled.
  connect(tileModeBox, &QComboBox::currentIndexChanged, this,
          [this](int item) { EditSetting([item](TextLayerSettings &s) { s.Tiled = item == 1; }); });
  connect(scrollCheck, &QCheckBox::toggled, this, &TextEditor::onScrollToggled);
  connect(scrollLengthSpin, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TextLayerSettings &s) { s.ScrollBoxSize = v; }); });
  connect(scrollDirectionBox, &QComboBox::currentIndexChanged, this, [this](int item) {
    EditSetting([item](TextLayerSettings &s) { s.ScrollDirection = item; });
  });
  connect(scrollPaceSpin, &QSpinBox::valueChanged, this,
          [this](int v) { EditSetting([v](TextLayerSettings &s) { s.ScrollMsPerPixel = v; }); });
  connect(repeatCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TextLayerSettings &s) { s.ScrollRepeat = on; }); });
  connect(fadeInCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TextLayerSettings &s) { s.FadeIn = on; }); });
  connect(fadeOutCheck, &QCheckBox::toggled, this,
          [this](bool on) { EditSetting([on](TextLayerSettings &s) { s.FadeOut = on; }); });
  connect(autoSizeCheck, &QCheckBox::toggled, this, &TextEditor::onAutoSizeToggled);
  connect(textEdit, &QPlainTextEdit::textChanged, this, &TextEditor::onTextChanged);
}

// ---- style dialog ----

QStringList TextEditor::StyleLines() const {
  // Unlike LayerLines, a closing line break here yields a final empty line, so the dialog sees the
  // text exactly as typed.
  const QString text = textEdit->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QChar('\n'));
}

void TextEditor::SetStyleLines(const QStringList &lines) {
  textEdit->setPlainText(lines.join(QChar('\n')));
}

// The cursor moves to the end first, so a symbol is appended after the last character rather than
// inserted at the caret.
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

// ---- layers ----

void TextEditor::LoadLayerControls(TLayer &base) {
  const auto &layer = static_cast<const TTextLayer &>(base);
  // The scope keeps the handlers connected to these controls from writing back into the layer
  // while it is being shown.
  LoadingScope loading(state_);
  const TextLayerSettings &s = layer.Settings;
  textEdit->setPlainText(layer.Lines.join(QChar('\n')));
  ShowAnimated(s);
  ShowTiling(s.Tiled, s.TileGap);
  scrollCheck->setChecked(s.Scrolling);
  scrollLengthSpin->setValue(static_cast<int>(s.ScrollBoxSize));
  // The stored direction is clamped to the box's two items, 0 horizontal and 1 vertical, so an
  // out-of-range value still selects one.
  scrollDirectionBox->setCurrentIndex(std::clamp(s.ScrollDirection, 0, 1));
  scrollPaceSpin->setValue(static_cast<int>(s.ScrollMsPerPixel));
  repeatCheck->setChecked(s.ScrollRepeat);
  fadeInCheck->setChecked(s.FadeIn);
  fadeOutCheck->setChecked(s.FadeOut);
  autoSizeCheck->setChecked(s.AutoSize);
  // The style dialog is loaded from the same layer so it shows that layer's font and effects the
  // next time it opens.
  style_.LoadFromLayer(layer);
}

void TextEditor::onAddLayerClicked() {
  // Returns before anything is allocated when no more layers may be added.
  if (LayerLimitReached()) return;
  // The new layer takes the edit's current lines, with a closing line break dropped by LayerLines.
  auto *layer = new TTextLayer(LayerLines(textEdit));
  TextLayerSettings &s = layer->Settings;
  s = NewTextLayerSettings();
  // A new layer lands somewhere in the upper left, in the style dialog's current choices.
  QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
  // bounded(40) yields 0 to 39, so PosX falls in 10 to 49 and PosY in 30 to 69; the generator is
  // seeded from the clock on each click.
  s.PosX = 10 + random.bounded(40);
  s.PosY = 30 + random.bounded(40);
  s.Color = TColorFromColor(style_.textColorSwatch->Color());
  s.FontName = style_.fontBox->currentText();
  // An unreadable size in the dialog's box gives 18 here.
  s.FontSize = style_.FontSizeValue(18);
  s.LineGap = style_.lineGapSpin->value();
  s.StrokeFillColor = TColorFromColor(style_.fillColorSwatch->Color());
  s.CurrentKey = -1;

  InsertNewLayer(layer);
}

void TextEditor::onFontClicked() {
  // Playback stops first because exec runs the dialog modally and returns only once it closes.
  if (timeline->playTimer.isActive()) timeline->StopPlayback();
  CenterOnParent(&style_);
  style_.exec();
}

// ---- property handlers ----

void TextEditor::onScrollToggled() {
  // The notice comes once per installation, whoever checks the box (loading a layer too).
  if (scrollCheck->isChecked() && ini_.ScrollTip() == QStringLiteral("0")) {
    // The key is written at once, so the notice stays away even if the box is later unchecked.
    dialogs_.Tips(this, kScrollNotice);
    ini_.WriteString(QStringLiteral("ScrollTip"), QStringLiteral("1"));
  }
  const bool on = scrollCheck->isChecked();
  EditSetting([on](TextLayerSettings &s) { s.Scrolling = on; });
}

void TextEditor::onAutoSizeToggled() {
  const bool on = autoSizeCheck->isChecked();
  const QSize frame = app_.EditorFrame.size();
  // The frame size is read once and captured by value. With a 1920x1080 frame, a font size of 36
  // gives RelFontSize 36 / 1920 = 0.01875 and a line gap of 10 gives RelLineGap 10 / 1080 ≈
  // 0.00926; the relative sizes are recomputed on unchecking as well as checking.
  EditSetting([on, frame](TextLayerSettings &s) {
    s.AutoSize = on;
    // Without a frame there is nothing to relate the sizes to; keep the previous ones.
    if (frame.width() > 0 && frame.height() > 0) {
      s.RelFontSize = static_cast<double>(s.FontSize) / frame.width();
      s.RelLineGap = static_cast<double>(s.LineGap) / frame.height();
    }
  });
}

void TextEditor::onTextChanged() {
  // Text set while a layer's controls load is already that layer's text.
  if (state_.LoadingControls) return;
  // Line breaks do not count as characters: that limit is on what is drawn. Each one starts a
  // line, which has its own limit.
  const QString all = textEdit->toPlainText();
  const qsizetype breaks = all.count(QLatin1Char('\n'));
  // Trimming starts when the drawn characters pass kMaxTextCharacters or when the breaks make more
  // than kMaxTextLines lines, since n breaks make n + 1 lines.
  if (all.size() - breaks > kMaxTextCharacters || breaks >= kMaxTextLines) {
    QString kept;
    qsizetype characters = 0, lines = 1;
    // Characters are copied up to the first one that would pass either limit, so the kept text is
    // the longest leading part within both; everything after that point is dropped, later line
    // breaks included.
    for (const QChar c : all) {
      if (c == QLatin1Char('\n') ? ++lines > kMaxTextLines : ++characters > kMaxTextCharacters)
        break;
      kept += c;
    }
    // Blocks textChanged so that setting the trimmed text does not run this handler again.
    const QSignalBlocker block(textEdit);
    textEdit->setPlainText(kept);
    textEdit->moveCursor(QTextCursor::End);
  }
  const QStringList lines = LayerLines(textEdit);
  TLayer *layer = SelectedListLayer();
  // An empty edit leaves the layer with its previous lines, and the text is written only into a
  // selected layer of the text kind.
  if (lines.isEmpty() || layer == nullptr || layer->Kind != TLayer::KindText) return;
  static_cast<TTextLayer *>(layer)->Lines = lines;
  // Repaints the layer list so that the layer's entry shows the new text.
  layerList->viewport()->update();
  RenderPreview();
}

std::optional<QPointF> TextEditor::PresetPosition(TLayer &base, int column, int row, double w,
                                                  double h) {
  const TextLayerSettings &s = static_cast<TTextLayer &>(base).Settings;
  // Sizes come from the layer's settings in pixels; w and h are the frame size, and the result is
  // a position in percent of it.
  const double size = s.FontSize, tw = s.BlockWidth, th = s.BlockHeight, lh = s.LineHeight;
  // Column 0 sits half a font size from the left edge, column 1 centres the block, and column 2
  // ends half a font size from the right. With w 1920 and a block 400 wide, column 1 gives (1920 -
  // 400) / 2 / 1920 * 100 = 39.58.
  const double x = column == 0   ? size / w * 100 / 2
                   : column == 1 ? (w - tw) / 2 / w * 100
                                 : (w - tw - size / 2) / w * 100;
  // Row 0 lies one font size below the top; with h 1080 and size 18 that is 18 / 1080 * 100 =
  // 1.67.
  const double y = row == 0   ? size / h * 100
                   : row == 1 ? ((h - th) / 2 + lh) / h * 100
                              : (h - th + lh / 2) / h * 100;
  // Rounds half to even, so 39.58 becomes 40 and 1.67 becomes 2; this override always returns a
  // position.
  return QPointF(static_cast<double>(RoundHalfEven(x)), static_cast<double>(RoundHalfEven(y)));
}

} // namespace orv
