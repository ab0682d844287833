#pragma once

#include <cmath>
#include <cstdint>

namespace orv {

// "round" everywhere in Orvanel: nearest integer, halves to the even neighbour.
inline int64_t RoundHalfEven(double v) {
  return static_cast<int64_t>(std::nearbyint(v));
}

// Same, for results known to fit an int.
inline int RoundHalfEvenInt(double v) {
  return static_cast<int>(std::nearbyint(v));
}

} // namespace orv
