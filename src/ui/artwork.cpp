/*
 * Draws the application's artwork in code from one dark colour set. It covers the palette, style
 * sheet and style that ApplyTheme puts on the application, button glyphs, button and control
 * strips, slider parts, panels, list icons, and the application and tray icons. Glyphs are filled
 * painter paths on a 24 x 24 grid that DrawGlyph scales into any box. Each strip is one image of
 * four equal frames side by side, painted in Look order (normal, hover, pressed, disabled), so
 * frame k shows Look k. Colours come from the single Theme() object, and a button's glyph ink
 * depends on which button it is and on the frame's look.
 */
#include "ui/artwork.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QStyleFactory>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <functional>
#include <vector>

namespace orv::Artwork {

namespace {

// The values double as frame indices: Strip paints frame k with static_cast<Look>(k), so
// reordering them reorders every strip.
enum class Look { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// A glyph is a few filled shapes; each keeps its own fill rule so holes (a lens, a gear's
// axle) stay holes while overlapping parts simply overlap.
using Shapes = std::vector<QPainterPath>;

// Turns a line into its filled outline with round caps and joins, so lines and arcs are filled
// with the same brush as solid shapes and DrawGlyph needs no pen.
QPainterPath Stroke(const QPainterPath &path, qreal width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path);
}

QPainterPath Line(QPointF a, QPointF b, qreal width) {
  QPainterPath p(a);
  p.lineTo(b);
  return Stroke(p, width);
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath p;
  p.addPolygon(QPolygonF(QList<QPointF>(points)));
  p.closeSubpath();
  return p;
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0) {
  QPainterPath p;
  if (radius > 0)
    p.addRoundedRect(QRectF(x, y, w, h), radius, radius);
  else
    p.addRect(QRectF(x, y, w, h));
  return p;
}

QPainterPath Circle(qreal cx, qreal cy, qreal r) {
  QPainterPath p;
  p.addEllipse(QPointF(cx, cy), r, r);
  return p;
}

QPainterPath OddEven(std::initializer_list<QPainterPath> parts) {
  QPainterPath p;
  p.setFillRule(Qt::OddEvenFill);
  for (const QPainterPath &part : parts) p.addPath(part);
  return p;
}

QPainterPath Speaker() {
  return Polygon({{3, 9}, {7, 9}, {12.5, 4.5}, {12.5, 19.5}, {7, 15}, {3, 15}});
}

QPainterPath Arc(qreal cx, qreal cy, qreal r, qreal startDeg, qreal sweepDeg, qreal width) {
  const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
  QPainterPath p;
  // arcMoveTo puts the start on the arc so the path does not begin with a line from the origin;
  // angles are degrees counter-clockwise, so a negative sweep runs clockwise.
  p.arcMoveTo(box, startDeg);
  p.arcTo(box, startDeg, sweepDeg);
  return Stroke(p, width);
}

Shapes ResetArrow() {
  // Clockwise arc from the upper left, with the head pointing back the other way.
  const qreal c = 12, r = 7;
  // On screen y grows downward, hence the minus on the sine: 135 degrees on radius 7 around (12,
  // 12) lands at about (7.05, 7.05), the upper left.
  const QPointF start(c + r * qCos(qDegreesToRadians(135.0)),
                      c - r * qSin(qDegreesToRadians(135.0)));
  // back points down-left and side at right angles to it; the head's tip lies 3.6 units along back
  // from the arc's start, and its base 3.2 to either side.
  const QPointF back(-0.7071, 0.7071), side(0.7071, 0.7071);
  return {Arc(c, c, r, 135, -270, 2.4),
          Polygon({start + back * 3.6, start + side * 3.2, start - side * 3.2})};
}

QPainterPath Folder() {
  return Polygon({{3, 5.5}, {9.5, 5.5}, {11.5, 7.8}, {21, 7.8}, {21, 19}, {3, 19}});
}

Shapes MirrorShapes() {
  Shapes s;
  // Dashes start at y = 3, 7.5, 12 and 16.5; 21 fails the test, so four dashes make the dotted
  // axis between the two halves.
  for (qreal y = 3; y < 21; y += 4.5) s.push_back(Rect(11.2, y, 1.6, 2.8));
  s.push_back(Polygon({{9.5, 6}, {9.5, 18}, {2.5, 18}}));
  // The right half is the left triangle mirrored across x = 12, but only outlined, 1.6 wide.
  s.push_back(Stroke(Polygon({{14.5, 6}, {14.5, 18}, {21.5, 18}}), 1.6));
  return s;
}

Shapes EyeShapes() {
  QPainterPath almond(QPointF(2, 12));
  almond.quadTo(12, 1.5, 22, 12);
  almond.quadTo(12, 22.5, 2, 12);
  return {OddEven({almond, Circle(12, 12, 4.2)}), Circle(12, 12, 2.2)};
}

// All coordinates lie on a 24 x 24 grid centred on (12, 12); None returns no shapes, so DrawGlyph
// draws nothing for it.
Shapes GlyphShapes(ArtworkButton id) {
  switch (id) {
  case ArtworkButton::None:
    return {};
  case ArtworkButton::Play:
    return {Polygon({{7.5, 4.5}, {19.5, 12}, {7.5, 19.5}})};
  case ArtworkButton::Pause:
    return {Rect(6, 5, 4.5, 14, 1), Rect(13.5, 5, 4.5, 14, 1)};
  case ArtworkButton::Stop:
    return {Rect(6, 6, 12, 12, 1.5)};
  case ArtworkButton::Snapshot:
    return {OddEven({Rect(3, 7.5, 18, 12.5, 2), Circle(12, 13.6, 4.4), Rect(16.6, 9.4, 2.4, 1.6)}),
            Polygon({{8.3, 7.6}, {9.8, 4.8}, {14.2, 4.8}, {15.7, 7.6}}), Circle(12, 13.6, 2.5)};
  case ArtworkButton::SnapshotMenu:
    return {Polygon({{6.5, 9}, {17.5, 9}, {12, 15.5}})};
  case ArtworkButton::Add:
    return {Rect(10.5, 4, 3, 16, 1), Rect(4, 10.5, 16, 3, 1)};
  case ArtworkButton::Delete:
    return {Rect(4.5, 5.5, 15, 2.5, 1), Rect(9.8, 3, 4.4, 2.6, 0.8),
            OddEven({Polygon({{6, 9.5}, {18, 9.5}, {17, 21}, {7, 21}}), Rect(9, 11.5, 1.4, 7.5),
                     Rect(11.3, 11.5, 1.4, 7.5), Rect(13.6, 11.5, 1.4, 7.5)})};
  case ArtworkButton::Clear:
    return {Line({19.8, 3.2}, {13, 10.6}, 2.2),
            Polygon({{10.2, 8.6}, {15.7, 13.2}, {14.4, 14.8}, {8.9, 10.2}}),
            OddEven({Polygon({{8.3, 11.2}, {14, 15.9}, {11, 21}, {2.8, 16.4}}),
                     Line({8.2, 14.2}, {6.3, 17.6}, 0.9), Line({10.6, 16.1}, {8.8, 19.3}, 0.9)})};
  case ArtworkButton::Run:
    return {OddEven({Circle(12, 12, 9.6), Circle(12, 12, 7.6)}),
            Polygon({{9.8, 7.6}, {16.6, 12}, {9.8, 16.4}})};
  case ArtworkButton::Text:
    return {Rect(4.5, 4, 15, 3.4, 0.6), Rect(10.3, 4, 3.4, 16.5, 0.6)};
  case ArtworkButton::Image:
    return {OddEven({Rect(2.5, 4.5, 19, 15, 2), Rect(4.4, 6.4, 15.2, 11.2, 1)}),
            Polygon({{5.3, 16.2}, {10, 10.4}, {13.6, 14.5}, {15.6, 12.4}, {18.7, 16.2}}),
            Circle(15.6, 9.6, 1.6)};
  case ArtworkButton::Shape:
    return {Stroke(Rect(3.5, 10, 10, 10), 2), Stroke(Circle(15, 8.8, 5.6), 2)};
  case ArtworkButton::Effect:
    return {Line({4, 20}, {13.5, 10.5}, 2.6),
            Polygon({{17, 2.5},
                     {18.2, 5.8},
                     {21.5, 7},
                     {18.2, 8.2},
                     {17, 11.5},
                     {15.8, 8.2},
                     {12.5, 7},
                     {15.8, 5.8}}),
            Circle(8.5, 5, 1.1), Circle(20, 15, 1.1)};
  case ArtworkButton::Options: {
    QPolygonF gear;
    const int teeth = 8;
    for (int k = 0; k < teeth * 4; ++k) {
      // 32 points, offset half a step; k % 4 of 0 or 1 sits on radius 10.2 and 2 or 3 on 7.6, so
      // each run of four points makes one tooth, eight in all.
      const qreal a = (k + 0.5) * 2 * M_PI / (teeth * 4);
      const qreal r = (k % 4 < 2) ? 10.2 : 7.6;
      gear << QPointF(12 + r * qCos(a), 12 + r * qSin(a));
    }
    QPainterPath teethPath;
    teethPath.addPolygon(gear);
    teethPath.closeSubpath();
    return {OddEven({teethPath, Circle(12, 12, 3.4)})};
  }
  case ArtworkButton::OutputFolder:
    return {OddEven({Folder(), Polygon({{7.5, 12},
                                        {12.6, 12},
                                        {12.6, 10},
                                        {16.6, 13.4},
                                        {12.6, 16.8},
                                        {12.6, 14.8},
                                        {7.5, 14.8}})})};
  case ArtworkButton::Folder:
    return {Folder()};
  case ArtworkButton::Sound:
    return {Speaker(), Arc(12.5, 12, 4, -50, 100, 1.8), Arc(12.5, 12, 7.6, -50, 100, 1.8)};
  case ArtworkButton::Mute:
    return {Speaker(), Line({15.5, 9}, {21, 15}, 2), Line({21, 9}, {15.5, 15}, 2)};
  case ArtworkButton::MoveUp:
    return {Polygon({{12, 3.5}, {20, 12}, {15, 12}, {15, 20.5}, {9, 20.5}, {9, 12}, {4, 12}})};
  case ArtworkButton::MoveDown:
    return {Polygon({{12, 20.5}, {20, 12}, {15, 12}, {15, 3.5}, {9, 3.5}, {9, 12}, {4, 12}})};
  case ArtworkButton::Font:
    return {OddEven({Polygon({{4.5, 20.5},
                              {10.3, 3.5},
                              {13.7, 3.5},
                              {19.5, 20.5},
                              {16.2, 20.5},
                              {14.8, 16.2},
                              {9.2, 16.2},
                              {7.8, 20.5}}),
                     Polygon({{10.1, 13.4}, {12, 7.6}, {13.9, 13.4}})})};
  case ArtworkButton::Gallery:
    return {Rect(3.5, 3.5, 7.5, 7.5, 1.5), Rect(13, 3.5, 7.5, 7.5, 1.5),
            Rect(3.5, 13, 7.5, 7.5, 1.5), Rect(13, 13, 7.5, 7.5, 1.5)};
  case ArtworkButton::LatestVersion:
    return {Rect(10.5, 3, 3, 8.5, 0.8), Polygon({{6, 10}, {18, 10}, {12, 16.5}}),
            Rect(3.5, 18.5, 17, 2.6, 1)};
  case ArtworkButton::Info:
    return {OddEven({Circle(12, 12, 9.8), Circle(12, 7.4, 1.6), Rect(10.7, 10.3, 2.6, 8, 0.6)})};
  case ArtworkButton::Ok: {
    QPainterPath tick(QPointF(5, 12.5));
    tick.lineTo(10, 17.5);
    tick.lineTo(19, 6.5);
    return {Stroke(tick, 3)};
  }
  case ArtworkButton::Cancel:
  case ArtworkButton::Close:
    return {Line({6.5, 6.5}, {17.5, 17.5}, 3), Line({17.5, 6.5}, {6.5, 17.5}, 3)};
  case ArtworkButton::Background:
    return {Stroke(Rect(3.8, 3.8, 16.4, 8.6, 1.2), 1.8),
            Polygon({{8.5, 13.6}, {15.5, 13.6}, {12, 17.4}}), Rect(3, 18.8, 18, 2.4, 1)};
  case ArtworkButton::Reset:
    return ResetArrow();
  case ArtworkButton::ResetAll: {
    Shapes s = ResetArrow();
    s.push_back(Circle(12, 12, 2.4));
    return s;
  }
  case ArtworkButton::Mirror:
    return MirrorShapes();
  case ArtworkButton::Flip: {
    // With m12 = m21 = 1 each point (x, y) goes to (y, x), a reflection across the diagonal, so
    // the Mirror glyph's vertical axis becomes horizontal.
    const QTransform swap(0, 1, 1, 0, 0, 0); // x <-> y
    Shapes s;
    for (const QPainterPath &p : MirrorShapes()) s.push_back(swap.map(p));
    return s;
  }
  case ArtworkButton::Eye:
    return EyeShapes();
  case ArtworkButton::EyeOff: {
    Shapes s = EyeShapes();
    s.push_back(Line({4, 20.5}, {20, 3.5}, 2.2));
    return s;
  }
  }
  return {};
}

// Straight per-channel interpolation, alpha included: t = 0 gives a, t = 1 gives b, and DrawKey's
// 0.55 lies a little past halfway towards b.
QColor Mix(const QColor &a, const QColor &b, qreal t) {
  return QColor::fromRgbF(
      a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
      a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Run wears the "go" colour and the destructive buttons the warning colour; the rest stay
// neutral so that colour means something.
QColor Tint(ArtworkButton id) {
  const Colors &c = Theme();
  switch (id) {
  case ArtworkButton::Run:
  case ArtworkButton::Ok:
    return c.good;
  case ArtworkButton::Stop:
  case ArtworkButton::Delete:
  case ArtworkButton::Mute:
    return c.danger;
  default:
    return c.text;
  }
}

QColor InkFor(Look look, const QColor &tint) {
  const Colors &c = Theme();
  switch (look) {
  case Look::Normal:
    return tint;
  case Look::Hover:
    // Neutral glyphs (tint equal to the text colour) turn white on hover and take a lightened
    // accent when pressed; tinted ones only lighten, by lighter(125) and lighter(110), so they
    // keep their colour.
    return tint == c.text ? QColor(Qt::white) : tint.lighter(125);
  case Look::Pressed:
    return tint == c.text ? c.accent.lighter(135) : tint.lighter(110);
  case Look::Disabled:
    return c.disabled;
  }
  return tint;
}

QImage NewImage(QSize size) {
  // expandedTo(0, 0) lifts a negative width or height to zero, giving an empty image rather than a
  // negative size.
  QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The key every button is drawn on.
void DrawKey(QPainter &p, const QRectF &r, Look look, bool lit = false) {
  const Colors &c = Theme();
  // Corner radius is 22% of the shorter side, never above 4: a shorter side of 16 gives 3.52, and
  // from about 18.2 pixels up it stays 4.
  const qreal radius = std::min<qreal>(4.0, std::min(r.width(), r.height()) * 0.22);
  // Insetting half a pixel puts the 1-pixel border on pixel centres, so the antialiased outline
  // stays sharp and inside r.
  const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient g(body.topLeft(), body.bottomLeft());
  QColor border;
  switch (look) {
  case Look::Normal:
    g.setColorAt(0, lit ? Mix(c.raised, c.accentDeep, 0.55) : c.raised.lighter(112));
    g.setColorAt(1, lit ? Mix(c.windowDeep, c.accentDeep, 0.45) : c.raised.darker(118));
    border = lit ? c.accentDeep : c.border;
    break;
  case Look::Hover:
    g.setColorAt(0, lit ? Mix(c.raised, c.accent, 0.55) : QColor(0x45, 0x4e, 0x59));
    g.setColorAt(1, lit ? Mix(c.windowDeep, c.accent, 0.4) : QColor(0x32, 0x39, 0x42));
    border = c.accent;
    break;
  case Look::Pressed:
    g.setColorAt(0, QColor(0x1c, 0x20, 0x25));
    g.setColorAt(1, lit ? Mix(c.windowDeep, c.accentDeep, 0.5) : QColor(0x2a, 0x30, 0x38));
    border = c.accentDeep;
    break;
  case Look::Disabled:
    g.setColorAt(0, QColor(0x2c, 0x2f, 0x34));
    g.setColorAt(1, QColor(0x28, 0x2b, 0x30));
    border = QColor(0x37, 0x3b, 0x41);
    break;
  }
  p.setPen(QPen(border, 1));
  p.setBrush(g);
  p.drawRoundedRect(body, radius, radius);
  if (look == Look::Normal || look == Look::Hover) {
    // A faint top light gives the key some relief.
    p.setPen(QPen(QColor(255, 255, 255, look == Look::Hover ? 40 : 24), 1));
    p.drawLine(QPointF(body.left() + radius, body.top() + 1),
               QPointF(body.right() - radius, body.top() + 1));
  }
}

QFont CaptionFont(qreal keyHeight) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  // 44% of the key height, kept between 8 and 16 pixels: a 24-pixel key gets 11, a 40-pixel key
  // 16.
  font.setPixelSize(std::clamp(qRound(keyHeight * 0.44), 8, 16));
  font.setWeight(QFont::DemiBold);
  return font;
}

// The glyph, the gap after it and the caption, side by side.
qreal FaceWidth(ArtworkButton id, qreal keyHeight, const QString &caption, qreal *glyphSide,
                qreal *gap) {
  *glyphSide = id == ArtworkButton::None ? 0 : keyHeight * 0.56;
  *gap = *glyphSide > 0 ? keyHeight * 0.22 : 0;
  // Without a glyph (None) both the glyph side and the gap are 0, so the width is the caption's
  // advance alone; with one, a 24-pixel key adds 13.44 + 5.28 before the text.
  return *glyphSide + *gap + QFontMetricsF(CaptionFont(keyHeight)).horizontalAdvance(caption);
}

void DrawFace(QPainter &p, const QRectF &r, ArtworkButton id, const QString &caption, Look look,
              const QColor &ink) {
  // A pressed key's face drops 0.7 pixels, as if pushed in.
  const qreal shift = look == Look::Pressed ? 0.7 : 0.0;
  const QRectF inner = r.translated(0, shift);
  if (caption.isEmpty()) {
    // With no caption the glyph alone fills 78% of the shorter side on keys under 20 pixels and
    // 62% on larger ones: 16 gives 12.48, 24 gives 14.88.
    const qreal side = std::min(inner.width(), inner.height()) *
                       (std::min(inner.width(), inner.height()) < 20 ? 0.78 : 0.62);
    DrawGlyph(p, id, QRectF(inner.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), ink);
    return;
  }
  const QFont font = CaptionFont(inner.height());
  const QFontMetricsF metrics(font);
  qreal glyphSide = 0, gap = 0;
  const qreal total = FaceWidth(id, inner.height(), caption, &glyphSide, &gap);
  qreal x = inner.center().x() - total / 2;
  // An overlong caption stays 3 pixels from the left edge and runs out on the right instead, where
  // Strip's clip cuts it at the frame.
  if (x < inner.left() + 3) x = inner.left() + 3;
  if (glyphSide > 0) {
    DrawGlyph(p, id, QRectF(x, inner.center().y() - glyphSide / 2, glyphSide, glyphSide), ink);
    x += glyphSide + gap;
  }
  p.setFont(font);
  p.setPen(ink);
  // Puts the middle of the text's ascent-to-descent span on the key's centre line.
  const qreal baseline = inner.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  p.drawText(QPointF(x, baseline), caption);
}

template <typename DrawFrame> QImage Strip(QSize frame, DrawFrame draw) {
  QImage strip = NewImage(QSize(frame.width() * 4, frame.height()));
  // An empty frame size yields a transparent strip with nothing painted.
  if (frame.isEmpty()) return strip;
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int k = 0; k < 4; ++k) {
    p.save();
    // Clipping to frame k keeps antialiased edges or an overlong caption from spilling into the
    // neighbouring frame.
    p.setClipRect(QRect(k * frame.width(), 0, frame.width(), frame.height()));
    draw(p, QRectF(k * frame.width(), 0, frame.width(), frame.height()), static_cast<Look>(k));
    p.restore();
  }
  return strip;
}

QImage Drawn(QSize size, const std::function<void(QPainter &, const QRectF &)> &draw) {
  QImage image = NewImage(size);
  if (size.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

QPainterPath Drop(const QRectF &r) {
  // A water drop in the unit square, scaled into r.
  const qreal cx = 0.5, cy = 0.64, rad = 0.3;
  QPainterPath p(QPointF(0.5, 0.06));
  p.cubicTo(0.55, 0.22, cx + rad, cy - 0.18, cx + rad, cy);
  // From 0 degrees with a sweep of -180 the arc runs clockwise on screen from the circle's right
  // end, under it, to its left end.
  p.arcTo(QRectF(cx - rad, cy - rad, 2 * rad, 2 * rad), 0, -180);
  p.cubicTo(cx - rad, cy - 0.18, 0.45, 0.22, 0.5, 0.06);
  p.closeSubpath();
  QTransform t;
  t.translate(r.left(), r.top());
  t.scale(r.width(), r.height());
  return t.map(p);
}

} // namespace

const Colors &Theme() {
  // Built once, on the first call, and shared by the drawing functions here.
  static const Colors colors;
  return colors;
}

QPalette Palette() {
  const Colors &c = Theme();
  QPalette pal;
  pal.setColor(QPalette::Window, c.window);
  pal.setColor(QPalette::WindowText, c.text);
  pal.setColor(QPalette::Base, c.base);
  pal.setColor(QPalette::AlternateBase, QColor(0x20, 0x24, 0x29));
  pal.setColor(QPalette::ToolTipBase, c.raised);
  pal.setColor(QPalette::ToolTipText, c.text);
  pal.setColor(QPalette::PlaceholderText, c.textDim);
  pal.setColor(QPalette::Text, c.text);
  pal.setColor(QPalette::Button, c.raised);
  pal.setColor(QPalette::ButtonText, c.text);
  pal.setColor(QPalette::BrightText, Qt::white);
  pal.setColor(QPalette::Light, c.raised.lighter(130));
  pal.setColor(QPalette::Midlight, c.raised.lighter(115));
  pal.setColor(QPalette::Mid, c.border);
  pal.setColor(QPalette::Dark, c.windowDeep);
  pal.setColor(QPalette::Shadow, QColor(0x0c, 0x0d, 0x0f));
  pal.setColor(QPalette::Highlight, c.accent);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, c.accent.lighter(120));
  pal.setColor(QPalette::LinkVisited, c.accent);
  // Text in disabled widgets takes the theme's disabled colour in all three text roles.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, c.disabled);
  pal.setColor(QPalette::Disabled, QPalette::Highlight, c.border);
  pal.setColor(QPalette::Disabled, QPalette::Base, c.window);
  return pal;
}

QString StyleSheet() {
  const Colors &c = Theme();
  return QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; "
                        "padding: 3px; }\n"
                        "QGroupBox { border: 1px solid %3; border-radius: 4px; margin-top: 8px; }\n"
                        "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %4; }\n"
                        // The style's own box is dark on dark: an unticked box did not show.
                        "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid %4; "
                        "border-radius: 2px; background-color: %5; }\n"
                        "QCheckBox::indicator:checked { background-color: %6; border-color: %7; }\n"
                        "QCheckBox::indicator:disabled { border-color: %8; }\n"
                        "QCheckBox::indicator:checked:disabled { background-color: %8; }\n")
      .arg(c.text.name(), c.raised.name(), c.border.name(), c.textDim.name(), c.base.name(),
           c.accent.name(), c.accent.lighter(130).name(), c.disabled.name());
}

void ApplyTheme(QApplication &app) {
  // When Fusion cannot be created, the application keeps its current style; the palette and style
  // sheet are set either way.
  if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(Palette());
  app.setStyleSheet(StyleSheet());
  app.setWindowIcon(AppIcon());
}

void DrawGlyph(QPainter &painter, ArtworkButton id, const QRectF &box, const QColor &color) {
  const Shapes shapes = GlyphShapes(id);
  if (shapes.empty() || box.isEmpty()) return;
  // One scale for both axes keeps the glyph square: a 48 x 30 box scales by 1.25 and the glyph
  // fills a 30 x 30 square at the box's centre.
  const qreal scale = std::min(box.width(), box.height()) / 24.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center());
  painter.scale(scale, scale);
  // Applied last in code but first to each point, this moves the grid centre (12, 12) to the
  // origin, which the first translate then carries to the box centre.
  painter.translate(-12, -12);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  for (const QPainterPath &shape : shapes) painter.drawPath(shape);
  painter.restore();
}

QImage GlyphImage(ArtworkButton id, QSize size, const QColor &color) {
  return Drawn(size, [&](QPainter &p, const QRectF &r) { DrawGlyph(p, id, r, color); });
}

QImage ButtonStrip(ArtworkButton id, QSize frameSize, const QString &caption) {
  const QColor tint = Tint(id);
  QImage strip = Strip(frameSize, [&](QPainter &p, const QRectF &r, Look look) {
    DrawKey(p, r, look);
    DrawFace(p, r, id, caption, look, InkFor(look, tint));
  });
  if (!caption.isEmpty()) {
    // What a caption needs, margins included, kept with the picture so that a check of
    // cut-off texts can find captions drawn into buttons.
    qreal glyphSide = 0, gap = 0;
    const qreal face = FaceWidth(id, frameSize.height(), caption, &glyphSide, &gap);
    strip.setText(QString::fromLatin1(CaptionKey), caption);
    // ceil(face) + 6 covers the 3-pixel least left margin DrawFace keeps, and as much on the
    // right: a face of 57.2 is stored as 64.
    strip.setText(QString::fromLatin1(CaptionWidthKey), QString::number(qCeil(face) + 6));
  }
  return strip;
}

QImage ToggleStrip(ArtworkButton id, QSize frameSize, bool on) {
  const Colors &c = Theme();
  return Strip(frameSize, [&](QPainter &p, const QRectF &r, Look look) {
    DrawKey(p, r, look, on);
    QColor ink = InkFor(look, c.text);
    // An on toggle keeps the lit key and shows a bright accent ink at rest and white ink on hover
    // and press; when disabled it keeps the disabled ink.
    if (on && look != Look::Disabled)
      ink = look == Look::Normal ? c.accent.lighter(140) : Qt::white;
    DrawFace(p, r, id, {}, look, ink);
  });
}

QImage KnobStrip(QSize frameSize) {
  const Colors &c = Theme();
  return Strip(frameSize, [&](QPainter &p, const QRectF &r, Look look) {
    // One pixel less than the shorter side leaves room for the 1-pixel rim.
    const qreal d = std::min(r.width(), r.height()) - 1;
    const QRectF disc(r.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    QColor top, bottom, rim;
    switch (look) {
    case Look::Normal:
      top = QColor(0xe6, 0xea, 0xee), bottom = QColor(0x9a, 0xa3, 0xad), rim = c.windowDeep;
      break;
    case Look::Hover:
      top = c.accent.lighter(150), bottom = c.accent, rim = c.accentDeep;
      break;
    case Look::Pressed:
      top = c.accent, bottom = c.accentDeep, rim = c.accentDeep.darker(130);
      break;
    case Look::Disabled:
      top = QColor(0x5e, 0x65, 0x6e), bottom = QColor(0x46, 0x4c, 0x54), rim = c.windowDeep;
      break;
    }
    // The highlight centre sits up and to the left of the disc centre, by 15% and 20% of d, and
    // the gradient spreads over 75% of d, lighting the knob from the top left.
    QRadialGradient g(disc.center() - QPointF(d * 0.15, d * 0.2), d * 0.75);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(rim, 1));
    p.setBrush(g);
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(look == Look::Disabled ? c.windowDeep : rim);
    // The centre dot is 18% of the disc, never under 1.5 pixels; on a disabled knob it takes the
    // deep window colour.
    const qreal dot = std::max<qreal>(1.5, d * 0.18);
    p.drawEllipse(disc.center(), dot / 2, dot / 2);
  });
}

QImage PlacementStrip(int cell, QSize frameSize) {
  const Colors &c = Theme();
  // Cells number the 3 x 3 grid row by row, 0 top left to 8 bottom right; a value outside is
  // pulled to the nearest end.
  cell = std::clamp(cell, 0, 8);
  return Strip(frameSize, [&](QPainter &p, const QRectF &r, Look look) {
    DrawKey(p, r, look);
    const qreal step = std::min(r.width(), r.height()) / 3.6;
    // step is the shorter side over 3.6, and origin lies one step up and left of centre, so the
    // dots sit at minus one, zero and plus one steps: a 36-pixel frame spaces them 10 pixels
    // apart.
    const QPointF origin = r.center() - QPointF(step, step);
    const QColor dim = look == Look::Disabled ? c.disabled.darker(120) : c.textDim;
    const QColor mark = look == Look::Disabled ? c.disabled : InkFor(look, c.accent);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 9; ++k) {
      const QPointF centre = origin + QPointF((k % 3) * step, (k / 3) * step);
      // The chosen cell's dot is larger, radius 0.42 step against 0.2, and drawn in the look's
      // accent ink.
      const qreal rad = k == cell ? step * 0.42 : step * 0.2;
      p.setBrush(k == cell ? mark : dim);
      p.drawEllipse(centre, rad, rad);
    }
  });
}

QImage SliderGroove(QSize size) {
  const Colors &c = Theme();
  return Drawn(size, [&](QPainter &p, const QRectF &r) {
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side as radius rounds the ends fully, giving a pill shape.
    const qreal radius = std::min(body.height(), body.width()) / 2;
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, c.base.darker(120));
    g.setColorAt(1, c.base.lighter(115));
    p.setPen(QPen(c.windowDeep.darker(120), 1));
    p.setBrush(g);
    p.drawRoundedRect(body, radius, radius);
  });
}

QImage SliderFill(QSize size) {
  const Colors &c = Theme();
  return Drawn(size, [&](QPainter &p, const QRectF &r) {
    const qreal radius = std::min(r.height(), r.width()) / 2;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.accent.lighter(125));
    g.setColorAt(1, c.accentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
  });
}

QImage Background(QSize size) {
  const Colors &c = Theme();
  return Drawn(size, [&](QPainter &p, const QRectF &r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.window.lighter(108));
    g.setColorAt(1, c.windowDeep);
    p.fillRect(r, g);
  });
}

QImage Panel(QSize size) {
  const Colors &c = Theme();
  return Drawn(size, [&](QPainter &p, const QRectF &r) {
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0x3a, 0x41, 0x4a), 1));
    // windowDeep at alpha 200 of 255 lets a little of what lies beneath show through.
    p.setBrush(QColor(c.windowDeep.red(), c.windowDeep.green(), c.windowDeep.blue(), 200));
    p.drawRoundedRect(body, 5, 5);
  });
}

QImage ListIcon(ArtworkListIcon id, QSize size) {
  const Colors &c = Theme();
  switch (id) {
  case ArtworkListIcon::Text:
    return GlyphImage(ArtworkButton::Text, size, c.accent.lighter(115));
  case ArtworkListIcon::Image:
    return GlyphImage(ArtworkButton::Image, size, c.good);
  case ArtworkListIcon::Shape:
    return GlyphImage(ArtworkButton::Shape, size, QColor(0xe3, 0xa4, 0x3f));
  case ArtworkListIcon::Visible:
    return GlyphImage(ArtworkButton::Eye, size, c.text);
  case ArtworkListIcon::Hidden:
    return GlyphImage(ArtworkButton::EyeOff, size, c.disabled);
  }
  // Reached only for a value outside the enumerators; returns a transparent image of the requested
  // size.
  return NewImage(size);
}

QImage AppIconImage(int sizePx) {
  const Colors &c = Theme();
  return Drawn(QSize(sizePx, sizePx), [&](QPainter &p, const QRectF &r) {
    const qreal s = r.width();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, c.accent.lighter(110));
    g.setColorAt(1, c.accentDeep.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.2, s * 0.2);
    // A film frame with its perforations, and a drop on it: a mark laid on a picture.
    const QRectF film(s * 0.16, s * 0.22, s * 0.68, s * 0.56);
    p.setBrush(QColor(255, 255, 255, 235));
    QPainterPath frame;
    frame.setFillRule(Qt::OddEvenFill);
    frame.addRoundedRect(film, s * 0.05, s * 0.05);
    // With odd-even fill the inner rectangle and each perforation become holes, leaving the
    // frame's border solid.
    frame.addRect(film.adjusted(s * 0.05, s * 0.1, -s * 0.05, -s * 0.1));
    // Below 24 pixels the perforations are left out; from 24 up, four holes sit along each of the
    // top and bottom edges, evenly spaced across the film.
    if (sizePx >= 24) {
      for (int k = 0; k < 4; ++k) {
        const qreal x = film.left() + s * 0.07 + k * (film.width() - s * 0.14) / 3 - s * 0.025;
        frame.addRect(QRectF(x, film.top() + s * 0.03, s * 0.05, s * 0.04));
        frame.addRect(QRectF(x, film.bottom() - s * 0.07, s * 0.05, s * 0.04));
      }
    }
    p.drawPath(frame);
    p.setBrush(QColor(255, 255, 255, 245));
    p.drawPath(Drop(QRectF(s * 0.37, s * 0.31, s * 0.26, s * 0.38)));
  });
}

QIcon AppIcon() {
  QIcon icon;
  // Each size is drawn on its own, so the smallest ones get their simpler picture rather than a
  // scaled-down large one.
  for (int px : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(AppIconImage(px)));
  return icon;
}

QImage TrayIconImage(int index, int sizePx) {
  const Colors &c = Theme();
  // Outside 0 to 10 the index is pulled to the nearest end: 0 shows only the grey track, 10 a full
  // ring.
  index = std::clamp(index, 0, 10);
  return Drawn(QSize(sizePx, sizePx), [&](QPainter &p, const QRectF &r) {
    const qreal s = r.width();
    // The ring is 14% of the icon, at least 2 pixels wide; the track is inset by half of it so the
    // pen's width stays inside the icon.
    const qreal ring = std::max<qreal>(2.0, s * 0.14);
    const QRectF track =
        r.adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c.windowDeep);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.border, ring, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(track);
    if (index > 0) {
      // Tenths of the batch, clockwise from twelve o'clock.
      p.setPen(QPen(index == 10 ? c.good : c.accent, ring, Qt::SolidLine, Qt::FlatCap));
      // Qt arc angles are in sixteenths of a degree: 90 x 16 is twelve o'clock and a negative span
      // runs clockwise, 36 degrees per tenth, so index 3 sweeps 108 degrees and 10 closes the ring
      // in the good colour.
      p.drawArc(track, 90 * 16, -index * 36 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 240));
    p.drawPath(Drop(QRectF(s * 0.33, s * 0.26, s * 0.34, s * 0.48)));
  });
}

QIcon TrayIcon(int index) {
  QIcon icon;
  for (int px : {16, 22, 24, 32, 48, 64})
    icon.addPixmap(QPixmap::fromImage(TrayIconImage(index, px)));
  return icon;
}

} // namespace orv::Artwork
