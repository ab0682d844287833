#pragma once

#include <climits>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

namespace orv {

// Tells which decoded pictures the output's constant-rate filter (fps, rounding to the nearest
// slot, no start time) will use at least once, so that pictures it drops need no drawing. It
// follows the filter's own rule: a picture is dropped when the one after it already fits the
// next output slot, so each answer comes one picture late. Where it cannot be sure (the last
// picture) it says the picture is used: a wasted drawing is harmless, a missed one is not.
class FrameRateGate {
public:
  // inTimeBase: the times the filter is given; outRate: the rate it is told, which it reads
  // as a number and turns back into a fraction.
  FrameRateGate(AVRational inTimeBase, AVRational outRate)
      : in_(inTimeBase), out_(av_inv_q(av_d2q(av_q2d(outRate), INT_MAX))) {}

  // Takes the next picture's time (AV_NOPTS_VALUE for none); returns whether the picture
  // offered before it is used, or nothing for the first one.
  std::optional<bool> Offer(int64_t pts) {
    const int64_t slot =
        av_rescale_q_rnd(pts, in_, out_, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    std::optional<bool> used;
    if (held_) used = Settle(slot);
    held_ = true;
    heldSlot_ = slot;
    heldUsed_ = false;
    return used;
  }
  // The last picture offered, once no more come: used, for all the gate can tell.
  bool End() const { return held_; }

private:
  // The held picture is output for every slot before the next picture's; it is used when
  // there was at least one.
  bool Settle(int64_t nextSlot) {
    if (next_ == AV_NOPTS_VALUE) {
      if (heldSlot_ == AV_NOPTS_VALUE) return false; // dropped until a time is known
      next_ = heldSlot_;
    }
    if (nextSlot > next_) {
      heldUsed_ = true;
      next_ = nextSlot;
    }
    return heldUsed_;
  }

  AVRational in_, out_;
  bool held_ = false, heldUsed_ = false;
  int64_t heldSlot_ = AV_NOPTS_VALUE;
  int64_t next_ = AV_NOPTS_VALUE; // the next output slot to fill
};

} // namespace orv
