#pragma once

#include <cstdint>
#include <limits>

namespace orv {

// The random source of noise and of the old-film look: xoshiro256**, seeded through
// splitmix64 so that any 64-bit seed gives a good state. Tests pin a seed to get the same
// picture twice. Not thread-safe: one per effect context.
class EffectRandom {
public:
  using result_type = uint64_t;

  explicit EffectRandom(uint64_t seed = 0x5EED0F0E11u) { Seed(seed); }

  void Seed(uint64_t seed) {
    for (uint64_t &word : state_) {
      seed += 0x9E3779B97F4A7C15u;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      word = z ^ (z >> 31);
    }
  }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  result_type operator()() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // A random integer 0 .. n - 1 (0 when n is 0). The bias of the multiply-shift is below
  // 2^-32 for the small ranges used here.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((*this)() >> 32) * n >> 32); }

private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

} // namespace orv
