/*
 * Draws the source list into an off-screen image and handles the mouse over it. Each paint copies
 * a background cut from the window artwork, lays a card, thumbnail, texts and result mark per
 * visible row, converts the image to 24-bit and multiplies in an edge shadow. Every drawn pixel
 * offset comes from a hidden-when-unneeded scroll bar. Rows, selection and the current index live
 * in the shared AppState; per-file results are kept in results_, keyed by FileName. Clicks change
 * the shared selection and emit signals that the window answers.
 */
#include "sources/source_list_view.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "ui/artwork.h"

namespace orv {

namespace {

// The off-screen bitmap is one pixel wider than the box, as the list has always drawn it.
constexpr int kBitmapWidthPx = SourceListView::kWidthPx + 1;
// Where the list sits on the main window's client area.
const QPoint kListOrigin(1, 47);
const QSize kClientSize(837, 520);
// The "More..." link's hot area, in row coordinates.
constexpr int kLinkLeftPx = 350, kLinkRightPx = 390, kLinkTopPx = 56, kLinkBottomPx = 71;

// The list grows with the window's height only, so the window is the default one made taller.
QImage ListBackground(int heightPx) {
  // A list 100 px taller than kHeightPx asks for an 837x620 background and cuts its strip from (1,
  // 47).
  const int grown = heightPx - SourceListView::kHeightPx;
  QImage picture = Artwork::Background(kClientSize + QSize(0, grown))
                       .copy(QRect(kListOrigin, QSize(kBitmapWidthPx, heightPx)))
                       .convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.drawImage(0, 0, Artwork::Panel(QSize(SourceListView::kWidthPx, heightPx)));
  return picture;
}

// A light card per row, so that the dark row texts stay readable on the dark window, with a
// black well on the left into which the letterboxed thumbnail fits. An unselected card is near
// white: on grey, the grey row texts looked disabled.
QImage RowPicture(bool selected) {
  const Artwork::Colors &c = Artwork::Theme();
  QImage picture(kBitmapWidthPx, SourceListView::kRowHeightPx, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The card stops short of the scroll bar column; the 1.5 offsets put the one-pixel antialiased
  // outline on pixel centres.
  const QRectF card(1.5, 1.5, SourceListView::kWidthPx - 5 - SourceListView::kScrollBarWidthPx,
                    SourceListView::kRowHeightPx - 3);
  QPainterPath shape;
  shape.addRoundedRect(card, 5, 5);
  QLinearGradient fill(card.topLeft(), card.bottomLeft());
  if (selected) {
    fill.setColorAt(0, c.accent.lighter(175));
    fill.setColorAt(1, c.accent.lighter(140));
  } else {
    fill.setColorAt(0, QColor(0xfb, 0xfc, 0xfd));
    fill.setColorAt(1, QColor(0xea, 0xee, 0xf2));
  }
  p.fillPath(shape, fill);
  p.save();
  p.setClipPath(shape);
  // The clip keeps the 103-pixel black well inside the rounded corners; the thumbnail is drawn at
  // (2, y+2) on top of it.
  p.fillRect(QRectF(0, 0, 103, SourceListView::kRowHeightPx), Qt::black);
  p.restore();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(selected ? c.accentDeep : c.border, selected ? 2 : 1));
  p.drawPath(shape);
  return picture;
}

// Multiplied into the drawn list: darkens the top and bottom edges so that rows seem to slide
// under the frame, and leaves the middle as it is.
QImage ShadowPicture(int heightPx) {
  QImage shadow(kBitmapWidthPx, heightPx, QImage::Format_BGR888);
  constexpr int kEdgePx = 14;
  for (int y = 0; y < shadow.height(); ++y) {
    const int fromEdge = std::min(y, shadow.height() - 1 - y);
    // The level is 150 at the very edge, 202 at 7 px (150 + 735/14) and 255 from 14 px inward.
    const int level = fromEdge >= kEdgePx ? 255 : 150 + (105 * fromEdge) / kEdgePx;
    uchar *row = shadow.scanLine(y);
    // Three bytes per pixel in BGR888, all set alike, so the shadow is grey.
    std::fill(row, row + shadow.width() * 3, static_cast<uchar>(level));
  }
  return shadow;
}

// Each byte becomes picture byte x shadow byte div 256; both 24 bits per pixel, same size.
void MultiplyBytes(QImage &picture, const QImage &shadow) {
  // Only width*3 bytes of each scanline are touched, so any row padding is left alone; both images
  // must share format and size.
  const int bytes = picture.width() * 3;
  for (int y = 0; y < picture.height(); ++y) {
    uchar *dst = picture.scanLine(y);
    const uchar *src = shadow.constScanLine(y);
    // An edge byte of 200 times a shadow of 150 gives 30000 >> 8 = 117.
    for (int i = 0; i < bytes; ++i) dst[i] = static_cast<uchar>((dst[i] * src[i]) >> 8);
  }
}

// Text placed by its top-left corner.
void TextOut(QPainter &p, int x, int top, const QString &text) {
  // drawText places text by its baseline, so the ascent is added to turn the top edge into one.
  p.drawText(QPoint(x, top + p.fontMetrics().ascent()), text);
}

// A small disc in the mark's colour with a white sign on it.
void DrawMark(QPainter &p, QRect place, SourceMark mark) {
  if (mark == SourceMark::None) return;
  static const QColor colors[] = {
      {}, QColor(40, 160, 60), QColor(230, 140, 20), QColor(200, 40, 40), QColor(120, 120, 120)};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The table is indexed by the mark's enum value; entry 0 is never used because None returns
  // above.
  p.setBrush(colors[int(mark)]);
  p.drawEllipse(place);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c = QRectF(place).center();
  switch (mark) {
  case SourceMark::Done:
    p.drawPolyline(QPolygonF{c + QPointF(-3.5, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5)});
    break;
  case SourceMark::Damaged:
    p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 0.5));
    p.drawPoint(c + QPointF(0, 3));
    break;
  case SourceMark::Failed:
    p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
    p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
    break;
  case SourceMark::Skipped:
    p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
    break;
  case SourceMark::None:
    break;
  }
  p.restore();
}

} // namespace

SourceListView::SourceListView(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), background_(ListBackground(kHeightPx)),
      rowNormal_(RowPicture(false)), rowSelected_(RowPicture(true)),
      shadow_(ShadowPicture(kHeightPx)) {
  setFixedWidth(kWidthPx);
  setMinimumHeight(kHeightPx);
  resize(kWidthPx, kHeightPx);
  setMouseTracking(true);
  // Every paint covers the whole widget with the rendered bitmap, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scrollBar = new QScrollBar(Qt::Vertical, this);
  scrollBar->setGeometry(kWidthPx - kScrollBarWidthPx, 0, kScrollBarWidthPx, kHeightPx);
  scrollBar->setPageStep(kHeightPx);
  scrollBar->setSingleStep(kWheelStepPx);
  scrollBar->setRange(0, 0);
  scrollBar->hide();
  // Wheel events sent to the scroll bar are routed to WheelStep through eventFilter.
  scrollBar->installEventFilter(this);
  connect(scrollBar, &QScrollBar::valueChanged, this, [this] { update(); });
}

void SourceListView::Repaint() {
  UpdateScrollRange();
  update();
}

void SourceListView::UpdateScrollRange() {
  const int contentPx = static_cast<int>(state_.SourceList.size()) * kRowHeightPx;
  // The bar appears once the rows' total height reaches the widget's height; its maximum is the
  // overflow in pixels.
  if (contentPx > height() - 1) {
    scrollBar->setRange(0, contentPx - height());
    scrollBar->show();
  } else {
    scrollBar->setRange(0, 0);
    scrollBar->hide();
  }
}

int SourceListView::ScrollPositionPx() const {
  return scrollBar->value();
}

void SourceListView::SetScrollPositionPx(int positionPx) {
  UpdateScrollRange();
  scrollBar->setValue(positionPx);
}

int SourceListView::ScrollRangePx() const {
  // This is the full scrollable extent: the content height while the bar shows, otherwise just the
  // visible height.
  return scrollBar->isHidden() ? height() : scrollBar->maximum() + height();
}

void SourceListView::WheelStep(int delta) {
  if (delta == 0) return;
  UpdateScrollRange();
  // Only the sign counts: each wheel event moves one kWheelStepPx, with a positive delta scrolling
  // up; setValue clamps to the range.
  scrollBar->setValue(scrollBar->value() + (delta > 0 ? -kWheelStepPx : kWheelStepPx));
  update();
}

int SourceListView::RowAt(int yPx) const {
  // Converts a widget y to content y; rows past the end or above the top give -1.
  const int contentPx = yPx + ScrollPositionPx();
  if (contentPx < 0) return -1;
  const int row = contentPx / kRowHeightPx;
  return row < state_.SourceList.size() ? row : -1;
}

bool SourceListView::OverMoreLink(QPoint pos) const {
  const int row = RowAt(pos.y());
  if (row < 0) return false;
  const int contentPx = pos.y() + ScrollPositionPx();
  const int rowTop = row * kRowHeightPx;
  // Strict bounds relative to the row's top, matching the "More..." text drawn at (kLinkLeftPx,
  // rowTop + 55).
  return pos.x() > kLinkLeftPx && pos.x() < kLinkRightPx && contentPx > rowTop + kLinkTopPx &&
         contentPx < rowTop + kLinkBottomPx;
}

QImage SourceListView::RenderList() const {
  // A copy of the cached background, so painting never alters background_.
  QImage bitmap = background_;
  const qsizetype count = state_.SourceList.size();
  {
    QPainter p(&bitmap);
    // With no rows, the hint is returned before the 24-bit conversion and shadow.
    if (count == 0) {
      p.setPen(Artwork::Theme().textDim);
      p.drawText(QRect(0, 0, kWidthPx, height()), Qt::AlignCenter,
                 QStringLiteral("Add videos with the + button or drop them here."));
      p.end();
      return bitmap;
    }
    // Point sizes follow the screen's resolution, not the bitmap's default.
    bitmap.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    bitmap.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    QFont link = font;
    link.setUnderline(true);
    p.setBackgroundMode(Qt::TransparentMode);

    const int position = ScrollPositionPx();
    // When scrolled 30 px into a row, the first row drawn starts at y = -30.
    int y = -(position % kRowHeightPx);
    // Enough rows to cover the box at any scroll position: 7 at the default height.
    const int rowsDrawn = std::max(kMaxRowsDrawn, height() / kRowHeightPx + 2);
    // Drawing starts at the first row visible at the current scroll offset.
    for (qsizetype i = position / kRowHeightPx, drawn = 0; i < count && drawn < rowsDrawn;
         ++i, ++drawn, y += kRowHeightPx) {
      const SourceRecord &item = *state_.SourceList[i];
      const bool selected = item.Selected != 0;
      p.drawImage(0, y, selected ? rowSelected_ : rowNormal_);
      p.drawImage(2, y + 2, item.Thumbnail);
      p.setFont(font);
      p.setPen(selected ? QColor(0, 0, 0) : QColor(80, 80, 80));
      const QRect nameBox(QPoint(110, y + 10), QPoint(390 - 1, y + 28 - 1));
      p.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(item.DisplayName, Qt::ElideRight, nameBox.width()));
      TextOut(p, 110, y + 25, QStringLiteral("File Size: ") + item.SizeText);
      TextOut(p, 110, y + 40, QStringLiteral("Resolution: %1x%2").arg(item.Width).arg(item.Height));
      TextOut(p, 110, y + 55, QStringLiteral("Duration: ") + item.DurationText);
      p.setFont(link);
      TextOut(p, kLinkLeftPx, y + 55, QStringLiteral("More..."));
      // A file without an entry in results_ gets a default-constructed result.
      DrawMark(p, MarkRect().translated(0, y), results_.value(item.FileName).Mark);
    }
  }
  // MultiplyBytes works three bytes per pixel, so the image must match the shadow's BGR888 format.
  bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
  MultiplyBytes(bitmap, shadow_);
  return bitmap;
}

void SourceListView::SetResults(QHash<QString, SourceResult> results) {
  // The whole map is replaced, so files missing from results lose their marks.
  results_ = std::move(results);
  update();
}

SourceResult SourceListView::ResultOf(int row) const {
  // Out-of-range rows, including -1 from RowAt, give an empty result.
  if (row < 0 || row >= state_.SourceList.size()) return {};
  return results_.value(state_.SourceList[row]->FileName);
}

QRect SourceListView::MarkRect() {
  // Right of the name, clear of the scroll bar and of the "More..." link.
  return QRect(kLinkRightPx + 6, 8, 18, 18);
}

bool SourceListView::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = ResultOf(RowAt(help->pos().y())).Tip;
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    // Consuming the event keeps Qt's default tooltip handling out; an empty tip hides any open
    // tooltip.
    return true;
  }
  return QWidget::event(event);
}

void SourceListView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The width is fixed, so only a height change needs a new background and shadow.
  if (background_.height() != height()) {
    background_ = ListBackground(height());
    shadow_ = ShadowPicture(height());
  }
  scrollBar->setGeometry(kWidthPx - kScrollBarWidthPx, 0, kScrollBarWidthPx, height());
  // One page of scrolling equals the visible height.
  scrollBar->setPageStep(height());
  UpdateScrollRange();
}

void SourceListView::paintEvent(QPaintEvent *) {
  if (state_.AppClosing) return;
  // The range is refreshed here too, since the list may have changed without a call to Repaint.
  UpdateScrollRange();
  QPainter p(this);
  p.drawImage(0, 0, RenderList());
}

void SourceListView::mousePressEvent(QMouseEvent *event) {
  const int row = RowAt(event->position().toPoint().y());
  // Focus moves to the scroll bar so the keyboard can scroll the list.
  if (!scrollBar->isHidden() && scrollBar->isEnabled()) scrollBar->setFocus();
  // A click on empty space or on the current row changes nothing; this runs for any button, so a
  // right click also selects.
  if (row < 0 || row == state_.CurrentSource) return;
  // Selection is single: every flag is cleared before the clicked row is set.
  for (SourceRecord *item : state_.SourceList) item->Selected = 0;
  state_.SourceList[row]->Selected = 1;
  state_.CurrentSource = row;
  emit SelectionClicked();
  Repaint();
}

void SourceListView::mouseMoveEvent(QMouseEvent *event) {
  // Mouse tracking is on, so this runs without a button held; the cursor shape records whether the
  // pointer is on the link.
  setCursor(OverMoreLink(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool SourceListView::HandCursor() const {
  return cursor().shape() == Qt::PointingHandCursor;
}

void SourceListView::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  // The link test reuses the cursor set by the last move rather than hit-testing the release point
  // again.
  if (state_.CurrentSource != -1 && HandCursor()) emit InfoRequested();
  // The menu appears only over a row, which the press has just made current.
  if (event->button() == Qt::RightButton && RowAt(pos.y()) >= 0)
    emit MenuRequested(event->globalPosition().toPoint());
}

void SourceListView::wheelEvent(QWheelEvent *event) {
  WheelStep(event->angleDelta().y());
  event->accept();
}

bool SourceListView::eventFilter(QObject *watched, QEvent *event) {
  // The scroll bar's own wheel handling would move by its own steps; the list's rule holds.
  if (watched == scrollBar && event->type() == QEvent::Wheel) {
    WheelStep(static_cast<QWheelEvent *>(event)->angleDelta().y());
    // Returning true keeps the scroll bar from applying its own step.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace orv
