/*
 * Draws and handles presses for the editors' layer list. The widget holds one empty item per
 * layer, and the delegate paints each row from AppState's LayerList by row index. Items carry no
 * data of their own, so Reload has to follow every change in the number of layers. A left press
 * toggles the layer's visibility when it falls on the eye, lets the base class select the row,
 * repaints and then emits RowPressed.
 */
#include "editors/layer_list_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "layers/layer.h"
#include "layers/layer_kinds.h"
#include "ui/artwork.h"

namespace orv {

namespace {

class LayerItemDelegate : public QStyledItemDelegate {
public:
  explicit LayerItemDelegate(LayerListView *list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    // The width follows the viewport so each card spans the row. The fixed height is what lets
    // OnEye find the eye with y modulo kItemHeight.
    return QSize(list_->viewport()->width(), LayerListView::kItemHeight);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    // While the program closes the layers are being released.
    if (list_->App().AppClosing) return;
    const QList<TLayer *> &layers = list_->App().LayerList;
    // Between a change to LayerList and the next Reload, the rows may outnumber the layers; such
    // rows paint nothing.
    if (index.row() < 0 || index.row() >= layers.size()) return;
    const TLayer *layer = layers[index.row()];
    const Artwork::Colors &c = Artwork::Theme();
    const QRect r = option.rect;
    // Qt's selection alone is not enough: a selected row of another kind than the edited one is
    // drawn as unselected.
    const bool selected =
        option.state.testFlag(QStyle::State_Selected) && layer->Kind == list_->EditedKind();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, selected ? c.accentDeep : c.base);
    const QRectF card = QRectF(r.adjusted(5, 5, -5, -5)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(selected ? c.accent.lighter(130) : c.border, 1));
    p->setBrush(selected ? c.accentDeep.lighter(125) : c.raised);
    p->drawRoundedRect(card, 4, 4);
    p->setPen(QPen(c.border, 1));
    // This separator falls between the two icons and the label. The .5 offset puts a 1-pixel
    // antialiased line on whole pixels.
    p->drawLine(QPointF(r.left() + 61.5, r.top() + 7), QPointF(r.left() + 61.5, r.top() + 39));

    const QSize icon(24, 24);
    // The eye covers x 9–32 and y 10–33 in the row, inside the 8<x<35, 10<y<35 box that OnEye
    // tests.
    p->drawImage(r.left() + 9, r.top() + 10,
                 Artwork::ListIcon(
                     layer->Visible ? ArtworkListIcon::Visible : ArtworkListIcon::Hidden, icon));
    p->drawImage(r.left() + 35, r.top() + 10,
                 Artwork::ListIcon(static_cast<ArtworkListIcon>(KindOf(*layer).listIcon), icon));

    p->setPen(layer->Visible ? c.text : c.textDim);
    p->setFont(list_->font());
    const QFontMetrics metrics(list_->font());
    const QImage picture = layer->ListPicture();
    // A layer with a picture shows only the picture; its label is drawn only when the picture is
    // null.
    if (!picture.isNull()) {
      p->drawImage(QRect(r.left() + 96, r.top() + 9, 28, r.height() - 18), picture);
    } else {
      const QRect box(r.left() + 64, r.top() + 15, r.width() - 75, r.height() - 31);
      p->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                  metrics.elidedText(layer->ListLabel(), Qt::ElideRight, box.width()));
    }
    p->restore();
  }

private:
  LayerListView *list_;
};

} // namespace

LayerListView::LayerListView(AppState &app, int editedKind, QWidget *parent)
    : QListWidget(parent), app_(app), kind_(editedKind) {
  setItemDelegate(new LayerItemDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Artwork::Theme().base);
  setPalette(pal);
}

void LayerListView::Reload() {
  // Signals are blocked so clearing and refilling emit no selection changes.
  const QSignalBlocker block(this);
  clear();
  for (qsizetype i = 0; i < app_.LayerList.size(); ++i) addItem(QString());
}

void LayerListView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int row = indexAt(pos).row();
  // The row is checked against both count() and LayerList, because the two can differ until Reload
  // runs.
  if (row < 0 || row >= count() || row >= app_.LayerList.size()) return;
  // The visibility toggles before the base class handles the press. RowPressed comes after the
  // repaint, so receivers see the new state.
  if (OnEye(pos)) app_.LayerList[row]->Visible = !app_.LayerList[row]->Visible;
  QListWidget::mousePressEvent(event);
  viewport()->update();
  emit RowPressed(row);
}

} // namespace orv
