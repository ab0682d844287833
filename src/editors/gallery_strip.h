#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// The geometry and pixels of the gallery's strip of thumbnails: where each item's box lies,
// how a picture fits its box, and the selection frame. No widgets.

namespace orv {

struct GalleryStrip {
  static constexpr int kBoxSide = 66;
  static constexpr int kPitch = 73; // from one box to the next
  static constexpr int kBoxLeft = 9;
  static constexpr int kBoxTop = 4;
  static constexpr int kHeight = 87;
  static constexpr int kViewWidth = 656; // the scroll box
  // Fewer items than this leave the scroll box wider than the strip.
  static constexpr int kItemsFillingView = 8;

  static int Width(int count) { return kPitch * count + 18; }
  static QPoint BoxOrigin(int index) { return {kBoxLeft + kPitch * index, kBoxTop}; }
  // The item under strip position x, or -1 when there is none.
  static int ItemAt(int x, int count);
  // Where item index's thumbnail of a picture of this size goes: fitted into the box keeping
  // the aspect ratio, centred, with the margins rounded. Empty for an empty picture.
  static QRect ThumbnailRect(int index, QSize picture);
};

// A bilinear resize (pixel centres aligned) to Format_RGB32; alpha is dropped.
QImage ResizeBilinear(const QImage &image, QSize size);

// The selection frame's picture and its grey mask, 66 x 66, Format_RGB32.
const QImage &SelectionFramePicture();
const QImage &SelectionFrameMask();

// Blends picture into target at `at` through mask: where the mask is not black, with m the
// mean of its channels, each channel becomes round(picture * m / 255) +
// round(target * (1 - m / 255)), at most 255. target is Format_RGB32; parts outside it are
// left out.
void BlendMasked(QImage &target, QPoint at, const QImage &picture, const QImage &mask);

} // namespace orv
