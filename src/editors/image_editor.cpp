/*
 * Implements the image watermark editor on a fixed layout over a background painted once, with a
 * thumbnail of the chosen picture and controls that edit image layers through the KindEditor base.
 * A picture reaches the editor through the ShowGallery callback, which leaves a path in
 * AppState::ChosenImageFile. onChooseClicked then loads frame 0 of that file into the thumbnail,
 * stores the path in the settings file and copies it into the selected image layer. Size knobs
 * turn their pixel offset from kSizeKnobMin into a percent scale, and SetSizeControls turns a
 * percent back into a knob position. Setting handlers return early while state_.LoadingControls is
 * set and finish with RenderPreview.
 */
#include "editors/image_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSpinBox>
#include <cmath>

#include "core/rounding.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "layers/layer_kinds.h"
#include "layers/picture_file.h"
#include "ui/artwork.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

const QSize kWindowSize(896, 585);
// The inverse of the 0.21 pixels per percent used by SetSizeControls, so a knob at kSizeKnobMin +
// 21 reads as 21 × 4.7619 = 100 %.
constexpr double kScalePerPixel = 4.7619047619047619; // 21 pixels of knob travel are 100 %

// The blend modes, by the index a layer stores.
const char *const kBlendModes[] = {"Normal",  "Linear Dodge", "Linear Burn", "Multiply",  "Screen",
                                   "Lighten", "Darken",       "Exclusion",   "Difference"};

// A caption painted into the background image rather than made a widget; dim selects the smaller
// font and dim colour, otherwise bold text in a lightened accent colour.
struct Caption {
  QRect place;
  const char *text;
  bool dim;
};
const Caption kCaptions[] = {
    {{497, 36, 110, 18}, "Picture", false},
    {{619, 135, 14, 18}, "W:", true},
    {{619, 161, 14, 18}, "H:", true},
    {{551, 186, 120, 16}, "Opacity (%)", true},
    {{551, 225, 90, 16}, "Rotation (\u00b0)", true},
    {{630, 222, 46, 20}, "Turns", true},
    {{639, 259, 72, 14}, "Tile gap", true},
    {{497, 304, 100, 16}, "Position", false},
    {{536, 323, 26, 20}, "X:=", true},
    {{536, 347, 26, 20}, "Y:=", true},
    {{637, 323, 14, 20}, "%", true},
    {{637, 347, 14, 20}, "%", true},
    {{744, 34, 144, 18}, "Blend", false},
};

// Paints the panels, separators, slider grooves and captions once; the result is handed to the
// KindEditor constructor as the window background, so these positions must match the controls
// placed in BuildControls.
QImage EditorBackground() {
  const Artwork::Colors &c = Artwork::Theme();
  QImage picture = Artwork::Background(kWindowSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.drawImage(489, 24, Artwork::Panel(QSize(247, 420)));
  p.drawImage(740, 24, Artwork::Panel(QSize(152, 420)));
  p.drawImage(0, 388, Artwork::Panel(QSize(486, 78)));
  p.setPen(QPen(c.border, 1));
  // Separator lines across the left panel between the size, opacity/rotation/tiling, position and
  // auto-size groups.
  for (int y : {184, 300, 378}) p.drawLine(497, y, 728, y);
  // Slider tracks.
  p.drawImage(669, 140, Artwork::SliderGroove(QSize(55, 7)));
  p.drawImage(669, 166, Artwork::SliderGroove(QSize(55, 7)));
  p.drawImage(551, 207, Artwork::SliderGroove(QSize(173, 7)));
  p.drawImage(551, 246, Artwork::SliderGroove(QSize(173, 7)));
  p.drawImage(639, 280, Artwork::SliderGroove(QSize(85, 7)));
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

// The size lock: two chain links, joined while width and height move together.
QImage ChainStrip(QSize size, bool joined) {
  // Four frames of the given size side by side: the first three share one ink and the fourth uses
  // the disabled colour. For 15 × 16 the strip is 60 × 16.
  const Artwork::Colors &c = Artwork::Theme();
  QImage strip(size.width() * 4, size.height(), QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 4; ++k) {
    const QColor ink = k == 3 ? c.disabled : joined ? c.accent.lighter(130) : c.textDim;
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // For a 15-pixel frame, each link starts 3.75 pixels into its frame and is 7.5 pixels wide.
    const qreal x = k * size.width() + size.width() * 0.25, w = size.width() * 0.5;
    // When apart, the two links move 0.12 × height away from each other, about 1.9 pixels for a
    // height of 16.
    const qreal gap = joined ? 0 : size.height() * 0.12;
    p.drawRoundedRect(QRectF(x, 1.5 - gap, w, size.height() * 0.45), 2.5, 2.5);
    p.drawRoundedRect(QRectF(x, size.height() * 0.52 + gap, w, size.height() * 0.45), 2.5, 2.5);
    if (joined)
      p.drawLine(QPointF(x + w / 2, size.height() * 0.3), {x + w / 2, size.height() * 0.7});
  }
  return strip;
}

} // namespace

// ---- thumbnail ----

QRect ThumbnailView::Placement(QSize picture, QSize box) {
  // A picture with no area gives an empty rect, and paintEvent then paints nothing at all, not
  // even the white ground.
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  const double a = double(picture.width()) / picture.height();
  // Starts at full box height, then shrinks to the box width if too wide. Example: 160 × 80 in 120
  // × 120 gives a = 2 and w = 240, cut to w = 120, h = 60; left = 0, top = 60 / 2 = 30, giving (0,
  // 30, 120, 60).
  double w = box.height() * a, h = w / a;
  if (w > box.width()) {
    w = box.width();
    h = w / a;
  }
  if (h > box.height()) {
    h = box.height();
    w = h * a;
  }
  // The leftover space is rounded first and then halved with integer division, so an odd leftover
  // puts the extra pixel on the right or bottom.
  const int left = box.width() > w ? RoundHalfEvenInt(box.width() - w) / 2 : 0;
  const int top = box.height() > h ? RoundHalfEvenInt(box.height() - h) / 2 : 0;
  // Width and height are at least 1, so a very thin picture still gets a visible line.
  return {left, top, std::max(1, RoundHalfEvenInt(w)), std::max(1, RoundHalfEvenInt(h))};
}

void ThumbnailView::SetPicture(const QImage &picture) {
  picture_ = picture;
  update();
}

void ThumbnailView::paintEvent(QPaintEvent *) {
  const QRect place = Placement(picture_.size(), size());
  if (place.isEmpty()) return;
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The picture is scaled smoothly on every paint; only the original is kept in picture_.
  p.drawImage(place.topLeft(),
              picture_.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ThumbnailView::mouseDoubleClickEvent(QMouseEvent *event) {
  // Only a left-button double click asks for another picture.
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

// ---- the editor ----

const QImage &ImageEditor::DefaultPicture() {
  // A neutral badge: the picture of new layers until a file is chosen.
  static const QImage picture = [] {
    // Built once, on the first call, as a function-local static; later calls return the same
    // image.
    QImage image(160, 80, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x64, 0xb0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 156, 76), 14, 14);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 160, 80), Qt::AlignCenter, QStringLiteral("LOGO"));
    return image;
  }();
  return picture;
}

const QImage &ImageEditor::DefaultMask() {
  static const QImage mask = [] {
    QImage image(160, 80, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The same rounded rectangle as in DefaultPicture, so the mask is white exactly over the badge
    // and black around it.
    p.drawRoundedRect(QRectF(2, 2, 156, 76), 14, 14);
    return image;
  }();
  return mask;
}

ImageEditor::ImageEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
                         SetupIni ini, QWidget *parent)
    : KindEditor(app, state, dialogs, decoder, TLayer::KindImage, QStringLiteral("Image Watermark"),
                 kWindowSize, EditorBackground(), parent),
      ini_(std::move(ini)), thumbPicture_(DefaultPicture()), thumbMask_(DefaultMask()) {
  // Must come first, since it creates thumbnail and the other controls used below.
  BuildControls();
  thumbnail->SetPicture(thumbPicture_);
  // Overwrites any earlier choice with the settings file's value, even when that value is empty;
  // the file is loaded only if it exists, and otherwise the default badge stays.
  app_.ChosenImageFile = ini_.Logo();
  if (!app_.ChosenImageFile.isEmpty() && QFileInfo::exists(app_.ChosenImageFile))
    LoadChosenImage(app_.ChosenImageFile);
  keepLoopCheck->setEnabled(chosenAnimated_);
}

void ImageEditor::BuildControls() {
  // Places of the controls that BuildSharedControls creates, tileModeBox among them, so it must
  // run before tileModeBox is connected below.
  LayerEditorPlaces places;
  places.opacityKnobTop = 204;
  places.opacityLabel = {497, 203, 48, 16};
  places.rotationKnobTop = 243;
  places.rotationLabel = {497, 243, 48, 16};
  places.turnsSpin = {679, 222, 50, 20};
  places.tileModeBox = {520, 273, 86, 22};
  places.tileGapKnobTop = 277;
  places.tileGapLabel = {606, 276, 30, 16};
  places.posXSpin = {564, 323, 70, 21};
  places.posYSpin = {564, 347, 70, 21};
  // A 3 × 3 grid of preset buttons whose column and row indices reach PresetPosition.
  const int columns[3] = {654, 678, 702}, rows[3] = {309, 333, 357};
  std::copy(columns, columns + 3, places.presetColumns);
  std::copy(rows, rows + 3, places.presetRows);
  places.layerList = {744, 80, 144, 325};
  BuildSharedControls(places);

  thumbnail = new ThumbnailView(this);
  thumbnail->setGeometry(497, 57, 120, 120);
  thumbnail->setToolTip(QStringLiteral("Double-click to choose another picture"));
  galleryButton =
      ImageButton(ArtworkButton::Gallery, {618, 57, 88, 26}, "Choose a picture", "Gallery");
  keepLoopCheck = Check(this, {631, 97}, QStringLiteral("Keep looping."));
  keepLoopCheck->setChecked(true);
  // Knobs start at x 690, 21 pixels past kSizeKnobMin, which is 100 % and matches the labels'
  // initial text.
  widthKnob = Knob(this, 690, 137);
  heightKnob = Knob(this, 690, 163);
  widthLabel = ValueLabel(this, {634, 137, 34, 16});
  heightLabel = ValueLabel(this, {634, 163, 34, 16});
  widthLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heightLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  widthLabel->setText(QStringLiteral("100"));
  heightLabel->setText(QStringLiteral("100"));
  sizeLockButton = new PictureButton(this);
  // Starts joined, matching sizeLocked_'s initial true.
  sizeLockButton->SetPicture(ChainStrip(QSize(15, 16), true));
  sizeLockButton->move(706, 147);
  sizeLockButton->setToolTip(QStringLiteral("Keep width and height together"));
  blendModeBox = new QComboBox(this);
  // Item order is the index a layer stores in BlendMode.
  for (const char *mode : kBlendModes) blendModeBox->addItem(QString::fromLatin1(mode));
  blendModeBox->setGeometry(743, 55, 146, 22);
  autoSizeCheck = Check(this, {505, 383}, QStringLiteral("Auto image size to adapt each videos."));
  QFont compact = autoSizeCheck->font();
  compact.setPointSizeF(compact.pointSizeF() * 0.9);
  autoSizeCheck->setFont(compact);
  autoSizeCheck->adjustSize();
  addLayerButton = ImageButton(ArtworkButton::Add, {647, 409, 64, 29}, "Add an image layer", "Add");

  connect(addLayerButton, &PictureButton::Clicked, this, &ImageEditor::onAddLayerClicked);
  connect(galleryButton, &PictureButton::Clicked, this, &ImageEditor::onChooseClicked);
  connect(thumbnail, &ThumbnailView::DoubleClicked, this, &ImageEditor::onChooseClicked);
  connect(sizeLockButton, &PictureButton::Clicked, this, &ImageEditor::onSizeLockClicked);
  connect(autoSizeCheck, &QCheckBox::clicked, this, &ImageEditor::onAutoSizeClicked);
  connect(keepLoopCheck, &QCheckBox::clicked, this, &ImageEditor::onKeepLoopClicked);
  connect(blendModeBox, &QComboBox::currentIndexChanged, this, &ImageEditor::onBlendModeChanged);
  connect(tileModeBox, &QComboBox::currentIndexChanged, this, [this](int item) {
    // Only item 1 counts as tiled; every other item turns tiling off.
    EditSetting([item](ImageLayerSettings &s) { s.Tiled = item == 1; });
  });
  for (PictureButton *knob : {widthKnob, heightKnob}) ConnectKnob(knob);
}

// ---- the chosen picture ----

void ImageEditor::SetThumbnail(const QImage &picture, const QImage &mask) {
  thumbPicture_ = picture;
  thumbMask_ = mask;
  thumbnail->SetPicture(thumbPicture_);
}

void ImageEditor::LoadChosenImage(const QString &file) {
  QString error;
  const std::shared_ptr<const PictureFile> picture = PictureFile::Open(file, &error);
  PictureFrame frame;
  // Returns silently if the file cannot be opened, frame 0 cannot be read or has no width; the
  // thumbnail, chosenAnimated_ and the settings file then keep their earlier values.
  if (!picture || !picture->Frame(0, frame, &error) || frame.Picture.width() <= 0) return;
  // Two or more frames count as animated, and this enables the keep-looping check.
  chosenAnimated_ = picture->FrameCount() >= 2;
  SetThumbnail(frame.Picture, frame.Mask);
  // Stored under "logo" so the choice outlasts the session.
  ini_.WriteString(QStringLiteral("logo"), file);
}

void ImageEditor::onChooseClicked() {
  // Playback is stopped while the modal gallery is open and resumed afterwards only if it was
  // running before.
  const bool playing = timeline->playTimer.isActive();
  if (playing) timeline->StopPlayback();
  // When no callback is set, no gallery is shown and the existing ChosenImageFile is used as it
  // is.
  if (ShowGallery) ShowGallery(this);
  if (playing) timeline->onPlayClicked();
  if (app_.ChosenImageFile.isEmpty()) return;
  LoadChosenImage(app_.ChosenImageFile);
  keepLoopCheck->setEnabled(chosenAnimated_);
  // Only a settled editor with a current image layer passes; the layer changed is the one selected
  // in the list, which must also be an image layer.
  if (state_.LoadingControls || CurrentImageLayer() == nullptr) return;
  TLayer *selected = SelectedListLayer();
  if (selected == nullptr || selected->Kind != TLayer::KindImage) return;
  auto *layer = static_cast<TImageLayer *>(selected);
  layer->FileName = app_.ChosenImageFile;
  layer->LoadFrame(0);
  ImageLayerSettings &s = layer->Settings;
  // The drawn size is the chosen picture's own pixel size, taken from the thumbnail.
  s.DrawnWidth = thumbPicture_.width();
  s.DrawnHeight = thumbPicture_.height();
  s.AutoSize = autoSizeCheck->isChecked();
  // The width relative to the frame, e.g. 160 / 640 = 0.25; it is skipped when the frame has no
  // width, so there is no division by zero.
  if (app_.EditorFrame.width() > 0) s.RelWidth = double(s.DrawnWidth) / app_.EditorFrame.width();
  RenderPreview();
  layerList->viewport()->update();
}

// ---- layers ----

void ImageEditor::onAddLayerClicked() {
  if (LayerLimitReached()) return;
  // The new layer shows the default badge and mask but carries the chosen file's name.
  auto *layer = new TImageLayer(DefaultPicture(), app_.ChosenImageFile, DefaultMask());
  ImageLayerSettings &s = layer->Settings;
  s = NewImageLayerSettings();
  // A new layer lands near the middle of the frame.
  QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
  s.PosX = 40 + random.bounded(20);
  s.PosY = 40 + random.bounded(20);
  s.ScaleW = s.ScaleH = 100;
  s.Opacity = 255;
  s.Rotation = 0;
  s.RotationDial = 0;
  s.BlendMode = 0;
  s.Tiled = false;
  s.CurrentKey = -1;
  layer->LoopAnimation = true;
  InsertNewLayer(layer);
}

void ImageEditor::LoadLayerControls(TLayer &base) {
  // The base calls this only for image layers, and the static_cast relies on that; LoadingScope
  // keeps the handlers from writing back while the controls are filled in.
  auto &layer = static_cast<TImageLayer &>(base);
  LoadingScope loading(state_);
  const ImageLayerSettings &s = layer.Settings;
  SetThumbnail(layer.Picture, layer.AlphaMask);
  ShowAnimated(s);
  ShowTiling(s.Tiled, s.TileGap);
  autoSizeCheck->setChecked(s.AutoSize);
  heightKnob->setEnabled(!s.AutoSize);
  // Clamped to 0–8, the nine kBlendModes entries, so a stored index out of range still selects a
  // valid item.
  blendModeBox->setCurrentIndex(std::clamp(s.BlendMode, 0, 8));
  keepLoopCheck->setChecked(layer.LoopAnimation);
}

void ImageEditor::ResetKindControls() {
  SetSizeControls(100, 100);
}

void ImageEditor::SetSizeControls(int scaleW, int scaleH) {
  // Inverse of the knob mapping: 100 % gives 669 + 21 = 690, and 200 % gives 669 + 42 = 711.
  widthKnob->move(RoundHalfEvenInt(scaleW * 0.21) + kSizeKnobMin, widthKnob->y());
  widthLabel->setText(QString::number(scaleW));
  heightKnob->move(RoundHalfEvenInt(scaleH * 0.21) + kSizeKnobMin, heightKnob->y());
  heightLabel->setText(QString::number(scaleH));
}

void ImageEditor::ShowAnimated(const ImageLayerSettings &values) {
  {
    // The loading flag covers only the size controls and ends before the base ShowAnimated runs.
    LoadingScope loading(state_);
    SetSizeControls(values.ScaleW, values.ScaleH);
  }
  KindEditor::ShowAnimated(values);
}

std::optional<QPointF> ImageEditor::PresetPosition(TLayer &base, int column, int row, double w,
                                                   double h) {
  const ImageLayerSettings &s = static_cast<TImageLayer &>(base).Settings;
  const double iw = s.DrawnWidth, ih = s.DrawnHeight;
  // Percent positions of the image's top-left corner: column 0 sits at 5, column 1 is centred and
  // any other column is flush right. For w = 640 and iw = 160, centred is 37.5, which rounds half
  // to even to 38, and flush right is 75. Rows work the same way with the height.
  const double x = column == 0 ? 5 : column == 1 ? (w - iw) / 2 / w * 100 : (w - iw) / w * 100;
  const double y = row == 0 ? 5 : row == 1 ? (h / 2 - ih / 2) / h * 100 : (h - ih) / h * 100;
  return QPointF(static_cast<double>(RoundHalfEven(x)), static_cast<double>(RoundHalfEven(y)));
}

// ---- property handlers ----

void ImageEditor::onSizeLockClicked() {
  sizeLocked_ = !sizeLocked_;
  sizeLockButton->SetPicture(ChainStrip(QSize(15, 16), sizeLocked_));
}

void ImageEditor::onAutoSizeClicked() {
  // Ignored while the controls are being loaded from a layer.
  if (state_.LoadingControls) return;
  const bool on = autoSizeCheck->isChecked();
  // The height knob is disabled while auto size is on.
  heightKnob->setEnabled(!on);
  TImageLayer *layer = CurrentImageLayer();
  if (layer == nullptr) return;
  layer->Settings.AutoSize = on;
  // RelWidth is recomputed from the current drawn width whether auto size was switched on or off.
  if (app_.EditorFrame.width() > 0)
    layer->Settings.RelWidth = double(layer->Settings.DrawnWidth) / app_.EditorFrame.width();
  RenderPreview();
}

void ImageEditor::MeasureAutoSizeAgain() {
  // Each call reads the checkbox, so it is set before each call; the off pass and then the on pass
  // measure RelWidth again at the new size.
  autoSizeCheck->setChecked(false);
  onAutoSizeClicked(); // drawn at the knobs' size...
  autoSizeCheck->setChecked(true);
  onAutoSizeClicked(); // ...which becomes the width relative to the frame
}

void ImageEditor::onBlendModeChanged(int item) {
  TLayer *selected = SelectedListLayer();
  // A negative index, such as from a cleared box, is ignored; this handler does not check the
  // loading flag and uses the selected list layer.
  if (item < 0 || selected == nullptr || selected->Kind != TLayer::KindImage) return;
  static_cast<TImageLayer *>(selected)->Settings.BlendMode = item;
  RenderPreview();
}

void ImageEditor::onKeepLoopClicked() {
  if (state_.LoadingControls) return;
  TImageLayer *layer = CurrentImageLayer();
  if (layer == nullptr) return;
  layer->LoopAnimation = keepLoopCheck->isChecked();
  RenderPreview();
}

// ---- size knobs ----

int ImageEditor::KnobLowest(PictureButton *knob) const {
  // The size knobs stop at kSizeKnobMin; other knobs keep the base's lower limit.
  return knob == widthKnob || knob == heightKnob ? kSizeKnobMin : KindEditor::KnobLowest(knob);
}

void ImageEditor::KnobDragged(PictureButton *knob, int delta) {
  if (!sizeLocked_ || (knob != widthKnob && knob != heightKnob)) return;
  PictureButton *other = knob == widthKnob ? heightKnob : widthKnob;
  const int left = other->x() + delta;
  // While locked, the other size knob moves by the same delta only if it stays within kSizeKnobMin
  // to kKnobMax; otherwise it stays put while the dragged knob goes on.
  if (left >= kSizeKnobMin && left <= kKnobMax) other->move(left, other->y());
}

void ImageEditor::OwnKnobMoved(TImageLayer &, PictureButton *knob, int) {
  if (knob != widthKnob && knob != heightKnob) return;
  const auto scale = [](PictureButton *k) {
    // Example: a knob at 700 gives 31 × 4.7619 = 147.6, which rounds to 148; results are clamped
    // to 0–200.
    return std::clamp(RoundHalfEvenInt((k->x() - kSizeKnobMin) * kScalePerPixel), 0, 200);
  };
  const bool both = sizeLocked_;
  // When locked, both labels and both scales are written, each read from its own knob's position.
  const bool width = knob == widthKnob || both, height = knob == heightKnob || both;
  const int scaleW = scale(widthKnob), scaleH = scale(heightKnob);
  if (width) widthLabel->setText(QString::number(scaleW));
  if (height) heightLabel->setText(QString::number(scaleH));
  WriteAnimated([=](ImageLayerSettings &s) {
    if (width) s.ScaleW = scaleW;
    if (height) s.ScaleH = scaleH;
  });
}

void ImageEditor::KnobSettled(PictureButton *knob) {
  // Releasing a size knob with auto size on measures the relative width again, and that ends in a
  // preview render; any other knob renders the preview directly.
  if ((knob == widthKnob || knob == heightKnob) && autoSizeCheck->isChecked())
    MeasureAutoSizeAgain();
  else
    RenderPreview();
}

} // namespace orv
