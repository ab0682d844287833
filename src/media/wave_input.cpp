#include "media/wave_input.h"

namespace orv {

int TWaveInputAdapter::Read(uint8_t *buffer, int channels) {
  if (!OnReadWaveData || channels <= 0) return -1;
  const int frameBytes = channels * 2;
  const int size = kFramesPerBuffer * frameBytes;
  const int got = OnReadWaveData(buffer, size, count_, channels);
  if (got < 0) return -1;
  ++count_;
  // A callback that claims more than the buffer holds must not make the encoder read past it.
  return (got > size ? size : got) / frameBytes * frameBytes;
}

} // namespace orv
