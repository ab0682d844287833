/*
 * Runs the modal watermark gallery: category tabs, a scrolling strip of thumbnails, and buttons to
 * add, delete, confirm or cancel. SelectCategory resets everything: it lists the folder through
 * GalleryFolders, sizes a white stripBitmap_ to the items and starts thumbnailTimer. Each tick of
 * that timer runs MakeNextThumbnail in short slices, which draws thumbnails and drops non-picture
 * files. Every change ends in Repaint, which hands GalleryStripView a copy of the bitmap with the
 * selection frame blended in. A selected multi-frame picture is animated into its box, and
 * confirming stores the path in AppState.
 */
#include "editors/gallery_window.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "core/app_state.h"
#include "core/folders.h"
#include "editors/gallery_strip.h"
#include "layers/picture_file.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

constexpr int kTabTop = 4;
constexpr int kTabHeight = 24;
constexpr int kTabGap = 2;
constexpr int kStripTop = 34;
// A thumbnail pass gives the window back after about this long, so it stays responsive.
constexpr int kThumbnailSliceMs = 25;

QFont TabFont(int pixelSize) {
  QFont font;
  // Liberation Sans is tried first, then DejaVu Sans, with a sans-serif hint as the last resort.
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::DemiBold);
  return font;
}

// A tab's strip: the usual key for normal, hover and pressed, and for its disabled frame
// (the tab standing for the category on show) an accent key with a white caption.
QImage TabStrip(const QString &caption, QSize size) {
  QImage strip = Artwork::CaptionStrip(caption, size);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // An offset of 3 * width picks the fourth frame. Source composition clears what CaptionStrip
  // drew there instead of blending over it.
  const QRectF frame(3 * size.width(), 0, size.width(), size.height());
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(frame, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const Artwork::Colors &c = Artwork::Theme();
  p.setPen(QPen(c.accentDeep, 1));
  p.setBrush(c.accent);
  p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(Qt::white);
  // The caption is 44% of the tab height, kept within 8..16 pixels, so a 24-pixel tab gives 11.
  p.setFont(TabFont(std::clamp(qRound(size.height() * 0.44), 8, 16)));
  p.drawText(frame, Qt::AlignCenter, caption);
  return strip;
}

} // namespace

GalleryStripView::GalleryStripView(QWidget *parent) : QWidget(parent) {
  // paintEvent fills the whole view white, so no background erase is needed.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GalleryStripView::SetPicture(const QImage &picture) {
  picture_ = picture;
  update();
}

void GalleryStripView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The picture is drawn at the origin; whatever it does not cover stays white.
  p.drawImage(0, 0, picture_);
}

void GalleryStripView::mousePressEvent(QMouseEvent *event) {
  // The position is in strip coordinates, because the view is the scroll area's widget and moves
  // with the scrolling.
  emit MousePressed(event->button(), event->position().toPoint());
}

void GalleryStripView::mouseDoubleClickEvent(QMouseEvent *event) {
  emit DoubleClicked(event->position().toPoint());
}

GalleryWindow::GalleryWindow(AppState &app, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), app_(app), dialogs_(dialogs),
      folders_(orv::ProgramFolder(), GalleryDataFolder()) {
  setWindowTitle(QStringLiteral("Browse"));
  setFixedSize(kClientSize);
  setModal(true);
  // Only the title hint is added to CustomizeWindowHint, which asks for a title bar without window
  // buttons. The dialog is then left through its own buttons and keys.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  BuildControls();
  // A blank strip is shown until showEvent selects the first category.
  stripBitmap_ = QImage(GalleryStrip::kViewWidth, GalleryStrip::kHeight, QImage::Format_RGB32);
  stripBitmap_.fill(Qt::white);
}

GalleryWindow::~GalleryWindow() = default;

void GalleryWindow::BuildControls() {
  // Tabs as wide as their captions; the font shrinks until all eleven fit the window.
  const auto &categories = GalleryCategories();
  // The row spans the window less a 4-pixel margin on each side and the ten gaps between the
  // eleven tabs.
  const int available = kClientSize.width() - 8 - kTabGap * (kGalleryCategoryCount - 1);
  int pixelSize = std::clamp(qRound(kTabHeight * 0.44), 8, 16);
  std::array<int, kGalleryCategoryCount> widths{};
  for (;; --pixelSize) {
    const QFontMetricsF metrics(TabFont(pixelSize));
    int total = 0;
    for (int i = 0; i < kGalleryCategoryCount; ++i) {
      // Each width is the caption's advance rounded up, plus 10 pixels of padding.
      widths[i] = int(std::ceil(metrics.horizontalAdvance(categories[i].caption))) + 10;
      total += widths[i];
    }
    // At 8 pixels the loop stops whatever the total, keeping the widths as measured.
    if (total <= available || pixelSize <= 8) {
      // What is left over is shared out so the row ends at the window's edge.
      const int spare = std::max(0, available - total);
      for (int i = 0; i < kGalleryCategoryCount; ++i)
        widths[i] += spare / kGalleryCategoryCount + (i < spare % kGalleryCategoryCount);
      break;
    }
  }
  int x = 4;
  for (int i = 0; i < kGalleryCategoryCount; ++i) {
    auto *tab = new PictureButton(this);
    const QString caption = QString::fromLatin1(categories[i].caption);
    tab->SetPicture(TabStrip(caption, QSize(widths[i], kTabHeight)));
    tab->move(x, kTabTop);
    tab->setToolTip(caption);
    x += widths[i] + kTabGap;
    categoryButtons[i] = tab;
    // i is captured by value, so each tab reports its own index.
    connect(tab, &PictureButton::Clicked, this, [this, i] { onCategoryClicked(i); });
  }

  stripScrollArea = new QScrollArea(this);
  stripScrollArea->setFrameShape(QFrame::NoFrame);
  stripScrollArea->setFocusPolicy(Qt::NoFocus);
  stripScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The area is made taller by the scroll bar's thickness, so a horizontal bar sits below the
  // 87-pixel strip rather than over it.
  const int barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  stripScrollArea->setGeometry(0, kStripTop, GalleryStrip::kViewWidth,
                               GalleryStrip::kHeight + barHeight);
  // A white viewport keeps the space beside a narrow strip white.
  QPalette white = stripScrollArea->viewport()->palette();
  white.setColor(QPalette::Window, Qt::white);
  stripScrollArea->viewport()->setPalette(white);
  stripScrollArea->viewport()->setAutoFillBackground(true);
  stripView = new GalleryStripView(stripScrollArea);
  stripView->resize(GalleryStrip::kViewWidth, GalleryStrip::kHeight);
  stripScrollArea->setWidget(stripView);
  connect(stripView, &GalleryStripView::MousePressed, this, &GalleryWindow::onStripMousePressed);
  connect(stripView, &GalleryStripView::DoubleClicked, this, &GalleryWindow::onStripDoubleClicked);

  const auto button = [this](ArtworkButton art, QRect place, const QString &caption) {
    auto *b = new PictureButton(this);
    b->SetPicture(Artwork::ButtonStrip(art, place.size(), caption));
    b->move(place.topLeft());
    return b;
  };
  const int buttonTop = kClientSize.height() - 36;
  loadWatermarkButton = button(ArtworkButton::Add, {8, buttonTop, 150, 28}, "Load Watermark");
  deleteButton = button(ArtworkButton::Delete, {166, buttonTop, 96, 28}, "Delete");
  okButton = button(ArtworkButton::Ok, {456, buttonTop, 92, 28}, "Ok");
  cancelButton = button(ArtworkButton::Cancel, {556, buttonTop, 92, 28}, "Cancel");
  connect(loadWatermarkButton, &PictureButton::Clicked, this,
          &GalleryWindow::onLoadWatermarkClicked);
  connect(deleteButton, &PictureButton::Clicked, this, &GalleryWindow::onDeleteClicked);
  connect(okButton, &PictureButton::Clicked, this, &GalleryWindow::onOkClicked);
  connect(cancelButton, &PictureButton::Clicked, this, &GalleryWindow::onCancelClicked);

  thumbnailTimer = new QTimer(this);
  // Both timers start at the same interval; SelectItem replaces the animation's interval for each
  // picture.
  thumbnailTimer->setInterval(kTimerIntervalMs);
  connect(thumbnailTimer, &QTimer::timeout, this, &GalleryWindow::onThumbnailTimerTimeout);
  animationTimer = new QTimer(this);
  animationTimer->setInterval(kTimerIntervalMs);
  connect(animationTimer, &QTimer::timeout, this, &GalleryWindow::onAnimationTimerTimeout);
}

bool GalleryWindow::HasSelection() const {
  // -1 stands for "no selection"; an index beyond the list also counts as none.
  return gallerySelection_ >= 0 && gallerySelection_ < galleryItems_.size();
}

QString GalleryWindow::SelectedPath() const {
  return HasSelection() ? galleryItems_[gallerySelection_] : QString();
}

void GalleryWindow::ResizeStrip(int width) {
  const int count = int(galleryItems_.size());
  // With fewer than kItemsFillingView items the view is at least kViewWidth wide: 3 items give
  // Width 237, widened to 656. From that count on it is exactly the bitmap's width.
  const int viewWidth = count < GalleryStrip::kItemsFillingView
                            ? std::max(width, int(GalleryStrip::kViewWidth))
                            : width;
  stripView->resize(viewWidth, GalleryStrip::kHeight);
}

QImage GalleryWindow::PaintedStrip() const {
  const int count = int(galleryItems_.size());
  const int width = count < GalleryStrip::kItemsFillingView
                        ? std::max(stripBitmap_.width(), int(GalleryStrip::kViewWidth))
                        : stripBitmap_.width();
  QImage painted(width, GalleryStrip::kHeight, QImage::Format_RGB32);
  painted.fill(Qt::white);
  // A selection of -1, set when the list is or becomes empty, gives a plain white strip.
  if (gallerySelection_ == -1) return painted;
  // The frame is blended into a copy, so stripBitmap_ keeps bare thumbnails and moving the
  // selection needs no redraw of the old box.
  QImage copy = stripBitmap_;
  if (HasSelection())
    BlendMasked(copy, GalleryStrip::BoxOrigin(gallerySelection_), SelectionFramePicture(),
                SelectionFrameMask());
  QPainter p(&painted);
  p.drawImage(0, 0, copy);
  return painted;
}

void GalleryWindow::Repaint() {
  stripView->SetPicture(PaintedStrip());
}

void GalleryWindow::StopAnimation() {
  animationTimer->stop();
  animation_.reset();
}

void GalleryWindow::SelectCategory(GalleryCategory category) {
  // Both timers stop before the list is replaced, so no tick works on the old items.
  thumbnailTimer->stop();
  StopAnimation();
  category_ = category;
  galleryFolder_ = folders_.CategoryFolder(category);
  for (int i = 0; i < kGalleryCategoryCount; ++i)
    categoryButtons[i]->setEnabled(i != int(category));
  // Each category starts scrolled to its left end.
  stripScrollArea->horizontalScrollBar()->setValue(0);
  galleryItems_ = folders_.List(galleryFolder_);
  // Thumbnails are drawn again from the first item, and any animation starts at frame 0.
  nextThumbnail_ = 0;
  gifFrameIndex_ = 0;

  if (galleryItems_.isEmpty()) {
    stripBitmap_ = QImage(GalleryStrip::kViewWidth, GalleryStrip::kHeight, QImage::Format_RGB32);
    stripBitmap_.fill(Qt::white);
    gallerySelection_ = -1;
    ResizeStrip(stripBitmap_.width());
    Repaint();
    return;
  }
  // Width(n) = 73 * n + 18, room for every box plus the end margins.
  stripBitmap_ = QImage(GalleryStrip::Width(int(galleryItems_.size())), GalleryStrip::kHeight,
                        QImage::Format_RGB32);
  stripBitmap_.fill(Qt::white);
  ResizeStrip(stripBitmap_.width());
  thumbnailTimer->start();
  gallerySelection_ = 0;
  // Selecting item 0 may start its animation; thumbnails keep coming from the timer.
  SelectItem(0);
}

void GalleryWindow::SelectItem(int index) {
  if (index < 0 || index >= galleryItems_.size()) return;
  gallerySelection_ = index;
  QString error;
  std::shared_ptr<const PictureFile> picture = PictureFile::Open(galleryItems_[index], &error);
  // A picture that cannot be opened, or that has a single frame, stops any running animation but
  // still gets the frame repainted.
  if (!picture || picture->FrameCount() < 2) {
    StopAnimation();
    Repaint();
    return;
  }
  animation_ = std::move(picture);
  gifFrameIndex_ = 0;
  // FrameDelay times 10 becomes the interval in milliseconds: a delay of 5 gives 50 ms.
  animationTimer->setInterval(animation_->FrameDelay() * 10);
  animationTimer->start();
  Repaint();
}

bool GalleryWindow::MakeNextThumbnail() {
  // A removed entry does not advance nextThumbnail_, so the entry that slides into index i is
  // checked next.
  while (nextThumbnail_ < galleryItems_.size()) {
    const int i = nextThumbnail_;
    if (!IsGalleryPicture(galleryItems_[i])) {
      // Boxes after i are still blank because thumbnails are drawn in order. Cutting one pitch off
      // the right end therefore removes only empty space.
      galleryItems_.removeAt(i);
      stripBitmap_ = stripBitmap_.copy(0, 0, stripBitmap_.width() - GalleryStrip::kPitch,
                                       GalleryStrip::kHeight);
      // A selection beyond the shortened list moves to the new last item. With none left it
      // becomes -1 and the animation stops.
      if (gallerySelection_ >= galleryItems_.size()) {
        gallerySelection_ = int(galleryItems_.size()) - 1;
        if (gallerySelection_ < 0) StopAnimation();
      }
      ResizeStrip(stripBitmap_.width());
      continue;
    }
    ++nextThumbnail_;
    QImageReader reader(galleryItems_[i]);
    const QSize size = reader.size();
    // The size comes from the header alone, so a picture over PictureFile's limits is skipped
    // without decoding and its box stays white. An unknown size still tries the read.
    const bool tooLarge =
        size.isValid() &&
        (size.width() > PictureFile::kMaxSide || size.height() > PictureFile::kMaxSide ||
         int64_t(size.width()) * size.height() > PictureFile::kMaxPixels);
    QImage picture;
    // A failed read leaves the box blank, but the item stays in the list and can still be chosen.
    if (!tooLarge && reader.read(&picture)) {
      const QRect box = GalleryStrip::ThumbnailRect(i, picture.size());
      if (!box.isEmpty()) {
        QPainter p(&stripBitmap_);
        p.drawImage(box.topLeft(),
                    ResizeBilinear(PictureFile::Compose(picture).Picture, box.size()));
      }
    }
    Repaint();
    // One picture handled per call; true tells callers there may be more.
    return true;
  }
  // Only reached when every item has been handled, and the timer is stopped.
  thumbnailTimer->stop();
  Repaint();
  return false;
}

void GalleryWindow::MakePendingThumbnails() {
  // Finishes every thumbnail at once, so non-picture entries are gone and indices are final before
  // a selection is used.
  while (MakeNextThumbnail()) {
  }
}

void GalleryWindow::onThumbnailTimerTimeout() {
  QElapsedTimer slice;
  slice.start();
  // Draws until none remain or 25 ms have passed; at least one item is handled per tick.
  while (MakeNextThumbnail() && slice.elapsed() < kThumbnailSliceMs) {
  }
}

void GalleryWindow::onAnimationTimerTimeout() {
  // The animation stops once the selection is gone, for example after the items shrank.
  if (!animation_ || !HasSelection()) {
    StopAnimation();
    return;
  }
  PictureFrame frame;
  QString error;
  // A frame that fails to load restarts the animation at frame 0 on the next tick, without drawing
  // anything.
  if (!animation_->Frame(gifFrameIndex_, frame, &error)) {
    gifFrameIndex_ = 0;
    return;
  }
  // The frame is stretched over the full 66 x 66 box, not fitted to its aspect ratio like the
  // still thumbnail.
  const QImage box =
      ResizeBilinear(frame.Picture, QSize(GalleryStrip::kBoxSide, GalleryStrip::kBoxSide));
  {
    QPainter p(&stripBitmap_);
    // Drawn into stripBitmap_ itself, so the last frame shown stays in the box after the animation
    // stops.
    p.drawImage(GalleryStrip::BoxOrigin(gallerySelection_), box);
  }
  // Wraps to frame 0 after the last frame.
  gifFrameIndex_ = (gifFrameIndex_ + 1) % animation_->FrameCount();
  Repaint();
}

void GalleryWindow::onCategoryClicked(int category) {
  if (category < 0 || category >= kGalleryCategoryCount) return;
  SelectCategory(GalleryCategory(category));
}

void GalleryWindow::onStripMousePressed(Qt::MouseButton button, QPoint pos) {
  // Right clicks are ignored; any other button selects.
  if (button == Qt::RightButton) return;
  const int i = GalleryStrip::ItemAt(pos.x(), int(galleryItems_.size()));
  // A click beyond the last item selects nothing.
  if (i >= 0) SelectItem(i);
}

void GalleryWindow::onStripDoubleClicked(QPoint) {
  MakePendingThumbnails();
  if (!HasSelection()) return;
  // A double click on an empty strip leaves the dialog open; with a selection it confirms.
  app_.ChosenImageFile = SelectedPath();
  accept();
}

void GalleryWindow::onOkClicked() {
  MakePendingThumbnails();
  // Ok closes even without a selection, and ChosenImageFile is then left as it was.
  if (HasSelection()) app_.ChosenImageFile = SelectedPath();
  accept();
}

void GalleryWindow::onCancelClicked() {
  reject();
}

void GalleryWindow::onLoadWatermarkClicked() {
  FileRequest request;
  request.title = QStringLiteral("Load Watermark.");
  request.filter = GalleryOpenFilter();
  const QString chosen = dialogs_.OpenFile(this, request);
  if (chosen.isEmpty()) return;
  // Switching first makes galleryFolder_ and galleryItems_ describe the user folder. Numbering
  // starts after the current count, so with 4 items the copy is tried as "05" first.
  SelectCategory(GalleryCategory::User);
  QString error;
  const QString added =
      AddNumberedPicture(chosen, galleryFolder_, int(galleryItems_.size()) + 1, &error);
  // A failed copy is dropped without a message.
  if (added.isEmpty()) return;
  // Listing again makes the new file appear; the view is then scrolled to its far end.
  SelectCategory(GalleryCategory::User);
  QScrollBar *bar = stripScrollArea->horizontalScrollBar();
  bar->setValue(bar->maximum());
  Repaint();
}

void GalleryWindow::onDeleteClicked() {
  if (dialogs_.Tips(this, QStringLiteral("Are you sure delete the image watermark?"),
                    DialogButtons::YesNo) != DialogButton::Yes)
    return;
  // Pending thumbnails are finished so the selection index points into the final list.
  MakePendingThumbnails();
  if (!HasSelection()) return;
  QScrollBar *bar = stripScrollArea->horizontalScrollBar();
  const int scroll = bar->value();
  const QString path = SelectedPath();
  // The result is not used. SelectCategory below lists the folder from disk again, so a picture
  // that could be neither deleted nor hidden shows up again.
  folders_.Remove(path);
  galleryItems_.removeAt(gallerySelection_);
  SelectCategory(category_);
  Repaint();
  // The scroll position saved before the relisting is put back, though the selection returns to
  // the first item.
  bar->setValue(scroll);
}

void GalleryWindow::done(int result) {
  // Both timers stop so no tick runs after the dialog closes.
  thumbnailTimer->stop();
  StopAnimation();
  QDialog::done(result);
}

void GalleryWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Only a show from the program, not one the window system causes, resets the gallery to the
  // first category. So each opening starts afresh.
  if (!event->spontaneous()) SelectCategory(GalleryCategory::Protection);
}

void GalleryWindow::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right: {
    if (!HasSelection()) break;
    const int step = event->key() == Qt::Key_Left ? -1 : 1;
    const int target = gallerySelection_ + step;
    // Arrow keys stop at either end; the selection does not wrap.
    if (target < 0 || target >= galleryItems_.size()) break;
    SelectItem(target);
    const QPoint box = GalleryStrip::BoxOrigin(target);
    // Scrolls so the box's centre lies at least a pitch away from the visible edges.
    stripScrollArea->ensureVisible(box.x() + GalleryStrip::kBoxSide / 2, box.y(),
                                   GalleryStrip::kPitch, 0);
    break;
  }
  case Qt::Key_Return:
  case Qt::Key_Enter:
    onOkClicked();
    break;
  case Qt::Key_Escape:
    onCancelClicked();
    break;
  default:
    // Keys not handled here go to QDialog.
    QDialog::keyPressEvent(event);
  }
}

} // namespace orv
