// Draws the gallery's ready-made pictures: PNG files with alpha for nine categories and
// animated GIFs (written with libavcodec's gif encoder and the gif muxer) for the tenth.
//
//   orvanel-make-examples EXAMPLE_FOLDER
//
// Everything is drawn from code with a fixed seed, so one machine always writes the same
// bytes. Text is laid out as outlines scaled into its box, so any installed sans-serif font
// will do.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

using Draw = std::function<void(QPainter &, QSizeF)>;

// ---------------------------------------------------------------------------------------
// Shapes

QFont SansFont(bool bold = true) {
  // The pixel size is fixed at 100 because TextPath rescales every outline to its box, so only the
  // shape of the letters matters. The families are tried in order, and the style hint picks
  // another sans-serif when neither is installed.
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(100);
  font.setBold(bold);
  return font;
}

// text as an outline scaled (keeping its proportions) and centred into box.
QPainterPath TextPath(const QString &text, const QRectF &box, bool bold = true) {
  QPainterPath path;
  // addText puts the baseline at y 0, so the outline does not start at the origin; its bounding
  // rect, not the origin, drives the placement below.
  path.addText(0, 0, SansFont(bold), text);
  const QRectF r = path.boundingRect();
  // Empty or blank text has an empty bounding rect; returning early avoids dividing by its zero
  // width or height.
  if (r.isEmpty()) return path;
  // The smaller ratio keeps proportions: a 400 x 100 outline in a 200 x 80 box gives min(0.5, 0.8)
  // = 0.5, so it fills the width and is 50 high.
  const qreal scale = std::min(box.width() / r.width(), box.height() / r.height());
  // QTransform applies its last call to points first: the outline's centre moves to the origin, is
  // scaled, then moves to the box centre.
  QTransform t;
  t.translate(box.center().x(), box.center().y());
  t.scale(scale, scale);
  t.translate(-r.center().x(), -r.center().y());
  return t.map(path);
}

void FillText(QPainter &p, const QString &text, const QRectF &box, const QColor &fill,
              const QColor &outline = Qt::transparent, qreal outlineWidth = 0) {
  const QPainterPath path = TextPath(text, box);
  // The outline is stroked before the fill, so the fill covers its inner half and only the outer
  // half of outlineWidth shows around the letters.
  if (outlineWidth > 0)
    p.strokePath(path, QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, fill);
}

// Builds a closed polygon of points*2 corners that alternate between outer and inner radius, each
// 180/points degrees further on. Since y points down, the default -90 puts the first outer tip
// straight up; five points give ten corners 36 degrees apart.
QPainterPath StarPath(QPointF c, qreal outer, qreal inner, int points, qreal turnDeg = -90) {
  QPainterPath path;
  for (int i = 0; i < points * 2; ++i) {
    const qreal r = i % 2 ? inner : outer;
    const qreal a = qDegreesToRadians(turnDeg + i * 180.0 / points);
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

// Starts at the bottom tip and runs four cubic curves: up the left lobe, into the top notch at 22%
// of the height, over the right lobe and back down. Some control points lie up to 5% outside r, so
// the lobes can bulge a little past it.
QPainterPath HeartPath(const QRectF &r) {
  const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
  QPainterPath path;
  path.moveTo(x + w / 2, y + h);
  path.cubicTo(x + w * 0.1, y + h * 0.7, x - w * 0.05, y + h * 0.35, x + w * 0.12, y + h * 0.13);
  path.cubicTo(x + w * 0.28, y - h * 0.05, x + w * 0.46, y + h * 0.05, x + w / 2, y + h * 0.22);
  path.cubicTo(x + w * 0.54, y + h * 0.05, x + w * 0.72, y - h * 0.05, x + w * 0.88, y + h * 0.13);
  path.cubicTo(x + w * 1.05, y + h * 0.35, x + w * 0.9, y + h * 0.7, x + w / 2, y + h);
  path.closeSubpath();
  return path;
}

// An open three-point line, not a closed shape; the caller strokes it with a pen and no brush.
QPainterPath CheckPath(const QRectF &r) {
  QPainterPath path;
  path.moveTo(r.left() + r.width() * 0.05, r.top() + r.height() * 0.55);
  path.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.88);
  path.lineTo(r.left() + r.width() * 0.95, r.top() + r.height() * 0.15);
  return path;
}

// The gradient runs from the top edge to the bottom edge of r in painter coordinates; anything
// painted outside r gets the end colours.
QBrush Vertical(const QRectF &r, const QColor &top, const QColor &bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// Round caps and joins soften the line ends and corners of every outline drawn with this pen.
QPen Pen(const QColor &c, qreal w) {
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Scuffs like a rubber stamp's: small round gaps punched at seeded places.
void Scuff(QPainter &p, QSizeF size, unsigned seed, int count) {
  // A fixed seed gives the same scuffs on every run, as identical output bytes require.
  std::mt19937 random(seed);
  p.save();
  // DestinationOut keeps the destination only where the source is clear: a brush alpha of 255
  // erases fully, while 120 erases just under half.
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    // random() % 10000 / 10000.0 lies in [0, 0.9999], so the centre can fall anywhere across the
    // picture.
    const qreal x = random() % 10000 / 10000.0 * size.width();
    const qreal y = random() % 10000 / 10000.0 * size.height();
    // Radii run from 0.6 to about 2.78 pixels.
    const qreal r = 0.6 + random() % 100 / 100.0 * 2.2;
    // Alpha from 120 to 255 sets how much each scuff erases.
    p.setBrush(QColor(0, 0, 0, 120 + int(random() % 136)));
    p.drawEllipse(QPointF(x, y), r, r);
  }
  // restore puts back the composition mode, so later drawing with this painter paints normally
  // again.
  p.restore();
}

// A rectangular rubber stamp: double border and a word, turned by angle.
Draw RectStamp(const QString &word, QColor ink, qreal angle, unsigned seed) {
  // word, ink, angle and seed are captured by value, so the returned Draw can outlive the caller's
  // arguments.
  return [=](QPainter &p, QSizeF s) {
    p.save();
    // Drawing is moved to the picture centre so rotate turns the stamp about it.
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(angle);
    // The frame takes 84% of the width and 46% of the height; border widths and insets scale with
    // h, so larger stamps keep the same look.
    const qreal w = s.width() * 0.84, h = s.height() * 0.46;
    const QRectF outer(-w / 2, -h / 2, w, h);
    p.setPen(Pen(ink, h * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, h * 0.12, h * 0.12);
    p.setPen(Pen(ink, h * 0.025));
    // The thin inner border sits 0.1h inside the outer one.
    p.drawRoundedRect(outer.adjusted(h * 0.1, h * 0.1, -h * 0.1, -h * 0.1), h * 0.06, h * 0.06);
    FillText(p, word, outer.adjusted(h * 0.22, h * 0.2, -h * 0.22, -h * 0.2), ink);
    p.restore();
    // Scuffs come after restore, so they cover the whole unrotated picture. Their count grows with
    // area: a 480 x 200 stamp gets 96000 / 90 = 1066.
    Scuff(p, s, seed, int(s.width() * s.height() / 90));
  };
}

// A round seal: two rings, a word across the middle and stars around.
Draw RoundSeal(const QString &word, const QString &small, QColor ink, qreal angle, unsigned seed) {
  return [=](QPainter &p, QSizeF s) {
    // r is 46% of the shorter side so the thick outer ring stays inside the picture.
    const qreal r = std::min(s.width(), s.height()) * 0.46;
    p.save();
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(angle);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(ink, r * 0.07));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setPen(Pen(ink, r * 0.03));
    p.drawEllipse(QPointF(0, 0), r * 0.78, r * 0.78);
    const QRectF band(-r * 1.02, -r * 0.26, r * 2.04, r * 0.52);
    // The band is filled solid with ink, then the word is punched out of it with DestinationOut,
    // so the letters are see-through holes rather than paint.
    p.fillRect(band, ink);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(TextPath(word, band.adjusted(r * 0.12, r * 0.08, -r * 0.12, -r * 0.08)), Qt::black);
    // SourceOver must come back before the stars, or they would erase instead of paint.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Five stars at -150 to -30 degrees, 30 apart, on a circle of 0.55r; with y pointing down they
    // spread over the upper half of the seal.
    for (int i = 0; i < 5; ++i) {
      const qreal a = qDegreesToRadians(-150 + i * 30.0);
      p.fillPath(
          StarPath(QPointF(r * 0.55 * std::cos(a), r * 0.55 * std::sin(a)), r * 0.09, r * 0.04, 5),
          ink);
    }
    // The second word is optional; an empty one draws nothing below the band.
    if (!small.isEmpty()) FillText(p, small, QRectF(-r * 0.5, r * 0.32, r, r * 0.26), ink);
    p.restore();
    // The divisor here is 110, so a 300 x 300 seal gets 90000 / 110 = 818 scuffs.
    Scuff(p, s, seed, int(s.width() * s.height() / 110));
  };
}

// A banner ribbon with folded tails and a word.
Draw Ribbon(const QString &word, QColor body, QColor text) {
  return [=](QPainter &p, QSizeF s) {
    const qreal w = s.width(), h = s.height();
    // The tails use a darker shade so they read as the back of the ribbon behind the band.
    const QColor dark = body.darker(150);
    QPainterPath tailL, tailR;
    // The left tail has five corners, with a notch cut 6% of the width into its outer end.
    tailL.moveTo(0, h * 0.35);
    tailL.lineTo(w * 0.16, h * 0.35);
    tailL.lineTo(w * 0.16, h * 0.9);
    tailL.lineTo(0, h * 0.9);
    tailL.lineTo(w * 0.06, h * 0.62);
    tailL.closeSubpath();
    // This matrix maps x to w - x and leaves y alone, so the right tail mirrors the left.
    tailR = QTransform(-1, 0, 0, 1, w, 0).map(tailL);
    // The tails are painted first so the band drawn next covers their inner ends.
    p.fillPath(tailL, dark);
    p.fillPath(tailR, dark);
    const QRectF band(w * 0.09, h * 0.15, w * 0.82, h * 0.6);
    p.setPen(Pen(body.darker(170), h * 0.03));
    p.setBrush(Vertical(band, body.lighter(125), body));
    p.drawRoundedRect(band, h * 0.05, h * 0.05);
    FillText(p, word, band.adjusted(w * 0.06, h * 0.12, -w * 0.06, -h * 0.12), text);
  };
}

// A round badge with a jagged (starburst) rim and a word.
Draw Burst(const QString &word, QColor body, QColor text, int points) {
  return [=](QPainter &p, QSizeF s) {
    const QPointF c(s.width() / 2, s.height() / 2);
    const qreal r = std::min(s.width(), s.height()) * 0.48;
    // An inner radius of 0.86r gives shallow teeth; points sets how many there are.
    const QPainterPath rim = StarPath(c, r, r * 0.86, points);
    p.setPen(Pen(body.darker(160), r * 0.03));
    // The gradient spans the rim's bounding box, so the badge is lighter at its top.
    p.setBrush(Vertical(rim.boundingRect(), body.lighter(130), body));
    p.drawPath(rim);
    p.setPen(Pen(QColor(255, 255, 255, 170), r * 0.025));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.72, r * 0.72);
    // The word box is 1.16r wide and 0.64r high, centred inside the white ring.
    FillText(p, word, QRectF(c.x() - r * 0.58, c.y() - r * 0.32, r * 1.16, r * 0.64), text);
  };
}

// A rounded label ("HD", "LIVE") with an optional dot before the word.
Draw Pill(const QString &word, QColor body, QColor text, bool dot) {
  return [=](QPainter &p, QSizeF s) {
    // The body leaves 4% at each side and 8% at top and bottom, so its outline is not clipped at
    // the picture edge.
    const QRectF r(s.width() * 0.04, s.height() * 0.08, s.width() * 0.92, s.height() * 0.84);
    p.setPen(Pen(body.darker(150), s.height() * 0.04));
    p.setBrush(Vertical(r, body.lighter(120), body.darker(110)));
    p.drawRoundedRect(r, r.height() * 0.3, r.height() * 0.3);
    QRectF words =
        r.adjusted(r.height() * 0.25, r.height() * 0.22, -r.height() * 0.25, -r.height() * 0.22);
    if (dot) {
      // The dot's diameter is 0.36 of the body height, and the text then starts 1.5 diameters
      // later, leaving half a diameter between dot and word.
      const qreal d = r.height() * 0.36;
      p.setPen(Qt::NoPen);
      p.setBrush(text);
      p.drawEllipse(QPointF(words.left() + d / 2, r.center().y()), d / 2, d / 2);
      words.setLeft(words.left() + d * 1.5);
    }
    FillText(p, word, words, text);
  };
}

// An icon on a round coloured disc.
Draw OnDisc(QColor disc, std::function<void(QPainter &, QRectF)> glyph) {
  return [=](QPainter &p, QSizeF s) {
    const QRectF r(s.width() * 0.04, s.height() * 0.04, s.width() * 0.92, s.height() * 0.92);
    p.setPen(Pen(disc.darker(140), s.width() * 0.02));
    p.setBrush(Vertical(r, disc.lighter(125), disc.darker(105)));
    p.drawEllipse(r);
    // The glyph gets the disc's rect inset by 22% on every side.
    glyph(p,
          r.adjusted(r.width() * 0.22, r.height() * 0.22, -r.width() * 0.22, -r.height() * 0.22));
  };
}

void LockGlyph(QPainter &p, QRectF r, QColor c) {
  const qreal w = r.width(), h = r.height();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c, w * 0.11, Qt::SolidLine, Qt::FlatCap));
  // Qt arc angles count sixteenths of a degree counter-clockwise from three o'clock, so 0 to
  // 180*16 draws the upper half, the shackle. Flat caps let its ends meet the legs squarely.
  p.drawArc(QRectF(r.left() + w * 0.25, r.top(), w * 0.5, h * 0.6), 0, 180 * 16);
  p.drawLine(QPointF(r.left() + w * 0.25, r.top() + h * 0.3),
             QPointF(r.left() + w * 0.25, r.top() + h * 0.46));
  p.drawLine(QPointF(r.left() + w * 0.75, r.top() + h * 0.3),
             QPointF(r.left() + w * 0.75, r.top() + h * 0.46));
  QPainterPath body;
  body.addRoundedRect(QRectF(r.left() + w * 0.1, r.top() + h * 0.44, w * 0.8, h * 0.56), w * 0.08,
                      w * 0.08);
  QPainterPath hole;
  hole.addEllipse(QPointF(r.center().x(), r.top() + h * 0.66), w * 0.07, w * 0.07);
  hole.addRect(QRectF(r.center().x() - w * 0.03, r.top() + h * 0.66, w * 0.06, h * 0.18));
  // Subtracting the keyhole, a circle plus a slot below it, leaves a real hole in the body instead
  // of painting over it.
  p.fillPath(body.subtracted(hole), c);
}

void CameraGlyph(QPainter &p, QRectF r, QColor c) {
  const qreal w = r.width(), h = r.height();
  QPainterPath body;
  body.addRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w, h * 0.62), w * 0.1, w * 0.1);
  body.addRoundedRect(QRectF(r.left() + w * 0.3, r.top() + h * 0.12, w * 0.4, h * 0.2), w * 0.05,
                      w * 0.05);
  // WindingFill plus simplified() merges the two rounded rects into one outline, so the lens cut
  // below goes cleanly through the merged shape.
  body.setFillRule(Qt::WindingFill);
  QPainterPath lens;
  lens.addEllipse(QPointF(r.center().x(), r.top() + h * 0.56), w * 0.22, w * 0.22);
  QPainterPath inner;
  inner.addEllipse(QPointF(r.center().x(), r.top() + h * 0.56), w * 0.13, w * 0.13);
  // The lens is cut out of the body and the smaller inner disc filled back, leaving a ring of
  // background around it.
  p.fillPath(body.simplified().subtracted(lens), c);
  p.fillPath(inner, c);
}

void PlayGlyph(QPainter &p, QRectF r, QColor c) {
  QPainterPath tri;
  tri.moveTo(r.left() + r.width() * 0.22, r.top());
  tri.lineTo(r.right(), r.center().y());
  tri.lineTo(r.left() + r.width() * 0.22, r.bottom());
  tri.closeSubpath();
  // A pen of the fill colour rounds the triangle's corners.
  p.setPen(Pen(c, r.width() * 0.08));
  p.setBrush(c);
  p.drawPath(tri);
}

void MailGlyph(QPainter &p, QRectF r, QColor c) {
  const QRectF env(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.64);
  p.setPen(Pen(c, r.width() * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(env, r.width() * 0.06, r.width() * 0.06);
  QPainterPath flap;
  flap.moveTo(env.topLeft());
  // The flap is an open V from the envelope's top corners down to 60% of its height.
  flap.lineTo(env.center().x(), env.top() + env.height() * 0.6);
  flap.lineTo(env.topRight());
  p.drawPath(flap);
}

// Six arms 60 degrees apart, each drawn pointing up after its own rotation; save and restore undo
// the translate and rotate for each arm.
void SnowflakeGlyph(QPainter &p, QPointF c, qreal r, QColor col, qreal width) {
  p.setPen(Pen(col, width));
  for (int i = 0; i < 6; ++i) {
    p.save();
    p.translate(c);
    p.rotate(i * 60);
    p.drawLine(QPointF(0, 0), QPointF(0, -r));
    // Two pairs of side branches at 45% and 72% of the arm, 0.3r and 0.2r long, slanting outward
    // and up.
    for (qreal at : {0.45, 0.72}) {
      const qreal len = r * (at < 0.5 ? 0.3 : 0.2);
      p.drawLine(QPointF(0, -r * at), QPointF(len * 0.8, -r * at - len * 0.6));
      p.drawLine(QPointF(0, -r * at), QPointF(-len * 0.8, -r * at - len * 0.6));
    }
    p.restore();
  }
}

// turn rotates only the rays; the disc is drawn after restore and does not turn.
void SunGlyph(QPainter &p, QPointF c, qreal r, qreal turn) {
  p.save();
  p.translate(c);
  p.rotate(turn);
  p.setPen(Pen(QColor(0xff, 0xa5, 0x00), r * 0.12));
  // Twelve rays from 0.72r to r, the painter turning 30 degrees after each one.
  for (int i = 0; i < 12; ++i) {
    p.drawLine(QPointF(0, -r * 0.72), QPointF(0, -r));
    p.rotate(30);
  }
  p.restore();
  // The focal point sits up and to the left of the centre, so the disc is lit from there.
  QRadialGradient g(c, r * 0.6, c - QPointF(r * 0.2, r * 0.2));
  g.setColorAt(0, QColor(0xff, 0xf1, 0x76));
  g.setColorAt(1, QColor(0xff, 0xb3, 0x00));
  p.setPen(Pen(QColor(0xe6, 0x8a, 0x00), r * 0.04));
  p.setBrush(g);
  p.drawEllipse(c, r * 0.56, r * 0.56);
}

void Face(QPainter &p, QRectF r, QColor skin, bool wink, bool blush) {
  p.setPen(Pen(skin.darker(170), r.width() * 0.03));
  p.setBrush(Vertical(r, skin.lighter(115), skin));
  p.drawEllipse(r);
  const qreal w = r.width(), h = r.height();
  const QColor ink(0x3b, 0x2a, 0x20);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QPointF(r.left() + w * 0.33, r.top() + h * 0.42), w * 0.06, h * 0.08);
  if (wink) {
    p.setPen(Pen(ink, w * 0.04));
    p.setBrush(Qt::NoBrush);
    // The second eye becomes an arc over its upper half, a closed eye.
    p.drawArc(QRectF(r.left() + w * 0.58, r.top() + h * 0.36, w * 0.16, h * 0.12), 0, 180 * 16);
  } else {
    p.drawEllipse(QPointF(r.left() + w * 0.67, r.top() + h * 0.42), w * 0.06, h * 0.08);
  }
  p.setPen(Pen(ink, w * 0.04));
  p.setBrush(Qt::NoBrush);
  // Starting at 200 degrees and running 140 ends at 340, the lower part of the ellipse, which
  // draws the smile.
  p.drawArc(QRectF(r.left() + w * 0.32, r.top() + h * 0.48, w * 0.36, h * 0.26), 200 * 16,
            140 * 16);
  if (blush) {
    p.setPen(Qt::NoPen);
    // Half-transparent pink lets the cheeks tint the face beneath.
    p.setBrush(QColor(0xff, 0x6f, 0x91, 110));
    p.drawEllipse(QPointF(r.left() + w * 0.2, r.top() + h * 0.6), w * 0.08, h * 0.05);
    p.drawEllipse(QPointF(r.left() + w * 0.8, r.top() + h * 0.6), w * 0.08, h * 0.05);
  }
}

// A 5 x 7 dot font for digits and the few letters the pictures need.
const char *Glyph5x7(QChar c) {
  switch (c.unicode()) {
  case '0':
    return "01110100011001110101110011000101110";
  case '1':
    return "00100011000010000100001000010001110";
  case '2':
    return "01110100010000100010001000100011111";
  case '3':
    return "11111000100010000010000011000101110";
  case '4':
    return "00010001100101010010111110001000010";
  case '5':
    return "11111100001111000001000011000101110";
  case '6':
    return "00110010001000011110100011000101110";
  case '7':
    return "11111000010001000100010000100001000";
  case '8':
    return "01110100011000101110100011000101110";
  case '9':
    return "01110100011000101111000010001001100";
  case 'R':
    return "11110100011000111110101001001010001";
  case 'E':
    return "11111100001000011110100001000011111";
  case 'C':
    return "01110100011000010000100001000101110";
  default:
    // Any other character maps to all zeros, a blank of the same width.
    return "00000000000000000000000000000000000";
  }
}

// Dot text: each lit cell a rounded square, cell pixels a side, from top left at.
void DotText(QPainter &p, const QString &text, QPointF at, qreal cell, const QColor &on,
             const QColor &off) {
  // Each character advances 6 cells, its 5 columns plus a one-cell gap. For 2024 at x 22 with a
  // cell of 16, the last dot ends at 22 + (18 + 4) * 16 + 13.76 = 387.76, inside the 412-wide
  // panel.
  for (int k = 0; k < text.size(); ++k) {
    const char *bits = Glyph5x7(text[k]);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        // Each dot is 86% of its cell, leaving a small gap between neighbours.
        const QRectF r(at.x() + (k * 6 + col) * cell, at.y() + row * cell, cell * 0.86,
                       cell * 0.86);
        const bool lit = bits[row * 5 + col] == '1';
        // A fully transparent off colour skips unlit cells instead of drawing invisible dots.
        if (!lit && off.alpha() == 0) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? on : off);
        p.drawRoundedRect(r, cell * 0.18, cell * 0.18);
      }
  }
}

// ---------------------------------------------------------------------------------------
// The pictures

struct Still {
  // category names the subfolder and name the file stem of the PNG; size is the picture in pixels
  // that draw is handed.
  const char *category;
  const char *name;
  QSize size;
  Draw draw;
};

std::vector<Still> Stills() {
  // Shared colours; the lambdas that use any of them capture by value with [=].
  const QColor red(0xd3, 0x2f, 0x2f), blue(0x1e, 0x63, 0xc8), green(0x2e, 0x8b, 0x3e),
      grey(0x60, 0x64, 0x6b), gold(0xe0, 0xa8, 0x20), pink(0xe9, 0x3e, 0x72),
      orange(0xf5, 0x7c, 0x00), purple(0x7e, 0x4a, 0xc2), teal(0x00, 0x89, 0x7b);
  std::vector<Still> s;

  // Protection
  s.push_back({"Protection", "confidential", {480, 200}, RectStamp("CONFIDENTIAL", red, -8, 11)});
  s.push_back({"Protection", "sample", {400, 180}, RectStamp("SAMPLE", blue, 6, 12)});
  s.push_back({"Protection", "copy", {320, 160}, RectStamp("COPY", grey, -4, 13)});
  // This drawing translates and rotates without save or restore, which Render allows because every
  // picture gets its own painter.
  s.push_back({"Protection", "draft", {460, 220}, [](QPainter &p, QSizeF sz) {
                 p.translate(sz.width() / 2, sz.height() / 2);
                 p.rotate(-18);
                 FillText(p, "DRAFT",
                          QRectF(-sz.width() * 0.45, -sz.height() * 0.3, sz.width() * 0.9,
                                 sz.height() * 0.6),
                          QColor(0x90, 0x90, 0x90, 150), QColor(0x40, 0x40, 0x40), 5);
               }});
  s.push_back({"Protection", "do_not_copy", {420, 200}, RectStamp("DO NOT COPY", red, 5, 14)});
  // A ring with a C inside: the arc runs from 40 to 320 degrees, so its opening faces right.
  s.push_back({"Protection", "copyright", {300, 300}, [](QPainter &p, QSizeF sz) {
                 const QPointF c(sz.width() / 2, sz.height() / 2);
                 const qreal r = sz.width() * 0.44;
                 p.setPen(Pen(QColor(0x22, 0x22, 0x22), r * 0.12));
                 p.setBrush(QColor(255, 255, 255, 120));
                 p.drawEllipse(c, r, r);
                 p.setBrush(Qt::NoBrush);
                 p.setPen(QPen(QColor(0x22, 0x22, 0x22), r * 0.14, Qt::SolidLine, Qt::FlatCap));
                 p.drawArc(QRectF(c.x() - r * 0.5, c.y() - r * 0.5, r, r), 40 * 16, 280 * 16);
               }});
  // The coordinates are fixed for this 360 x 160 size: the lock takes a box on the left and the
  // word the space after it.
  s.push_back({"Protection", "protected", {360, 160}, [](QPainter &p, QSizeF sz) {
                 const QColor ink(0x2b, 0x3a, 0x55);
                 p.setPen(Pen(ink, 6));
                 p.setBrush(QColor(255, 255, 255, 190));
                 p.drawRoundedRect(QRectF(4, 4, sz.width() - 8, sz.height() - 8), 18, 18);
                 LockGlyph(p, QRectF(22, 26, 84, 108), ink);
                 FillText(p, "PROTECTED", QRectF(120, 50, sz.width() - 140, 60), ink);
               }});

  // Business
  s.push_back(
      {"Business", "approved", {300, 300}, RoundSeal("APPROVED", "QUALITY", green, -10, 21)});
  s.push_back({"Business", "paid", {300, 150}, RectStamp("PAID", red, -10, 22)});
  s.push_back({"Business", "original", {280, 280}, RoundSeal("ORIGINAL", "GENUINE", blue, 8, 23)});
  s.push_back({"Business", "sold", {360, 140}, Ribbon("SOLD", red, Qt::white)});
  s.push_back({"Business",
               "best_seller",
               {420, 150},
               Ribbon("BEST SELLER", gold, QColor(0x4a, 0x32, 0x00))});
  s.push_back(
      {"Business", "certified", {260, 320}, [=](QPainter &p, QSizeF sz) {
         // The medal's centre uses the width for both coordinates, placing it near the top of this
         // tall picture with room for the tails below.
         const QPointF c(sz.width() / 2, sz.width() / 2);
         const qreal r = sz.width() * 0.42;
         // The tails are filled first, one shade per side, so the medal covers their tops.
         for (int side : {-1, 1}) {
           QPainterPath tail;
           tail.moveTo(c.x() + side * r * 0.2, c.y());
           tail.lineTo(c.x() + side * r * 0.75, sz.height() - 6);
           tail.lineTo(c.x() + side * r * 0.45, sz.height() - 30);
           tail.lineTo(c.x() + side * r * 0.2, sz.height() - 10);
           tail.closeSubpath();
           p.fillPath(tail, side < 0 ? blue : blue.darker(130));
         }
         p.setPen(Pen(gold.darker(150), 3));
         p.setBrush(Vertical(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), gold.lighter(130), gold));
         // 24 shallow points make a serrated rim.
         p.drawPath(StarPath(c, r, r * 0.88, 24));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(c, r * 0.7, r * 0.7);
         FillText(p, "CERTIFIED", QRectF(c.x() - r * 0.6, c.y() - r * 0.18, r * 1.2, r * 0.36),
                  QColor(0x4a, 0x32, 0x00));
       }});

  // Love
  s.push_back({"Love", "heart", {240, 220}, [=](QPainter &p, QSizeF sz) {
                 const QRectF r(10, 14, sz.width() - 20, sz.height() - 24);
                 p.setPen(Pen(pink.darker(150), 4));
                 p.setBrush(Vertical(r, QColor(0xff, 0x8a, 0xa8), QColor(0xd0, 0x10, 0x45)));
                 p.drawPath(HeartPath(r));
                 // A wide half-transparent white arc on the left lobe serves as a shine.
                 p.setPen(Pen(QColor(255, 255, 255, 150), 8));
                 p.drawArc(QRectF(r.left() + r.width() * 0.14, r.top() + r.height() * 0.1,
                                  r.width() * 0.3, r.height() * 0.3),
                           100 * 16, 70 * 16);
               }});
  s.push_back({"Love", "two_hearts", {320, 240}, [=](QPainter &p, QSizeF sz) {
                 p.setPen(Pen(Qt::white, 5));
                 p.setBrush(QColor(0xf0, 0x62, 0x92));
                 // The second heart is drawn later and overlaps the first; the white pen separates
                 // them.
                 p.drawPath(HeartPath(QRectF(20, 20, sz.width() * 0.55, sz.height() * 0.65)));
                 p.setBrush(QColor(0xc2, 0x18, 0x5b));
                 p.drawPath(HeartPath(QRectF(sz.width() * 0.38, sz.height() * 0.28,
                                             sz.width() * 0.55, sz.height() * 0.65)));
               }});
  // The heart takes the place of the O between L and VE.
  s.push_back({"Love", "love", {400, 160}, [=](QPainter &p, QSizeF sz) {
                 FillText(p, "L", QRectF(10, 20, 80, 120), pink, Qt::white, 6);
                 p.setPen(Pen(Qt::white, 5));
                 p.setBrush(QColor(0xe5, 0x1c, 0x4f));
                 p.drawPath(HeartPath(QRectF(100, 26, 100, 110)));
                 FillText(p, "VE", QRectF(210, 20, sz.width() - 220, 120), pink, Qt::white, 6);
               }});
  s.push_back({"Love", "heart_frame", {260, 240}, [=](QPainter &p, QSizeF sz) {
                 const QRectF r(12, 12, sz.width() - 24, sz.height() - 24);
                 p.setBrush(Qt::NoBrush);
                 p.setPen(Pen(QColor(0xe5, 0x1c, 0x4f), 14));
                 p.drawPath(HeartPath(r));
                 // A second, thinner heart inset by 22 pixels on each side.
                 p.setPen(Pen(QColor(0xff, 0xc1, 0xd3), 4));
                 p.drawPath(HeartPath(r.adjusted(22, 22, -22, -22)));
               }});
  s.push_back(
      {"Love", "heart_arrow", {360, 260}, [=](QPainter &p, QSizeF sz) {
         p.setPen(Pen(QColor(0x8d, 0x6e, 0x63), 6));
         // The shaft is drawn twice: once under the heart and again from the heart's middle to the
         // head, so it seems to pass through.
         p.drawLine(QPointF(20, sz.height() - 40), QPointF(sz.width() - 40, 50));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0xd5, 0x00, 0x3b));
         p.drawPath(HeartPath(QRectF(sz.width() * 0.25, 40, sz.width() * 0.5, sz.height() * 0.7)));
         QPainterPath head;
         head.moveTo(sz.width() - 20, 30);
         head.lineTo(sz.width() - 60, 44);
         head.lineTo(sz.width() - 34, 70);
         head.closeSubpath();
         p.setBrush(QColor(0x5d, 0x40, 0x37));
         p.drawPath(head);
         p.setPen(Pen(QColor(0x8d, 0x6e, 0x63), 6));
         p.drawLine(QPointF(sz.width() * 0.5, sz.height() * 0.5), QPointF(sz.width() - 40, 50));
       }});

  // Festival
  s.push_back({"Festival", "snowflake", {260, 260}, [](QPainter &p, QSizeF sz) {
                 // A thick blue pass and a thin white one over the same arms give white flakes
                 // with a blue edge.
                 SnowflakeGlyph(p, QPointF(sz.width() / 2, sz.height() / 2), sz.width() * 0.44,
                                QColor(0x4f, 0xc3, 0xf7), 12);
                 SnowflakeGlyph(p, QPointF(sz.width() / 2, sz.height() / 2), sz.width() * 0.44,
                                Qt::white, 5);
               }});
  s.push_back(
      {"Festival", "pumpkin", {280, 260}, [=](QPainter &p, QSizeF sz) {
         const QRectF r(16, 50, sz.width() - 32, sz.height() - 60);
         p.setPen(Pen(QColor(0x38, 0x8e, 0x3c), 12));
         p.drawLine(QPointF(sz.width() / 2, 56), QPointF(sz.width() / 2 + 16, 18));
         p.setPen(Pen(orange.darker(160), 3));
         // Three ellipses of the same height, each narrower by f/2 of the width on both sides, are
         // drawn over each other so their outlines show as ribs.
         for (qreal f : {0.0, 0.22, 0.44}) {
           p.setBrush(Vertical(r, orange.lighter(125), orange.darker(115)));
           p.drawEllipse(r.adjusted(r.width() * f * 0.5, 0, -r.width() * f * 0.5, 0));
         }
         QPainterPath eyes;
         // The eye and mouth coordinates are fixed for the 280 x 260 size.
         eyes.addPolygon(QPolygonF({QPointF(80, 120), QPointF(110, 120), QPointF(95, 95)}));
         eyes.addPolygon(QPolygonF({QPointF(170, 120), QPointF(200, 120), QPointF(185, 95)}));
         QPainterPath mouth;
         mouth.moveTo(70, 160);
         // Two quadratic curves, the lower one deeper, form a crescent mouth.
         mouth.quadTo(140, 230, 210, 160);
         mouth.quadTo(140, 190, 70, 160);
         p.fillPath(eyes, QColor(0x4e, 0x1e, 0x00));
         p.fillPath(mouth, QColor(0x4e, 0x1e, 0x00));
       }});
  s.push_back({"Festival", "gift", {240, 260}, [=](QPainter &p, QSizeF sz) {
                 const QRectF box(20, 100, sz.width() - 40, sz.height() - 110);
                 const QRectF lid(10, 70, sz.width() - 20, 40);
                 p.setPen(Pen(red.darker(150), 3));
                 p.setBrush(Vertical(box, red.lighter(120), red.darker(110)));
                 p.drawRect(box);
                 p.drawRect(lid);
                 // The gold strip runs down through both lid and box.
                 p.fillRect(QRectF(sz.width() / 2 - 14, 70, 28, sz.height() - 80), gold);
                 p.setPen(Pen(gold.darker(130), 10));
                 p.setBrush(Qt::NoBrush);
                 // Two loops either side of the centre form the bow.
                 p.drawEllipse(QRectF(sz.width() / 2 - 80, 20, 76, 50));
                 p.drawEllipse(QRectF(sz.width() / 2 + 4, 20, 76, 50));
               }});
  s.push_back({"Festival", "balloons", {260, 340}, [=](QPainter &p, QSizeF sz) {
                 const struct {
                   qreal x, y;
                   QColor c;
                 } balloons[] = {{70, 90, red}, {180, 80, blue}, {125, 150, gold}};
                 // Every string is drawn before any balloon, so each balloon covers the top of its
                 // string. A string starts at its balloon's bottom, y + 64, and all meet at the
                 // bottom centre.
                 for (const auto &b : balloons) {
                   p.setPen(Pen(QColor(0x75, 0x75, 0x75), 2));
                   p.drawLine(QPointF(b.x, b.y + 64), QPointF(sz.width() / 2, sz.height() - 8));
                 }
                 for (const auto &b : balloons) {
                   const QRectF r(b.x - 48, b.y - 60, 96, 124);
                   // The highlight is offset up and left from each balloon's centre.
                   QRadialGradient g(r.center() - QPointF(18, 24), 90);
                   g.setColorAt(0, b.c.lighter(160));
                   g.setColorAt(1, b.c);
                   p.setPen(Pen(b.c.darker(140), 2));
                   p.setBrush(g);
                   p.drawEllipse(r);
                 }
               }});
  s.push_back({"Festival", "sun", {280, 280}, [](QPainter &p, QSizeF sz) {
                 SunGlyph(p, QPointF(sz.width() / 2, sz.height() / 2), sz.width() * 0.47, 0);
               }});
  s.push_back({"Festival", "christmas_tree", {240, 320}, [=](QPainter &p, QSizeF sz) {
                 p.fillRect(QRectF(sz.width() / 2 - 18, sz.height() - 60, 36, 52),
                            QColor(0x6d, 0x4c, 0x41));
                 // Three tiers, each 70 lower and with a half-width 28 greater: 60, 88 and 116.
                 for (int k = 0; k < 3; ++k) {
                   const qreal top = 40 + k * 70, half = 60 + k * 28;
                   QPainterPath tier;
                   tier.moveTo(sz.width() / 2, top);
                   tier.lineTo(sz.width() / 2 + half, top + 110);
                   tier.lineTo(sz.width() / 2 - half, top + 110);
                   tier.closeSubpath();
                   p.setPen(Pen(green.darker(150), 3));
                   p.setBrush(Vertical(tier.boundingRect(), green.lighter(120), green.darker(110)));
                   p.drawPath(tier);
                 }
                 p.setPen(Pen(gold.darker(140), 2));
                 p.setBrush(gold);
                 // The star comes after the tiers so it sits over the top one.
                 p.drawPath(StarPath(QPointF(sz.width() / 2, 36), 30, 13, 5));
                 std::mt19937 random(31);
                 for (int i = 0; i < 14; ++i) {
                   // Bauble heights run from 90 to 259.
                   const qreal y = 90 + random() % 170;
                   const qreal spread = (y - 40) * 0.45;
                   // Baubles spread wider further down. At y 90 the spread is 22.5, int(45) gives
                   // an offset of 0 to 44, and x runs from centre - 22.5 to centre + 21.5; since
                   // the spread is never below 22.5, the modulo never sees zero.
                   const qreal x = sz.width() / 2 - spread + random() % int(2 * spread);
                   p.setBrush(i % 2 ? red : gold);
                   p.setPen(Qt::NoPen);
                   p.drawEllipse(QPointF(x, y), 7, 7);
                 }
               }});

  // Icon
  s.push_back({"Icon", "star", {200, 200}, [=](QPainter &p, QSizeF sz) {
                 // The centre sits at 53% of the height: with a tip straight up, the star reaches
                 // r above its centre but only about 0.81r below.
                 const QPainterPath star = StarPath(QPointF(sz.width() / 2, sz.height() * 0.53),
                                                    sz.width() * 0.48, sz.width() * 0.2, 5);
                 p.setPen(Pen(gold.darker(150), 5));
                 p.setBrush(Vertical(star.boundingRect(), QColor(0xff, 0xe0, 0x82), gold));
                 p.drawPath(star);
               }});
  s.push_back({"Icon", "check", {200, 200}, OnDisc(green, [](QPainter &p, QRectF r) {
                 p.setPen(Pen(Qt::white, r.width() * 0.16));
                 p.setBrush(Qt::NoBrush);
                 p.drawPath(CheckPath(r));
               })});
  s.push_back({"Icon", "lock", {200, 200}, OnDisc(grey, [](QPainter &p, QRectF r) {
                 LockGlyph(p, r, Qt::white);
               })});
  s.push_back({"Icon", "camera", {200, 200}, OnDisc(blue, [](QPainter &p, QRectF r) {
                 CameraGlyph(p, r, Qt::white);
               })});
  s.push_back({"Icon", "play", {200, 200}, OnDisc(red, [](QPainter &p, QRectF r) {
                 // The play triangle gets the glyph rect narrowed by 10% at left, top and bottom
                 // and 5% at the right.
                 PlayGlyph(p,
                           r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.05,
                                      -r.height() * 0.1),
                           Qt::white);
               })});
  s.push_back({"Icon", "mail", {200, 200}, OnDisc(orange, [](QPainter &p, QRectF r) {
                 MailGlyph(p, r, Qt::white);
               })});

  // Feature
  s.push_back({"Feature", "new", {240, 240}, Burst("NEW", red, Qt::white, 16)});
  s.push_back({"Feature", "hot", {220, 220}, Burst("HOT", orange, Qt::white, 12)});
  s.push_back({"Feature", "hd", {200, 120}, Pill("HD", blue, Qt::white, false)});
  s.push_back({"Feature", "4k", {200, 120}, Pill("4K", QColor(0x21, 0x21, 0x21), gold, false)});
  // LIVE is the only pill with a dot before its word.
  s.push_back({"Feature", "live", {260, 110}, Pill("LIVE", red, Qt::white, true)});
  s.push_back({"Feature", "free", {300, 300}, [=](QPainter &p, QSizeF sz) {
                 // A corner ribbon across the top right of a square.
                 QPainterPath band;
                 band.moveTo(sz.width() * 0.3, 0);
                 band.lineTo(sz.width() * 0.62, 0);
                 band.lineTo(sz.width(), sz.height() * 0.38);
                 band.lineTo(sz.width(), sz.height() * 0.7);
                 band.closeSubpath();
                 p.setPen(Pen(teal.darker(150), 3));
                 p.setBrush(Vertical(band.boundingRect(), teal.lighter(130), teal));
                 p.drawPath(band);
                 // The word is moved to the band's middle and turned 45 degrees to run along it.
                 p.translate(sz.width() * 0.65, sz.height() * 0.35);
                 p.rotate(45);
                 FillText(p, "FREE", QRectF(-60, -26, 120, 52), Qt::white);
               }});
  s.push_back(
      {"Feature", "best", {220, 300}, [=](QPainter &p, QSizeF sz) {
         // The straps are drawn first so the medal covers their lower ends.
         for (int side : {-1, 1}) {
           QPainterPath strap;
           strap.moveTo(sz.width() / 2 + side * 10, 0);
           strap.lineTo(sz.width() / 2 + side * 70, 0);
           strap.lineTo(sz.width() / 2 + side * 40, 130);
           strap.lineTo(sz.width() / 2 - side * 20, 130);
           strap.closeSubpath();
           p.fillPath(strap, side < 0 ? red : blue);
         }
         const QPointF c(sz.width() / 2, 200);
         p.setPen(Pen(gold.darker(160), 4));
         p.setBrush(Vertical(QRectF(c.x() - 90, c.y() - 90, 180, 180), gold.lighter(140), gold));
         p.drawEllipse(c, 88, 88);
         // The star uses the pen and gradient brush still set from the disc.
         p.drawPath(StarPath(c, 56, 24, 5));
         FillText(p, "BEST", QRectF(c.x() - 40, c.y() + 40, 80, 26), QColor(0x5d, 0x40, 0x00));
       }});

  // Digital
  s.push_back({"Digital", "pixel_digits", {420, 140}, [](QPainter &p, QSizeF) {
                 // The panel coordinates are fixed for the 420 x 140 size, so the size argument is
                 // ignored.
                 p.setPen(Pen(QColor(0x26, 0x32, 0x38), 4));
                 p.setBrush(QColor(0x10, 0x18, 0x1c, 220));
                 p.drawRoundedRect(QRectF(4, 4, 412, 132), 12, 12);
                 // Unlit cells are drawn too, in the same green at alpha 40, like a dot-matrix
                 // display.
                 DotText(p, "2024", QPointF(22, 28), 16, QColor(0x76, 0xff, 0x03),
                         QColor(0x76, 0xff, 0x03, 40));
               }});
  s.push_back({"Digital", "circuit", {360, 240}, [](QPainter &p, QSizeF sz) {
                 std::mt19937 random(41);
                 const QColor trace(0x00, 0xe6, 0x76);
                 for (int i = 0; i < 16; ++i) {
                   // Start points fall within x 20 to 339 and y 20 to 219.
                   QPointF at(20 + random() % 320, 20 + random() % 200);
                   QPainterPath path(at);
                   for (int leg = 0; leg < 3; ++leg) {
                     // Each leg takes one of four directions and a length of 20 to 79; the clamps
                     // keep every corner 12 pixels inside the picture.
                     const int dir = random() % 4;
                     const qreal len = 20 + random() % 60;
                     const QPointF step[] = {{len, 0}, {-len, 0}, {0, len}, {0, -len}};
                     at += step[dir];
                     at.setX(std::clamp(at.x(), 12.0, sz.width() - 12));
                     at.setY(std::clamp(at.y(), 12.0, sz.height() - 12));
                     path.lineTo(at);
                   }
                   // A wide dark stroke under a narrow bright one gives each trace a shadowed
                   // edge.
                   p.setPen(Pen(QColor(0x00, 0x33, 0x1a, 200), 8));
                   p.setBrush(Qt::NoBrush);
                   p.drawPath(path);
                   p.setPen(Pen(trace, 3));
                   p.drawPath(path);
                   p.setBrush(QColor(0x0d, 0x1f, 0x14));
                   // Pads mark the trace's first point and its final corner.
                   p.drawEllipse(path.elementAt(0), 6, 6);
                   p.drawEllipse(at, 6, 6);
                 }
                 // The chip in the middle is drawn last, over any traces crossing it.
                 p.setPen(Pen(trace, 3));
                 p.setBrush(QColor(0x1b, 0x28, 0x22));
                 p.drawRoundedRect(QRectF(140, 80, 80, 80), 6, 6);
               }});
  s.push_back({"Digital", "pixel_heart", {220, 200}, [](QPainter &p, QSizeF) {
                 const char *rows[] = {"0110110", "1111111", "1111111", "1111111",
                                       "0111110", "0011100", "0001000"};
                 for (int y = 0; y < 7; ++y)
                   for (int x = 0; x < 7; ++x)
                     if (rows[y][x] == '1') {
                       // Cells step 28 pixels and are 27 wide, leaving a one-pixel seam; the top 6
                       // pixels of each get a lighter strip.
                       p.fillRect(QRectF(12 + x * 28, 4 + y * 28, 27, 27),
                                  QColor(0xe5, 0x39, 0x35));
                       p.fillRect(QRectF(12 + x * 28, 4 + y * 28, 27, 6), QColor(0xff, 0x8a, 0x80));
                     }
               }});
  s.push_back({"Digital", "binary", {300, 200}, [](QPainter &p, QSizeF) {
                 // The second row starts at y 106, one 12-pixel cell below the 84-pixel grid of
                 // the first.
                 DotText(p, "1010", QPointF(10, 10), 12, QColor(0x00, 0xb0, 0xff), Qt::transparent);
                 DotText(p, "0110", QPointF(10, 106), 12, QColor(0x00, 0xe5, 0xff),
                         Qt::transparent);
               }});
  s.push_back({"Digital", "rec", {340, 120}, [](QPainter &p, QSizeF) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(QColor(0xff, 0x17, 0x44));
                 p.drawEllipse(QPointF(56, 60), 38, 38);
                 DotText(p, "REC", QPointF(106, 18), 12, Qt::white, Qt::transparent);
               }});

  // Cute
  s.push_back({"Cute", "smile", {220, 220}, [](QPainter &p, QSizeF sz) {
                 Face(p, QRectF(8, 8, sz.width() - 16, sz.height() - 16), QColor(0xff, 0xd5, 0x4f),
                      false, true);
               }});
  s.push_back({"Cute", "wink", {220, 220}, [](QPainter &p, QSizeF sz) {
                 Face(p, QRectF(8, 8, sz.width() - 16, sz.height() - 16), QColor(0xff, 0xca, 0x28),
                      true, true);
               }});
  s.push_back({"Cute", "cat", {260, 240}, [](QPainter &p, QSizeF sz) {
                 const QColor fur(0xff, 0xb7, 0x4d);
                 for (int side : {-1, 1}) {
                   QPainterPath ear;
                   // Ears are drawn before the face so it covers their lower edges.
                   ear.moveTo(sz.width() / 2 + side * 100, 20);
                   ear.lineTo(sz.width() / 2 + side * 30, 70);
                   ear.lineTo(sz.width() / 2 + side * 105, 110);
                   ear.closeSubpath();
                   p.setPen(Pen(fur.darker(170), 4));
                   p.setBrush(fur);
                   p.drawPath(ear);
                 }
                 Face(p, QRectF(20, 50, sz.width() - 40, sz.height() - 56), fur, false, true);
                 p.setPen(Pen(QColor(0x5d, 0x40, 0x37), 2));
                 // Three whiskers per side, fanning from 4 pixels apart at the cheek to 14 apart
                 // at the tip.
                 for (int side : {-1, 1})
                   for (int k = -1; k <= 1; ++k)
                     p.drawLine(QPointF(sz.width() / 2 + side * 50, 170 + k * 4),
                                QPointF(sz.width() / 2 + side * 120, 160 + k * 14));
               }});
  s.push_back({"Cute", "bear", {260, 240}, [](QPainter &p, QSizeF sz) {
                 const QColor fur(0xa1, 0x88, 0x7f);
                 p.setPen(Pen(fur.darker(170), 4));
                 p.setBrush(fur);
                 // Ears first, then the face over them, then muzzle and nose on top.
                 p.drawEllipse(QPointF(50, 50), 38, 38);
                 p.drawEllipse(QPointF(sz.width() - 50, 50), 38, 38);
                 Face(p, QRectF(20, 40, sz.width() - 40, sz.height() - 46), fur.lighter(120), false,
                      false);
                 p.setPen(Qt::NoPen);
                 p.setBrush(QColor(0xef, 0xeb, 0xe9));
                 p.drawEllipse(QPointF(sz.width() / 2, 168), 38, 26);
                 p.setBrush(QColor(0x3e, 0x27, 0x23));
                 p.drawEllipse(QPointF(sz.width() / 2, 158), 12, 8);
               }});
  s.push_back(
      {"Cute", "chick", {220, 240}, [](QPainter &p, QSizeF sz) {
         const QColor feather(0xff, 0xeb, 0x3b);
         p.setPen(Pen(QColor(0xf9, 0xa8, 0x25), 4));
         p.setBrush(Vertical(QRectF(0, 0, sz.width(), sz.height()), feather.lighter(115), feather));
         p.drawEllipse(QRectF(20, 30, sz.width() - 40, sz.height() - 40));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0x3b, 0x2a, 0x20));
         p.drawEllipse(QPointF(80, 110), 10, 12);
         p.drawEllipse(QPointF(140, 110), 10, 12);
         QPainterPath beak;
         beak.moveTo(96, 130);
         beak.lineTo(124, 130);
         beak.lineTo(110, 150);
         beak.closeSubpath();
         p.fillPath(beak, QColor(0xff, 0x8f, 0x00));
         p.setPen(Pen(QColor(0xf9, 0xa8, 0x25), 5));
         // Two short strokes form a tuft on the head.
         p.drawLine(QPointF(110, 32), QPointF(100, 12));
         p.drawLine(QPointF(110, 32), QPointF(122, 14));
       }});

  // Life
  s.push_back({"Life", "leaf", {220, 260}, [=](QPainter &p, QSizeF sz) {
                 QPainterPath leaf;
                 leaf.moveTo(sz.width() / 2, 10);
                 // Two cubics, down the right and back up the left, make a pointed leaf; control
                 // points at width + 20 and -20 lie outside the picture, pulling the sides
                 // outward.
                 leaf.cubicTo(sz.width() + 20, 70, sz.width() - 30, 200, sz.width() / 2, 220);
                 leaf.cubicTo(30, 200, -20, 70, sz.width() / 2, 10);
                 p.setPen(Pen(green.darker(150), 4));
                 p.setBrush(Vertical(leaf.boundingRect(), QColor(0x9c, 0xcc, 0x65), green));
                 p.drawPath(leaf);
                 p.setPen(Pen(green.darker(160), 5));
                 p.drawLine(QPointF(sz.width() / 2, 30), QPointF(sz.width() / 2, sz.height() - 6));
                 p.setPen(Pen(green.darker(140), 3));
                 // Four pairs of veins at 34-pixel steps from y 70, each slanting up and out from
                 // the midrib.
                 for (int k = 0; k < 4; ++k) {
                   const qreal y = 70 + k * 34;
                   p.drawLine(QPointF(sz.width() / 2, y + 20), QPointF(sz.width() / 2 - 45, y));
                   p.drawLine(QPointF(sz.width() / 2, y + 20), QPointF(sz.width() / 2 + 45, y));
                 }
               }});
  s.push_back({"Life", "cup", {260, 240}, [](QPainter &p, QSizeF) {
                 const QColor cup(0xf5, 0xf5, 0xf5), edge(0x6d, 0x4c, 0x41);
                 p.setPen(Pen(edge, 6));
                 p.setBrush(Qt::NoBrush);
                 // The handle is an unfilled ring drawn first; the body drawn next covers its left
                 // part.
                 p.drawEllipse(QRectF(170, 100, 66, 70));
                 p.setBrush(Vertical(QRectF(30, 80, 160, 130), cup, QColor(0xd7, 0xcc, 0xc8)));
                 QPainterPath body;
                 body.moveTo(30, 80);
                 body.lineTo(190, 80);
                 body.cubicTo(190, 180, 170, 210, 110, 210);
                 body.cubicTo(50, 210, 30, 180, 30, 80);
                 p.drawPath(body);
                 // The saucer line uses the same brown pen as the cup's outline.
                 p.drawLine(QPointF(10, 226), QPointF(220, 226));
                 p.setPen(Pen(QColor(0xa1, 0x88, 0x7f, 200), 6));
                 for (int k = 0; k < 3; ++k) {
                   QPainterPath steam;
                   steam.moveTo(70 + k * 40, 66);
                   // Each wisp is one S-shaped cubic, the three set 40 pixels apart.
                   steam.cubicTo(50 + k * 40, 46, 90 + k * 40, 36, 70 + k * 40, 12);
                   p.drawPath(steam);
                 }
               }});
  s.push_back({"Life", "house", {260, 240}, [=](QPainter &p, QSizeF) {
                 QPainterPath roof;
                 roof.moveTo(130, 10);
                 roof.lineTo(250, 110);
                 roof.lineTo(10, 110);
                 roof.closeSubpath();
                 p.setPen(Pen(red.darker(150), 4));
                 p.setBrush(red);
                 p.drawPath(roof);
                 p.setPen(Pen(QColor(0x79, 0x55, 0x48), 4));
                 p.setBrush(QColor(0xff, 0xe0, 0xb2));
                 // The wall starts at y 108, covering the bottom 2 pixels of the roof.
                 p.drawRect(QRectF(40, 108, 180, 124));
                 p.setBrush(QColor(0x79, 0x55, 0x48));
                 p.drawRect(QRectF(110, 160, 40, 72));
                 p.setBrush(QColor(0x81, 0xd4, 0xfa));
                 p.drawRect(QRectF(58, 130, 36, 36));
                 p.drawRect(QRectF(166, 130, 36, 36));
               }});
  s.push_back({"Life", "tree", {240, 300}, [=](QPainter &p, QSizeF sz) {
                 p.fillRect(QRectF(sz.width() / 2 - 16, 170, 32, 124), QColor(0x6d, 0x4c, 0x41));
                 p.setPen(Pen(green.darker(150), 3));
                 p.setBrush(
                     Vertical(QRectF(0, 0, sz.width(), 200), QColor(0x8b, 0xc3, 0x4a), green));
                 // Four overlapping ellipses share one gradient laid over the top 200 pixels, so
                 // the crown shades as a whole.
                 for (const QPointF c :
                      {QPointF(80, 110), QPointF(160, 110), QPointF(120, 70), QPointF(120, 140)})
                   p.drawEllipse(c, 70, 60);
               }});
  s.push_back({"Life", "flower", {240, 300}, [=](QPainter &p, QSizeF sz) {
                 p.setPen(Pen(green, 8));
                 p.drawLine(QPointF(sz.width() / 2, 120), QPointF(sz.width() / 2, sz.height() - 6));
                 p.setPen(Pen(green.darker(130), 3));
                 p.setBrush(QColor(0x66, 0xbb, 0x6a));
                 // A leaf to the right of the stem.
                 p.drawEllipse(QRectF(sz.width() / 2, 200, 70, 34));
                 const QPointF c(sz.width() / 2, 110);
                 p.setPen(Pen(purple.darker(140), 3));
                 p.setBrush(QColor(0xba, 0x68, 0xc8));
                 // Eight petals at 45-degree steps, each an ellipse pointing up from the centre in
                 // its rotated frame.
                 for (int k = 0; k < 8; ++k) {
                   p.save();
                   p.translate(c);
                   p.rotate(k * 45);
                   p.drawEllipse(QRectF(-20, -96, 40, 70));
                   p.restore();
                 }
                 p.setBrush(gold);
                 // The centre disc goes last, over the petals' inner ends.
                 p.drawEllipse(c, 30, 30);
               }});
  return s;
}

// ---------------------------------------------------------------------------------------
// Animated pictures

struct Animation {
  // delayHundredths is each frame's display time in hundredths of a second, the encoder's time
  // base; draw receives the frame index and the frame count.
  const char *name;
  QSize size;
  int frames;
  int delayHundredths;
  std::function<void(QPainter &, QSizeF, int frame, int frames)> draw;
};

std::vector<Animation> Animations() {
  std::vector<Animation> a;
  a.push_back({"spinning_star", {160, 160}, 12, 6, [](QPainter &p, QSizeF s, int f, int n) {
                 const QPointF c(s.width() / 2, s.height() / 2);
                 p.setPen(Pen(QColor(0xc7, 0x8c, 0x00), 4));
                 p.setBrush(QColor(0xff, 0xd2, 0x3f));
                 // A five-pointed star repeats every 72 degrees, so turning by 72*f/n makes frame
                 // n the same as frame 0 and the loop has no jump; 12 frames of 6 hundredths last
                 // 0.72 s.
                 p.drawPath(StarPath(c, 74, 30, 5, -90 + 72.0 * f / n));
               }});
  a.push_back({"beating_heart", {160, 150}, 8, 8, [](QPainter &p, QSizeF s, int f, int n) {
                 // sin² of pi*f/n rises from 0 to 1 at the middle frame and falls back, so the
                 // scale runs from 0.72 to 0.94; with 8 frames, frame 4 gives 0.94.
                 const qreal beat = 0.72 + 0.22 * std::sin(M_PI * f / n) * std::sin(M_PI * f / n);
                 const QSizeF h(s.width() * beat, s.height() * beat);
                 p.setPen(Pen(QColor(0x9a, 0x00, 0x2a), 4));
                 p.setBrush(QColor(0xe5, 0x1c, 0x4f));
                 // The heart's rect is centred in the picture at the scaled size.
                 p.drawPath(HeartPath(QRectF(
                     QPointF((s.width() - h.width()) / 2, (s.height() - h.height()) / 2), h)));
               }});
  a.push_back({"recording", {270, 100}, 4, 40, [](QPainter &p, QSizeF, int f, int) {
                 // The dot appears on even frames only: four frames of 0.4 s blink it on and off
                 // twice per loop.
                 if (f % 2 == 0) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(0xff, 0x17, 0x44));
                   p.drawEllipse(QPointF(44, 50), 30, 30);
                 }
                 DotText(p, "REC", QPointF(90, 19), 9, Qt::white, Qt::transparent);
               }});
  a.push_back({"bouncing_ball", {120, 200}, 10, 6, [](QPainter &p, QSizeF s, int f, int n) {
                 // With t = |cos(pi f / n)|, y = 40 + 110 sin² in this 200-high picture: frame 0
                 // is at the top, y 40, and frame 5 at the bottom, y 150, where the ball's edge
                 // reaches 184.
                 const qreal t = std::abs(std::cos(M_PI * f / n));
                 const qreal y = 40 + (s.height() - 90) * (1 - t * t);
                 QRadialGradient g(QPointF(s.width() / 2 - 10, y - 10), 40);
                 g.setColorAt(0, QColor(0x90, 0xca, 0xf9));
                 g.setColorAt(1, QColor(0x15, 0x65, 0xc0));
                 p.setPen(Pen(QColor(0x0d, 0x47, 0xa1), 3));
                 p.setBrush(g);
                 p.drawEllipse(QPointF(s.width() / 2, y), 34, 34);
               }});
  a.push_back({"loading_ring", {140, 140}, 8, 10, [](QPainter &p, QSizeF s, int f, int n) {
                 const QPointF c(s.width() / 2, s.height() / 2);
                 // One dot per frame, spaced round a circle of radius 50.
                 for (int k = 0; k < n; ++k) {
                   const qreal a = qDegreesToRadians(-90 + 360.0 * k / n);
                   // age counts frames since dot k was current. With n = 8 the current dot has age
                   // 0, radius 14 and the base colour; the oldest has age 7, radius 7 and
                   // lighter(226).
                   const int age = (f - k + n) % n;
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(0x00, 0x96, 0x88).lighter(100 + age * 18));
                   p.drawEllipse(c + QPointF(50 * std::cos(a), 50 * std::sin(a)), 14 - age,
                                 14 - age);
                 }
               }});
  a.push_back({"snowfall", {200, 200}, 10, 10, [](QPainter &p, QSizeF s, int f, int n) {
                 // The seed is reset each frame, so every flake keeps the same x, start and size
                 // across frames.
                 std::mt19937 random(51);
                 for (int i = 0; i < 9; ++i) {
                   const qreal x = 12 + random() % 176;
                   const qreal start = random() % 200;
                   const qreal r = 10 + random() % 12;
                   // Each frame moves flakes down by h/n; fmod wraps over h + 2r, and the - r lets
                   // a flake leave fully below before it reappears fully above.
                   const qreal y = std::fmod(start + s.height() * f / n, s.height() + 2 * r) - r;
                   SnowflakeGlyph(p, QPointF(x, y), r, QColor(0x4f, 0xc3, 0xf7), 3);
                 }
               }});
  a.push_back({"sunshine", {180, 180}, 6, 10, [](QPainter &p, QSizeF s, int f, int) {
                 // The rays turn 5 degrees a frame; with 12 rays 30 degrees apart, a seventh frame
                 // would match frame 0, so the 6-frame loop turns smoothly.
                 SunGlyph(p, QPointF(s.width() / 2, s.height() / 2), s.width() * 0.47, f * 5.0);
               }});
  return a;
}

// ---------------------------------------------------------------------------------------
// Writing

QImage Render(QSize size, const std::function<void(QPainter &, QSizeF)> &draw) {
  // The image starts fully transparent, so PNGs keep their alpha and untouched GIF pixels map to
  // the clear palette entry.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  draw(p, QSizeF(size));
  // end finishes all painting before the image leaves this function.
  p.end();
  return image;
}

// Adapts FFmpeg's free functions, which take a pointer to the pointer, into unique_ptr deleters;
// they set the local copy p to null.
template <typename T, void (*Free)(T **)> struct Freer {
  void operator()(T *p) const { Free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, Freer<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, Freer<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, Freer<AVPacket, av_packet_free>>;
// Closes the output file if one was opened, then frees the muxer context; the same cleanup runs on
// success and on every early return in WriteGif.
struct OutputFreer {
  void operator()(AVFormatContext *c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFreer>;

// Palette entry 0 is transparent; 1 .. 252 a cube of 6 reds, 7 greens and 6 blues.
constexpr int kReds = 6, kGreens = 7, kBlues = 6;

// Pixels under half alpha take the clear entry; others round each channel to its nearest level.
// Red 200 gives (1000 + 127) / 255 = 4 and green 128 gives (768 + 127) / 255 = 3; the largest
// index, 1 + (5*7 + 6)*6 + 5, is 252.
uint8_t PaletteIndex(QRgb c) {
  if (qAlpha(c) < 128) return 0;
  const int r = (qRed(c) * (kReds - 1) + 127) / 255;
  const int g = (qGreen(c) * (kGreens - 1) + 127) / 255;
  const int b = (qBlue(c) * (kBlues - 1) + 127) / 255;
  return uint8_t(1 + (r * kGreens + g) * kBlues + b);
}

void FillPalette(uint32_t *palette) {
  // Entries 253 to 255 stay opaque black; PaletteIndex never picks them.
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
  palette[0] = 0x00000000u;
  // Level k of n maps back to k*255/(n-1), so the six red levels are 0, 51, 102, 153, 204 and 255.
  for (int r = 0; r < kReds; ++r)
    for (int g = 0; g < kGreens; ++g)
      for (int b = 0; b < kBlues; ++b)
        palette[1 + (r * kGreens + g) * kBlues + b] =
            0xFF000000u | uint32_t(r * 255 / (kReds - 1)) << 16 |
            uint32_t(g * 255 / (kGreens - 1)) << 8 | uint32_t(b * 255 / (kBlues - 1));
}

// Pulls every packet the encoder has ready and passes each to the muxer. EAGAIN means it wants
// more frames and EOF that it is fully flushed; both count as success.
bool Drain(AVCodecContext *codec, AVFormatContext *output, AVStream *stream, int delay) {
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet.get());
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    // Each packet lasts one frame delay, which becomes that GIF frame's display time.
    packet->duration = delay;
    packet->stream_index = stream->index;
    // Converts timestamps from the codec's 1/100 time base into the stream's.
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    if (av_interleaved_write_frame(output, packet.get()) < 0) return false;
  }
}

// Sets up the gif muxer and encoder, then draws each frame, maps it to the fixed palette and
// encodes it; after the last frame it flushes the encoder and writes the trailer. Any failure
// returns false, and the owning pointers free what was made.
bool WriteGif(const QString &path, const Animation &animation) {
  const QByteArray file = QFile::encodeName(path);
  AVFormatContext *raw = nullptr;
  // The muxer is chosen by name rather than from the file extension.
  if (avformat_alloc_output_context2(&raw, nullptr, "gif", file.constData()) < 0) return false;
  OutputPtr output(raw);
  const AVCodec *encoder = avcodec_find_encoder_by_name("gif");
  if (!encoder) return false;
  CodecPtr codec(avcodec_alloc_context3(encoder));
  codec->width = animation.size.width();
  codec->height = animation.size.height();
  codec->pix_fmt = AV_PIX_FMT_PAL8;
  // Hundredths of a second, the unit of a GIF frame delay.
  codec->time_base = {1, 100};
  // Whole frames: each one is drawn on a cleared background, so nothing may lean on the last.
  av_opt_set_int(codec->priv_data, "gifflags", 0, 0);
  // Bit-exact flags on codec and muxer keep encoder-specific metadata out of the file, supporting
  // identical bytes from run to run.
  codec->flags |= AV_CODEC_FLAG_BITEXACT;
  output->flags |= AVFMT_FLAG_BITEXACT;
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return false;
  AVStream *stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return false;
  // The stream uses the codec's time base too.
  stream->time_base = codec->time_base;
  // The file has to be open before the header is written into it.
  if (avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(output.get(), nullptr) < 0) return false;

  for (int f = 0; f < animation.frames; ++f) {
    const QImage image = Render(
        animation.size, [&](QPainter &p, QSizeF s) { animation.draw(p, s, f, animation.frames); });
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_PAL8;
    frame->width = codec->width;
    frame->height = codec->height;
    // Allocates the pixel rows and, for PAL8, a palette plane of 256 32-bit entries in data[1].
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    // Every frame carries the same palette.
    FillPalette(reinterpret_cast<uint32_t *>(frame->data[1]));
    for (int y = 0; y < codec->height; ++y) {
      // Format_ARGB32 stores one QRgb per pixel, so a scan line is read as an array of them; the
      // output row uses linesize, which may be wider than the width.
      const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
      uint8_t *out = frame->data[0] + y * frame->linesize[0];
      for (int x = 0; x < codec->width; ++x) out[x] = PaletteIndex(row[x]);
    }
    // pts counts hundredths: frame 3 of an animation with a delay of 6 is at 18.
    frame->pts = int64_t(f) * animation.delayHundredths;
    if (avcodec_send_frame(codec.get(), frame.get()) < 0) return false;
    if (!Drain(codec.get(), output.get(), stream, animation.delayHundredths)) return false;
  }
  // A null frame starts the flush; the last Drain collects whatever the encoder still holds.
  if (avcodec_send_frame(codec.get(), nullptr) < 0) return false;
  if (!Drain(codec.get(), output.get(), stream, animation.delayHundredths)) return false;
  return av_write_trailer(output.get()) >= 0;
}

// Empties a category folder of what an earlier run wrote, so renamed pictures leave nothing.
bool Prepare(const QString &folder) {
  // Only files are removed; subfolders stay.
  QDir dir(folder);
  // A missing folder is created with its parents; failing to create it is the only false result.
  if (!dir.exists() && !QDir().mkpath(folder)) return false;
  for (const QString &name : dir.entryList(QDir::Files)) dir.remove(name);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // The offscreen platform is used unless the caller chose one, so the tool runs without a
  // display; a QGuiApplication is still needed for fonts and text outlines.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Checked after the application has removed the Qt options it recognises from argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s EXAMPLE_FOLDER\n", argv[0]);
    // Exit code 2 means wrong usage; 1 means a folder or file could not be made.
    return 2;
  }
  // The example folder is made absolute and given a trailing slash so names can be appended.
  const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + '/';

  const std::vector<Still> stills = Stills();
  QStringList prepared;
  for (const Still &still : stills) {
    const QString folder = root + still.category + '/';
    // Each category folder is emptied once, at its first picture, so later pictures of the same
    // category do not wipe the ones already written.
    if (!prepared.contains(folder)) {
      if (!Prepare(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
      }
      prepared << folder;
    }
    const QString path = folder + still.name + ".png";
    if (!Render(still.size, still.draw).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }

  // The animated pictures all go into one folder of their own.
  const QString animated = root + "Animated/";
  if (!Prepare(animated)) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(animated));
    return 1;
  }
  for (const Animation &animation : Animations()) {
    const QString path = animated + animation.name + ".gif";
    if (!WriteGif(path, animation)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
