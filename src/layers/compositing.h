#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>

// Pixel operations through which image layers and scrolling or tiled text reach a frame.
//
// Every picture, mask and target here is a working picture: QImage::Format_BGR888 (bytes
// blue, green, red; rows padded to 4 bytes by QImage). Calls with any other format, or
// with a mask smaller than its colour picture, do nothing to the pixels they cannot read.
// All operations are bit-exact: the same inputs give the same bytes on every machine.
// None of them allocates per pixel, and each touches only the pixels it can change.
// Reentrant: no shared mutable state (the blend table is built once, thread-safely).

namespace orv {

// ---- working pictures ----

// A new working picture of the given size, all zero (black).
QImage NewWorkPicture(int width, int height);
// The frame (any format) as a working picture. A BGR888 frame is copied, not shared.
QImage ToWorkPicture(const QImage &frame);
// The part `rect` of the frame as a working picture of rect's size; pixels of rect
// outside the frame are zero.
QImage ToWorkPicture(const QImage &frame, const QRect &rect);
// Writes the working picture over the frame's pixels in place, with its top-left pixel at
// `at` (clipped). The frame keeps its format and its buffer (it may wrap a decoder's
// memory); 32-bit frames get alpha 255. Formats other than BGR888, RGB32, ARGB32 and
// ARGB32_Premultiplied are left alone and false is returned.
bool CopyBack(const QImage &picture, QImage &frame, QPoint at = QPoint(0, 0));

// ---- blend step ----

// floor(e * k / 256) for e in 0..255 and k in -255..255. Row e, entry k + 255.
using BlendRow = int16_t[511];
const BlendRow *BlendTable();

// d + floor(e * (s - d) / 256): a dark destination stops one short of a light source
// (0 toward 255 at e 255 gives 254), a light one reaches a dark source.
inline uint8_t BlendStep(int d, int s, int e) {
  return static_cast<uint8_t>(d + BlendTable()[e][s - d + 255]);
}

// The weight of one channel: an opaque mask passes the opacity, a half mask nothing
// unless the opacity is above 127.
inline int EffectiveWeight(int mask, int alpha) {
  const int e = mask + alpha - 255;
  return e > 0 ? e : 0;
}

// How a source channel combines with the destination before the blend (BlendMode).
enum BlendModeValue : int32_t {
  BlendNormal = 0,
  BlendLinearDodge = 1,
  BlendLinearBurn = 2,
  BlendMultiply = 3,
  BlendScreen = 4,
  BlendLighten = 5,
  BlendDarken = 6,
  BlendExclusion = 7,
  BlendDifference = 8,
};
constexpr int kBlendModeCount = 9;

// The name shown to the user for a mode 0..8; empty for anything else.
const char *BlendModeName(int mode);

// s' for the mode; modes outside 0..8 act as Normal.
inline int CombineChannel(int mode, int s, int d) {
  switch (mode) {
  case BlendLinearDodge:
    return s + d < 255 ? s + d : 255;
  case BlendLinearBurn:
    return s + d >= 255 ? s + d - 255 : 0;
  case BlendMultiply:
    return s * d / 255;
  case BlendScreen:
    return s + d - s * d / 255;
  case BlendLighten:
    return s > d ? s : d;
  case BlendDarken:
    return s < d ? s : d;
  case BlendExclusion:
    return (s + d - s * d / 128) & 0xFF;
  case BlendDifference:
    return s > d ? s - d : d - s;
  default:
    return s;
  }
}

// ---- compositing ----

// Blends colour through mask onto target with the picture's top-left at (x, y), which may
// be negative or beyond the target; source pixels outside the target are skipped.
// Each channel: target = BlendStep(target, colour, EffectiveWeight(mask, alpha)).
void MaskedBlend(const QImage &colour, const QImage &mask, QImage &target, int alpha, int x, int y);

// As MaskedBlend, with each colour channel first combined with the target by `mode`.
void MaskedBlendMode(const QImage &colour, const QImage &mask, QImage &target, int mode, int alpha,
                     int x, int y);

// The same blend straight on a 32-bit frame (RGB32 or ARGB32, bytes blue, green, red, alpha),
// with the pair made 32-bit by To32BitPair: each colour channel ends exactly as
// MaskedBlendMode leaves it, and the frame's alpha byte is never changed. Saves reading the
// frame into a working picture and back.
void MaskedBlendMode32(const QImage &colour32, const QImage &mask32, QImage &frame, int mode,
                       int alpha, int x, int y);
// colour and mask (working pictures) as 32-bit pictures for MaskedBlendMode32: the mask's
// fourth byte is 0, so that the frame's alpha has no weight.
void To32BitPair(const QImage &colour, const QImage &mask, QImage &colour32, QImage &mask32);

enum class RotationPivot {
  TopLeft, // the picture's top-left corner sits at (cx, cy)
  Centred, // the picture's centre lands on (cx, cy) when that is the target's centre
};

// Blends colour and mask turned clockwise on screen by angleDeg about the pivot, sampling
// both bilinearly. Target pixels whose sample falls outside the picture are unchanged.
// At 0 degrees and Centred the picture sits at ((tw - w) div 2, (th - h) div 2).
void RotatedBlend(const QImage &colour, const QImage &mask, QImage &target, int mode,
                  RotationPivot pivot, double angleDeg, int alpha, int cx, int cy);

// What RotatedBlend would blend, sampled once: the turned colour and mask over the box of
// target pixels (within limits) that may sample the picture, with mask 0 where a pixel does
// not. MaskedBlendMode of the pair at At then gives the same bytes as RotatedBlend with any
// mode and opacity; with the top-left pivot the pair only moves with (cx, cy), so a turned
// picture that moves is sampled once. `target` is the size the centred pivot centres in.
struct TurnedPicture {
  QImage Colour, Mask;
  QPoint At; // the box's top-left in target coordinates
};
TurnedPicture RotatedSample(const QImage &colour, const QImage &mask, RotationPivot pivot,
                            double angleDeg, int cx, int cy, const QSize &target,
                            const QRect &limits);

// The target (keeping its size) becomes copies of picture repeated every
// (width + gapPx, height + gapPx) from (0, 0), zero between copies. A gap so negative that
// the period is not positive leaves the target zero.
void Tile(const QImage &picture, QImage &target, int gapPx);

// Resamples picture onto the whole target (keeping the target's size): a copy for equal
// sizes, nearest-neighbour replication for a one-pixel-wide picture, otherwise bilinear in
// 15-bit fixed point. An empty picture leaves the target alone.
void Resize(const QImage &picture, QImage &target);

// The same resampling to targetWidth x targetHeight without a target picture: row(k, data)
// receives each target row in order, 3 * targetWidth bytes valid until it returns.
void ResizeRows(const QImage &picture, int targetWidth, int targetHeight,
                const std::function<void(int, const uint8_t *)> &row);

} // namespace orv
