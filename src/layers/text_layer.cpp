// Drawing of text layers: straight onto the frame (with shadow, outline, arcs and
// rotation), through a scrolling strip, or as a pattern tiled over the frame.

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/rounding.h"
#include "layers/animation.h"
#include "layers/compositing.h"
#include "layers/layer.h"
#include "layers/layer_renderer.h"
#include "layers/text_engine.h"
#include "layers/text_layer.h"
#include "layers/turn.h"

namespace orv {

namespace {

constexpr uint32_t kMaskText = 0xFFFFFFFF;   // full coverage
constexpr uint32_t kMaskShadow = 0x80FFFFFF; // about half coverage
constexpr uint32_t kNoFill = 0;

// Everything one draw of a text layer works with.
struct TextDraw {
  TTextLayer &layer;
  TextLayerSettings &s;
  QImage &frame;
  DrawMode mode;
  TextEngine &engine;
  int width, height;
  int gap = 0;
  int h0 = 0, d = 0; // first line's height, widest line's width
  int pitch = 0;
  int64_t angle; // Rotation as drawn: 0..359
  int fontPx;

  TextDraw(TTextLayer &l, QImage &f, DrawMode m, TextEngine &e, int gapPx, int fontPixels)
      : layer(l), s(l.Settings), frame(f), mode(m), engine(e), width(f.width()), height(f.height()),
        gap(gapPx), angle(DrawnAngle(l.Settings.Rotation)), fontPx(fontPixels) {
    engine.SetSpacing(s.CharSpacing);
    engine.SetScale(s.ScaleX / 100.0, s.ScaleY / 100.0);
  }

  int Lines() const { return static_cast<int>(layer.Lines.size()); }
  double OriginX() const { return s.PosX / 100.0 * width; }
  double OriginY() const { return s.PosY / 100.0 * height; }

  int Width(const QString &text) const { return RoundHalfEvenInt(engine.TextWidth(text)); }

  // Measured with the engine at angle 0, as the layout is unturned.
  void Measure(bool emptyFirstLineAsSpace) {
    const int32_t kept = engine.Angle();
    engine.SetAngle(0);
    const QString first = layer.Lines.front();
    h0 = RoundHalfEvenInt(
        engine.TextHeight(first.isEmpty() && emptyFirstLineAsSpace ? QStringLiteral(" ") : first));
    d = 0;
    for (const QString &line : layer.Lines) d = std::max(d, Width(line));
    pitch = h0 + gap;
    engine.SetAngle(kept);
  }

  // How far a line moves right inside the block.
  int AlignOffset(const QString &text) {
    if (s.AlignLeft) return 0;
    const int32_t kept = engine.Angle();
    engine.SetAngle(0);
    const int w = Width(text);
    engine.SetAngle(kept);
    if (w >= d) return 0;
    if (s.AlignRight) return d - w;
    if (s.AlignCenter) return (d - w) / 2;
    return 0;
  }

  uint32_t TextColour() const { return ColorToArgb(s.Color, s.Opacity); }
  uint32_t ShadowColour() const {
    return ColorToArgb(s.ShadowColor, RoundHalfEvenInt(s.Opacity * 0.5));
  }

  void DrawDirect();
  void DrawScrolling();
  void DrawTiled();
};

// ---- direct ----

void TextDraw::DrawDirect() {
  const bool scrolling = s.Scrolling;
  Measure(true);
  const int lines = Lines();
  const int blockH = lines * h0 + (lines - 1) * gap;
  s.BlockWidth = d;
  s.BlockHeight = blockH;
  s.LineHeight = h0;

  double o = OriginX(), p = OriginY();
  const double o0 = o, p0 = p;
  const QPointF corners[4] = {
      {o, p - h0}, {o + d, p - h0}, {o + d, p - h0 + blockH}, {o, p - h0 + blockH}};
  const double cx = o + d / 2.0, cy = p - h0 + blockH / 2.0;
  engine.SetAngle(static_cast<int32_t>(angle));

  if (scrolling) {
    DrawScrolling();
    return;
  }

  // Frames of the hooks are 32-bit: draw on them in place, touching only the text's
  // pixels. Any other format goes through a 32-bit copy.
  const bool inPlace =
      frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32;
  QImage work;
  if (inPlace)
    work = QImage(frame.bits(), width, height, frame.bytesPerLine(), QImage::Format_RGB32);
  else
    work = frame.convertToFormat(QImage::Format_RGB32);

  const uint32_t textColour = TextColour(), shadowColour = ShadowColour();
  const uint32_t fillColour = s.StrokeFill ? ColorToArgb(s.StrokeFillColor, s.Opacity) : kNoFill;
  const uint32_t shadowFill = s.StrokeFill ? shadowColour : kNoFill;
  const int off = s.ShadowOffset;
  bool onArc = false;
  double arcShrink = 0;

  for (int j = 0; j < lines; ++j) {
    const QString &text = layer.Lines[j];
    o += AlignOffset(text);
    if (angle > 0 && !s.ArcText) {
      const QPointF turned = TurnAboutCentre(o, p, cx, cy, angle);
      o = turned.x();
      p = turned.y();
    }
    if (s.Stroke) {
      if (s.Shadow)
        engine.DrawAndOutline(work, o + off, p + off, text, s.StrokeWidth, shadowColour,
                              shadowFill);
      engine.DrawAndOutline(work, o, p, text, s.StrokeWidth, textColour, fillColour);
    } else if (s.ArcText) {
      onArc = true;
      engine.SetAngle(0);
      QPolygonF path = EllipticalArcPath(
          QRectF(QPointF(o - s.ArcRadiusX + arcShrink, p - s.ArcRadiusY + arcShrink),
                 QPointF(o + s.ArcRadiusX - arcShrink, p + s.ArcRadiusY - arcShrink)),
          s.ArcStartAngle, s.ArcEndAngle);
      if (angle > 0) {
        const double a = static_cast<double>(angle) * M_PI / 180.0;
        const double c = std::cos(a), sn = std::sin(a);
        for (QPointF &pt : path) {
          const double dx = pt.x() - o, dy = pt.y() - p;
          pt = QPointF(std::nearbyint((o + dx * c + dy * sn) * 65536.0) / 65536.0,
                       std::nearbyint((p - dx * sn + dy * c) * 65536.0) / 65536.0);
        }
      }
      if (s.Shadow) engine.DrawAlongPath(work, path.translated(off, off), text, shadowColour);
      engine.DrawAlongPath(work, path, text, textColour);
      const int ro = RoundHalfEvenInt(o), rp = RoundHalfEvenInt(p);
      const auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      };
      s.Bounds = {clamp32(int64_t{ro} - s.ArcRadiusX), clamp32(int64_t{rp} - s.ArcRadiusY),
                  clamp32(int64_t{ro} + s.ArcRadiusX), clamp32(int64_t{rp} + s.ArcRadiusY)};
      arcShrink += pitch;
      continue; // an arc keeps its centre for the next line
    } else {
      if (s.Shadow) engine.Draw(work, o + off, p + off, text, shadowColour);
      engine.Draw(work, o, p, text, textColour);
    }
    o = o0;
    p = p0 + (j + 1) * pitch;
  }

  if (!onArc) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
      QPointF c = corners[i];
      if (angle > 0) {
        const double dist = static_cast<double>(RoundHalfEven(std::hypot(c.x() - cx, c.y() - cy)));
        double phi = std::atan2(c.x() - cx, c.y() - cy) * 180.0 / M_PI;
        if (phi < 0) phi += 360;
        const double a = (engine.Angle() + static_cast<double>(RoundHalfEven(phi))) * M_PI / 180.0;
        c = QPointF(cx + static_cast<double>(RoundHalfEven(dist * std::sin(a))),
                    cy + static_cast<double>(RoundHalfEven(dist * std::cos(a))));
      }
      minX = i == 0 ? c.x() : std::min(minX, c.x());
      minY = i == 0 ? c.y() : std::min(minY, c.y());
      maxX = i == 0 ? c.x() : std::max(maxX, c.x());
      maxY = i == 0 ? c.y() : std::max(maxY, c.y());
    }
    s.Bounds = {RoundHalfEvenInt(minX), RoundHalfEvenInt(minY), RoundHalfEvenInt(maxX),
                RoundHalfEvenInt(maxY)};
  }

  if (!inPlace) CopyBack(work.convertToFormat(QImage::Format_BGR888), frame);
  layer.ChangedArea = inPlace ? engine.TakeTouched() : frame.rect();
}

// ---- scrolling ----

// Subtracts round(v) from every byte of one mask row, not going below 0.
void FadeRow(uint8_t *row, int bytes, double v) {
  const int sub = RoundHalfEvenInt(v);
  if (sub <= 0) return;
  for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(std::max(0, row[i] - sub));
}

void FadeColumn(QImage &mask, int column, double v) {
  const int sub = RoundHalfEvenInt(v);
  if (sub <= 0) return;
  for (int y = 0; y < mask.height(); ++y) {
    uint8_t *px = mask.scanLine(y) + 3 * column;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::max(0, px[c] - sub));
  }
}

// The fades eat into the mask from the strip's ends; positions count from 1 along it.
} // namespace

void ApplyStripFades(QImage &mask, bool vertical, bool fadeIn, bool fadeOut) {
  ApplyStripFades(mask, vertical, fadeIn, fadeOut, vertical ? mask.height() : mask.width(), 0);
}

void ApplyStripFades(QImage &mask, bool vertical, bool fadeIn, bool fadeOut, int length,
                     int first) {
  const int y = RoundHalfEvenInt(0.25 * length);
  if (y <= 0) return;
  const double k = 255.0 / y;
  const int held = vertical ? mask.height() : mask.width();
  // Position n of the strip, where the mask holds it.
  const auto subtract = [&](int n, double v) {
    const int i = n - 1 - first;
    if (i < 0 || i >= held) return;
    if (vertical)
      FadeRow(mask.scanLine(i), 3 * mask.width(), v);
    else
      FadeColumn(mask, i, v);
  };
  const int from = first + 1, to = first + held; // the positions the mask holds
  if (fadeIn)
    for (int n = std::max({1, length - y, from}); n <= std::min(length, to); ++n)
      subtract(n, k * (n - (length - y) + 1));
  if (fadeOut)
    for (int n = std::max(1, from); n < y && n <= std::min(length, to); ++n)
      subtract(n, std::max(0.0, 255.0 - k * (n - 1)));
}

namespace {

void TextDraw::DrawScrolling() {
  const bool vertical = s.ScrollDirection == 1;
  const int lines = Lines();
  const int rs = s.Shadow ? std::abs(s.ShadowOffset) : 0;
  const int off = s.ShadowOffset;
  constexpr int kMargin = 5;
  int sw, sh, x0;
  double y0;
  if (vertical) {
    sw = RoundHalfEvenInt(h0 * 0.1) + d + rs + 10;
    sh = RoundHalfEvenInt(s.ScrollBoxSize) + rs + RoundHalfEvenInt(h0 * 0.38) + 10;
    x0 = s.ShadowOffset < 1 ? rs + 5 : 5;
    y0 = sh + h0;
  } else {
    sw = RoundHalfEvenInt(s.ScrollBoxSize) + 2 * kMargin + rs;
    sh = lines * h0 + (lines - 1) * gap + 2 * kMargin + rs + RoundHalfEvenInt(h0 * 0.38);
    x0 = sw;
    y0 = h0 + kMargin + (s.ShadowOffset < 1 ? rs : 0);
  }
  const int bx = RoundHalfEvenInt(OriginX()), by = RoundHalfEvenInt(OriginY() - h0);
  s.Bounds = {bx, by, bx + sw, by + sh};
  if (sw <= 0 || sh <= 0) return;

  // Only the part of the strip that lands on the frame is built: a strip may be far longer
  // than the frame is.
  const QRect strip(RoundHalfEvenInt(OriginX()), RoundHalfEvenInt(OriginY() - h0 - 5), sw, sh);
  const QRect area = strip.intersected(frame.rect());
  if (area.isEmpty()) return;
  const QRect built = area.translated(-strip.topLeft()); // in the strip's own coordinates
  const double bx0 = built.x(), by0 = built.y();

  QImage colour(built.size(), QImage::Format_ARGB32_Premultiplied);
  QImage mask(built.size(), QImage::Format_ARGB32_Premultiplied);
  if (colour.isNull() || mask.isNull()) return; // a strip too large to hold draws nothing
  colour.fill(QColor::fromRgba(ColorToArgb(s.Color, 255)));
  mask.fill(Qt::black);

  if (mode == DrawMode::Editor) {
    // A one-pixel dashed frame round the strip, for the editors.
    const QPolygonF box({QPointF(0.5, 0.5), QPointF(sw - 0.5, 0.5), QPointF(sw - 0.5, sh - 0.5),
                         QPointF(0.5, sh - 0.5)});
    QPainter pc(&colour);
    pc.translate(-bx0, -by0);
    pc.setRenderHint(QPainter::Antialiasing);
    pc.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    pc.drawPolygon(box);
    QPen dashes(Qt::white, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({5.0 / 3, 5.0 / 3});
    pc.setPen(dashes);
    pc.drawPolygon(box);
    QPainter pm(&mask);
    pm.translate(-bx0, -by0);
    pm.setRenderHint(QPainter::Antialiasing);
    pm.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    pm.drawPolygon(box);
  }

  const std::optional<double> scrolled = ScrollOffsetPx(layer);
  const uint32_t textColour = TextColour();
  const uint32_t fill = s.StrokeFill ? ColorToArgb(s.StrokeFillColor, 255) : kNoFill;
  const uint32_t maskFill = s.StrokeFill ? kMaskText : kNoFill;
  const int shadowAlpha = s.Stroke && !vertical ? 128 : 255;
  const uint32_t shadowColour = ColorToArgb(s.ShadowColor, shadowAlpha);
  const uint32_t shadowFill = s.StrokeFill ? ColorToArgb(s.ShadowColor, 128) : kNoFill;
  const uint32_t maskShadowFill = s.StrokeFill ? kMaskShadow : kNoFill;

  // One copy of a line (its shadow or its text) into both pictures, at strip coordinates.
  const auto drawShadow = [&](double x, double y, const QString &text) {
    x -= bx0, y -= by0;
    if (s.Stroke) {
      engine.DrawAndOutline(colour, x + off, y + off, text, s.StrokeWidth, shadowColour,
                            shadowFill);
      engine.DrawAndOutline(mask, x + off, y + off, text, s.StrokeWidth, kMaskShadow,
                            maskShadowFill);
    } else {
      engine.Draw(colour, x + off, y + off, text, shadowColour);
      engine.Draw(mask, x + off, y + off, text, kMaskShadow);
    }
  };
  const auto drawText = [&](double x, double y, const QString &text) {
    x -= bx0, y -= by0;
    if (s.Stroke) {
      engine.DrawAndOutline(colour, x, y, text, s.StrokeWidth, textColour, fill);
      engine.DrawAndOutline(mask, x, y, text, s.StrokeWidth, kMaskText, maskFill);
    } else {
      engine.Draw(colour, x, y, text, textColour);
      engine.Draw(mask, x, y, text, kMaskText);
    }
  };

  // How far the ink of a line drawn at (x, y) can reach from it, beyond its block width
  // sideways: the glyphs, their outline and their shadow.
  const double reachY = 2.0 * fontPx * std::max(s.ScaleY, 100) / 100 + s.StrokeWidth + rs + 2;
  const double reachX = 1.0 * fontPx * std::max(s.ScaleX, 100) / 100 + s.StrokeWidth + rs + 2;
  // Further copies: copy k (from 1) lies k steps past `at` and is made while the copy before
  // it starts inside the strip (room > that copy's place). Only the copies that can reach the
  // part built are visited, however long the strip and however far the text has scrolled; a
  // step of no length makes none.
  const auto repeat = [](double at, double step, double room, double lo, double hi, auto draw) {
    if (!(step > 0)) return;
    double k = std::max(1.0, std::floor((lo - at) / step));
    for (double place = at + k * step; place <= hi && room > at + (k - 1) * step;
         ++k, place = at + k * step)
      draw(place);
  };

  for (int j = 0; j < lines && scrolled; ++j, y0 += pitch) {
    const QString &text = layer.Lines[j];
    if (s.ArcText && !s.Stroke) continue; // arcs are drawn on the frame copy, never shown here
    const int start = s.AlignLeft ? x0 : RoundHalfEvenInt((vertical ? 5 : sw) + AlignOffset(text));
    const double x = vertical ? start : start - *scrolled;
    const double y = vertical ? y0 - *scrolled : y0;

    bool shadowShown, textShown;
    if (vertical) {
      shadowShown = y > 0;
      textShown = s.Stroke ? y > 0 : y > RoundHalfEvenInt(-0.38 * pitch);
    } else {
      shadowShown = d + x + off > 0;
      textShown = d + x > 0;
    }
    if (s.Shadow && shadowShown) drawShadow(x, y, text);
    if (textShown) drawText(x, y, text);
    if (!s.ScrollRepeat) continue;

    if (vertical) {
      const double block = static_cast<double>(lines) * pitch, before = (lines - 1.0) * pitch;
      const double lo = by0 - reachY, hi = by0 + built.height() + reachY;
      if (s.Shadow)
        repeat(y, block, sh - before - gap - off, lo, hi, [&](double ys) {
          if (before + ys + pitch + off > 0) drawShadow(x, ys, text);
        });
      repeat(y, block, sh - before - gap, lo, hi, [&](double yt) {
        if (before + yt + pitch > 0) drawText(x, yt, text);
      });
    } else {
      const double lo = bx0 - d - reachX, hi = bx0 + built.width() + reachX;
      if (s.Shadow)
        repeat(x, d, sw - d - off, lo, hi, [&](double xs) {
          if (d + xs + off > 0) drawShadow(xs, y, text);
        });
      repeat(x, d, sw - d, lo, hi, [&](double xt) {
        if (d + xt > 0) drawText(xt, y, text);
      });
    }
  }

  const QImage colour24 = colour.convertToFormat(QImage::Format_BGR888);
  QImage mask24 = mask.convertToFormat(QImage::Format_BGR888);
  ApplyStripFades(mask24, vertical, s.FadeIn, s.FadeOut, vertical ? sh : sw,
                  vertical ? built.y() : built.x());

  QImage work = ToWorkPicture(frame, area);
  MaskedBlend(colour24, mask24, work, s.Opacity, 0, 0);
  CopyBack(work, frame, area.topLeft());
  layer.ChangedArea = area;
}

} // namespace

// ---- tiled ----

// target(x, y) = the cell at ((x + phaseX) mod periodX, (y + phaseY) mod periodY) of a
// tiling with copies of picture every (width + gap, height + gap), zero between copies:
// the window of an endless tiling that starts at (phaseX, phaseY).
void TileWindow(const QImage &picture, QImage &target, int gapPx, int phaseX, int phaseY) {
  const int pw = picture.width(), ph = picture.height();
  const int periodX = pw + gapPx, periodY = ph + gapPx;
  const int tw = target.width(), th = target.height();
  for (int y = 0; y < th; ++y) {
    uint8_t *dst = target.scanLine(y);
    if (y >= periodY) {
      std::memcpy(dst, target.constScanLine(y - periodY), 3 * static_cast<size_t>(tw));
      continue;
    }
    const int sy = (y + phaseY) % periodY;
    if (sy >= ph) {
      std::memset(dst, 0, 3 * static_cast<size_t>(tw));
      continue;
    }
    const uint8_t *src = picture.constScanLine(sy);
    int x = 0, sx = phaseX % periodX;
    while (x < tw) {
      const int cellEnd = std::min(pw, periodX);
      int run;
      if (sx < cellEnd) {
        run = std::min(cellEnd - sx, tw - x);
        std::memcpy(dst + 3 * x, src + 3 * sx, 3 * static_cast<size_t>(run));
      } else {
        run = std::min(periodX - sx, tw - x);
        std::memset(dst + 3 * x, 0, 3 * static_cast<size_t>(run));
      }
      x += run;
      sx += run;
      if (sx >= periodX) sx = 0;
    }
  }
}

namespace {

void TextDraw::DrawTiled() {
  engine.SetAngle(0);
  Measure(false);
  const int lines = Lines();
  // Sizes from absurd settings are worked out wide and refused rather than overflowing.
  const int64_t pw64 = s.ArcText ? 2 * int64_t{s.ArcRadiusX} + 6 : int64_t{d} + 6;
  const int64_t ph64 = s.ArcText ? 2 * int64_t{s.ArcRadiusY} + 6 : int64_t{lines} * pitch + 6;
  constexpr int64_t kMaxSide = 1 << 15;
  if (pw64 <= 0 || ph64 <= 0 || pw64 > kMaxSide || ph64 > kMaxSide || width > kMaxSide) return;
  const int pw = static_cast<int>(pw64), ph = static_cast<int>(ph64);
  const int side = 2 * width;
  if (pw + s.TileGap <= 0 || ph + s.TileGap <= 0 || s.TileGap > kMaxSide) return;

  QImage colour(pw, ph, QImage::Format_ARGB32_Premultiplied);
  QImage mask(pw, ph, QImage::Format_ARGB32_Premultiplied);
  if (colour.isNull() || mask.isNull()) return; // a pattern too large to hold draws nothing
  colour.fill(QColor::fromRgba(ColorToArgb(s.Color, 255)));
  mask.fill(Qt::black);
  const int off = s.ShadowOffset;

  // The colour pass and the mask pass lay the lines out alike.
  const auto pass = [&](QImage &picture, uint32_t text, uint32_t fill, uint32_t shadow,
                        uint32_t shadowFill) {
    double y = pitch, shrink = 0;
    for (const QString &line : layer.Lines) {
      const int q = AlignOffset(line);
      if (s.Stroke) {
        if (s.Shadow)
          engine.DrawAndOutline(picture, q + 3 + off, y + 3 + off, line, s.StrokeWidth, shadow,
                                shadowFill);
        engine.DrawAndOutline(picture, q + 3, y + 3, line, s.StrokeWidth, text, fill);
        y += pitch;
      } else if (s.ArcText) {
        const double cx = pw / 2, cy = ph / 2;
        const QPolygonF path = EllipticalArcPath(
            QRectF(QPointF(cx - s.ArcRadiusX + shrink, cy - s.ArcRadiusY + shrink),
                   QPointF(cx + s.ArcRadiusX - shrink, cy + s.ArcRadiusY - shrink)),
            s.ArcStartAngle, s.ArcEndAngle);
        if (s.Shadow) engine.DrawAlongPath(picture, path.translated(off, off), line, shadow);
        engine.DrawAlongPath(picture, path, line, text);
        shrink += pitch;
      } else {
        if (s.Shadow) engine.Draw(picture, q + 3 + off, y + 3 + off, line, shadow);
        engine.Draw(picture, q + 3, y + 3, line, text);
        y += pitch;
      }
    }
  };
  const uint32_t shadow = ColorToArgb(s.ShadowColor, 255);
  pass(colour, ColorToArgb(s.Color, 255),
       s.StrokeFill ? ColorToArgb(s.StrokeFillColor, s.Opacity) : kNoFill, shadow,
       s.StrokeFill ? shadow : kNoFill);
  pass(mask, kMaskText, s.StrokeFill ? kMaskText : kNoFill, kMaskShadow,
       s.StrokeFill ? kMaskShadow : kNoFill);
  const QImage colour24 = colour.convertToFormat(QImage::Format_BGR888);
  const QImage mask24 = mask.convertToFormat(QImage::Format_BGR888);

  // The pattern fills a square of side 2 x width centred on the frame. Only the part of
  // that square that can reach the frame is built, in the same phase.
  if (angle > 0) {
    const int cx = width / 2, cy = height / 2;
    const double ux = std::max(std::abs(0.5 - cx), std::abs(width - 0.5 - cx));
    const double uy = std::max(std::abs(0.5 - cy), std::abs(height - 0.5 - cy));
    const double reach = std::hypot(ux, uy) + 1;
    // Where the frame centre samples the square, as the centred rotation places it.
    const int offX = cx - (width - side) / 2, offY = cy - (height - side) / 2;
    const auto crop = [&](int centre, int frameSize, int &start, int &size) {
      start = std::max(0, static_cast<int>(std::floor(centre - reach)) - 4);
      // The crop must keep (frameSize - size) div 2 in step with the full square.
      const int k = (frameSize - side) / 2 + start;
      size = frameSize - 2 * k;
      if (size <= 0 || start + size > side) start = 0, size = side;
    };
    int x0, w, y0, h;
    crop(offX, width, x0, w);
    crop(offY, height, y0, h);
    // TileWindow writes every pixel: no need to clear.
    QImage tileColour(w, h, QImage::Format_BGR888), tileMask(w, h, QImage::Format_BGR888);
    TileWindow(colour24, tileColour, s.TileGap, x0, y0);
    TileWindow(mask24, tileMask, s.TileGap, x0, y0);
    QImage work = ToWorkPicture(frame);
    RotatedBlend(tileColour, tileMask, work, BlendNormal, RotationPivot::Centred,
                 static_cast<double>(angle), s.Opacity, cx, cy);
    CopyBack(work, frame);
    layer.ChangedArea = frame.rect();
  } else {
    const QRect square(width / 2 - side / 2, height / 2 - side / 2, side, side);
    const QRect area = square.intersected(QRect(0, 0, width, height));
    if (area.isEmpty()) return;
    layer.ChangedArea = area;
    // Down the frame the tiling repeats every period: one band of a period's rows serves
    // every row, and rows without coverage are not touched at all.
    const int periodY = ph + s.TileGap;
    const int bandRows = std::min(area.height(), periodY);
    QImage bandColour(area.width(), bandRows, QImage::Format_BGR888);
    QImage bandMask(area.width(), bandRows, QImage::Format_BGR888);
    const int phaseX = area.x() - square.x(), phaseY = area.y() - square.y();
    TileWindow(colour24, bandColour, s.TileGap, phaseX, phaseY);
    TileWindow(mask24, bandMask, s.TileGap, phaseX, phaseY);
    std::vector<bool> shows(static_cast<size_t>(bandRows), false);
    const int invisibleBelow = 255 - s.Opacity; // a mask byte must pass this to weigh
    for (int r = 0; r < bandRows; ++r) {
      const uint8_t *row = bandMask.constScanLine(r);
      shows[r] = std::any_of(row, row + 3 * area.width(),
                             [invisibleBelow](uint8_t m) { return m > invisibleBelow; });
    }
    for (int y = 0; y < area.height();) {
      const int r = y % periodY;
      if (!shows[r]) {
        ++y;
        continue;
      }
      int rows = 1;
      while (y + rows < area.height() && r + rows < bandRows && shows[r + rows]) ++rows;
      const QImage colourRows(bandColour.constScanLine(r), area.width(), rows,
                              bandColour.bytesPerLine(), QImage::Format_BGR888);
      const QImage maskRows(bandMask.constScanLine(r), area.width(), rows, bandMask.bytesPerLine(),
                            QImage::Format_BGR888);
      const QRect part(area.x(), area.y() + y, area.width(), rows);
      QImage work = ToWorkPicture(frame, part);
      MaskedBlend(colourRows, maskRows, work, s.Opacity, 0, 0);
      CopyBack(work, frame, part.topLeft());
      y += rows;
    }
  }
}

} // namespace

void TTextLayer::Draw(QImage &frame, DrawMode mode, int64_t timeUs, LayerRenderer &renderer) {
  ChangedArea = QRect(); // nothing yet
  if (Lines.isEmpty() || frame.isNull()) return;
  if (!EvaluateKeys(timeUs)) return;
  if (Settings.Opacity == 0) return;
  const int fontPx = Settings.AutoSize ? RoundHalfEvenInt(frame.width() * Settings.RelFontSize)
                                       : Settings.FontSize;
  const int gapPx =
      Settings.AutoSize ? RoundHalfEvenInt(frame.height() * Settings.RelLineGap) : Settings.LineGap;
  DrawTime = timeUs;
  const TextLayerSettings &s = Settings;
  TextEngine &engine = renderer.Text(*this, s.FontName, s.Bold, s.Italic, fontPx).engine;
  engine.TakeTouched(); // from earlier draws
  TextDraw draw(*this, frame, mode, engine, gapPx, fontPx);
  if (Settings.Tiled)
    draw.DrawTiled();
  else
    draw.DrawDirect();
}

} // namespace orv
