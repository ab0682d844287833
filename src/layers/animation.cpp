#include "layers/animation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "layers/settings_fields.h"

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

// How one field of the table follows the keys: from the last key passed, and between two.
template <typename F> struct Follower {
  static constexpr auto Member = F::member;
  static constexpr Follow R = F::follow;
  template <typename Record> static void FromLast(Record &settings, const Record &last) {
    if constexpr (R != Follow::Not) settings.*Member = last.*Member;
  }
  template <typename Record>
  static void Between(Record &settings, const Record &a, const Record &b, const Segment &s) {
    using T = std::remove_reference_t<decltype(settings.*Member)>;
    if constexpr (R == Follow::Exact) {
      settings.*Member = s.Exact(a.*Member, b.*Member);
    } else if constexpr (R == Follow::RoundedValue) {
      settings.*Member = static_cast<T>(s.RoundedValue(Ext(a.*Member), Ext(b.*Member)));
    } else if constexpr (R == Follow::RoundedChange) {
      settings.*Member = static_cast<T>(s.RoundedChange(a.*Member, b.*Member));
    } else if constexpr (R == Follow::Points) {
      // Points only the first key has are kept from it.
      const auto &pa = a.*Member, &pb = b.*Member;
      auto &out = settings.*Member;
      out = pa;
      constexpr Ext kOne = 65536;
      for (size_t p = 0; p < std::min(pa.size(), pb.size()); ++p) {
        out[p].X =
            int32_t(RoundExt((pa[p].X / kOne - s.Delta(pa[p].X / kOne, pb[p].X / kOne)) * kOne));
        out[p].Y =
            int32_t(RoundExt((pa[p].Y / kOne - s.Delta(pa[p].Y / kOne, pb[p].Y / kOne)) * kOne));
      }
    }
  }
};

template <typename Record> bool Evaluate(const KeyList<Record> &keys, int64_t t, Record &settings) {
  size_t i = 0;
  switch (Locate(keys, t, i)) {
  case Where::NoKeys:
    return true;
  case Where::Before:
    return false;
  case Where::AtOrAfterLast:
    ForEachField<Record>([&](const auto &f) {
      Follower<std::remove_cvref_t<decltype(f)>>::FromLast(settings, *keys.back());
    });
    return true;
  case Where::Inside:
    break;
  }
  const Segment s = SegmentAt(keys, i, t);
  ForEachField<Record>([&](const auto &f) {
    Follower<std::remove_cvref_t<decltype(f)>>::Between(settings, *keys[i], *keys[i + 1], s);
  });
  return true;
}

} // namespace

bool EvaluateKeys(const KeyList<TextLayerSettings> &keys, int64_t t, TextLayerSettings &settings) {
  return Evaluate(keys, t, settings);
}

bool EvaluateKeys(const KeyList<ImageLayerSettings> &keys, int64_t t,
                  ImageLayerSettings &settings) {
  return Evaluate(keys, t, settings);
}

bool EvaluateKeys(const KeyList<ShapeLayerSettings> &keys, int64_t t,
                  ShapeLayerSettings &settings) {
  return Evaluate(keys, t, settings);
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
  // Past the end without looping the last frame stays, whatever was drawn before.
  if (frame >= frameCount && !loop) return frameCount - 1;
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
