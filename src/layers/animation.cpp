#include "layers/animation.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Interpolation works in x87 extended precision: both 64-bit times convert exactly.
using Ext = long double;

inline int64_t RoundExt(Ext v) {
  return static_cast<int64_t>(std::nearbyint(v));
}

enum class Where { NoKeys, Before, AtOrAfterLast, Inside };

// Where t falls among the keys; for Inside, `i` is the last key with KeyTime <= t, so
// t_i <= t < t_i+1 and the segment has a positive length even with equal key times.
template <typename Record> Where Locate(const KeyList<Record> &keys, int64_t t, size_t &i) {
  if (keys.empty()) return Where::NoKeys;
  if (t >= keys.back()->KeyTime) return Where::AtOrAfterLast;
  if (t < keys.front()->KeyTime) return Where::Before;
  i = keys.size() - 1;
  while (keys[i]->KeyTime > t) --i; // stops at 0 at the latest: t >= t_0
  return Where::Inside;
}

// One segment's weights: delta(v_i, v_i+1) = (v_i - v_i+1) / span * elapsed.
struct Segment {
  Ext span, elapsed;
  Ext Delta(Ext from, Ext to) const { return (from - to) / span * elapsed; }
  // v_i - delta, not rounded.
  double Exact(double from, double to) const { return double(Ext(from) - Delta(from, to)); }
  // round(v_i - delta)
  int64_t RoundedValue(Ext from, Ext to) const { return RoundExt(from - Delta(from, to)); }
  // v_i - round(delta)
  int64_t RoundedChange(int64_t from, int64_t to) const {
    return from - RoundExt(Delta(Ext(from), Ext(to)));
  }
};

template <typename Record> Segment SegmentAt(const KeyList<Record> &keys, size_t i, int64_t t) {
  return Segment{Ext(keys[i + 1]->KeyTime - keys[i]->KeyTime), Ext(t - keys[i]->KeyTime)};
}

} // namespace

bool EvaluateKeys(const KeyList<TMyTEXT_LAYER> &keys, int64_t t, TMyTEXT_LAYER &settings) {
  size_t i = 0;
  switch (Locate(keys, t, i)) {
  case Where::NoKeys:
    return true;
  case Where::Before:
    return false;
  case Where::AtOrAfterLast: {
    const TMyTEXT_LAYER &last = *keys.back();
    settings.PosX = last.PosX;
    settings.PosY = last.PosY;
    settings.Opacity = last.Opacity;
    settings.Rotation = last.Rotation;
    settings.RotationDial = last.RotationDial;
    return true;
  }
  case Where::Inside:
    break;
  }
  const TMyTEXT_LAYER &a = *keys[i], &b = *keys[i + 1];
  const Segment s = SegmentAt(keys, i, t);
  settings.PosX = s.Exact(a.PosX, b.PosX);
  settings.PosY = s.Exact(a.PosY, b.PosY);
  settings.Opacity = static_cast<uint8_t>(s.RoundedChange(a.Opacity, b.Opacity));
  settings.Rotation = s.RoundedValue(Ext(a.Rotation), Ext(b.Rotation));
  return true;
}

bool EvaluateKeys(const KeyList<TMyIMAGE_LAYER> &keys, int64_t t, TMyIMAGE_LAYER &settings) {
  size_t i = 0;
  switch (Locate(keys, t, i)) {
  case Where::NoKeys:
    return true;
  case Where::Before:
    return false;
  case Where::AtOrAfterLast: {
    const TMyIMAGE_LAYER &last = *keys.back();
    settings.PosX = last.PosX;
    settings.PosY = last.PosY;
    settings.ScaleW = last.ScaleW;
    settings.ScaleH = last.ScaleH;
    settings.Opacity = last.Opacity;
    settings.Rotation = last.Rotation;
    settings.RotationDial = last.RotationDial;
    return true;
  }
  case Where::Inside:
    break;
  }
  const TMyIMAGE_LAYER &a = *keys[i], &b = *keys[i + 1];
  const Segment s = SegmentAt(keys, i, t);
  settings.PosX = s.Exact(a.PosX, b.PosX);
  settings.PosY = s.Exact(a.PosY, b.PosY);
  settings.ScaleW = int32_t(s.RoundedValue(a.ScaleW, b.ScaleW));
  settings.ScaleH = int32_t(s.RoundedValue(a.ScaleH, b.ScaleH));
  settings.Opacity = int32_t(s.RoundedChange(a.Opacity, b.Opacity));
  settings.Rotation = s.RoundedValue(Ext(a.Rotation), Ext(b.Rotation));
  return true;
}

bool EvaluateKeys(const KeyList<TMySign_LAYER> &keys, int64_t t, TMySign_LAYER &settings) {
  size_t i = 0;
  switch (Locate(keys, t, i)) {
  case Where::NoKeys:
    return true;
  case Where::Before:
    return false;
  case Where::AtOrAfterLast: {
    const TMySign_LAYER &last = *keys.back();
    settings.Points = last.Points;
    settings.Opacity = last.Opacity;
    settings.Rotation = last.Rotation;
    settings.RotationDial = last.RotationDial;
    settings.PosX = last.PosX;
    settings.PosY = last.PosY;
    return true;
  }
  case Where::Inside:
    break;
  }
  const TMySign_LAYER &a = *keys[i], &b = *keys[i + 1];
  const Segment s = SegmentAt(keys, i, t);
  settings.Points = a.Points;
  const size_t common = std::min(a.Points.size(), b.Points.size());
  constexpr Ext kOne = 65536;
  for (size_t p = 0; p < common; ++p) {
    settings.Points[p].X = int32_t(RoundExt(
        (a.Points[p].X / kOne - s.Delta(a.Points[p].X / kOne, b.Points[p].X / kOne)) * kOne));
    settings.Points[p].Y = int32_t(RoundExt(
        (a.Points[p].Y / kOne - s.Delta(a.Points[p].Y / kOne, b.Points[p].Y / kOne)) * kOne));
  }
  settings.Opacity = int32_t(s.RoundedChange(a.Opacity, b.Opacity));
  settings.Rotation = s.RoundedChange(a.Rotation, b.Rotation);
  return true;
}

double ScrollDisplacementPx(int64_t elapsedUs, double msPerPixel) {
  if (!(msPerPixel > 0)) return 0;
  return double(elapsedUs) / 100000.0 / (msPerPixel / 100.0);
}

std::optional<double> ScrollOffsetPx(const TTextLayer &layer) {
  const int64_t elapsed = layer.DrawTime - ClockOrigin(layer.Keys);
  if (elapsed < 0) return std::nullopt;
  return ScrollDisplacementPx(elapsed, layer.Settings.ScrollMsPerPixel);
}

std::optional<int32_t> AnimationFrame(int64_t elapsedUs, int32_t frameDelay, int32_t frameCount,
                                      bool loop) {
  if (elapsedUs < 0 || frameDelay <= 0 || frameCount <= 0) return std::nullopt;
  const int64_t frame = int64_t(std::nearbyint(double(elapsedUs) / 10000.0 / frameDelay));
  if (frame / frameCount != 0 && !loop) return std::nullopt;
  return int32_t(frame % frameCount);
}

bool AdvanceAnimation(TImageLayer &layer, int64_t t) {
  if (!layer.Animated) return false;
  const std::optional<int32_t> frame = AnimationFrame(t - ClockOrigin(layer.Keys), layer.FrameDelay,
                                                      layer.FrameCount, layer.LoopAnimation);
  if (!frame || *frame == layer.CurrentFrame) return false;
  if (!layer.LoadFrame(*frame)) return false;
  layer.CurrentFrame = *frame;
  return true;
}

} // namespace orv
