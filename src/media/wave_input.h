#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace orv {

// A PCM source for the encoder: a task whose input options say "-f waveinput" asks the
// adapter for its samples instead of reading a file. The callback runs on the task's worker
// thread; the adapter must outlive the tasks that use it.
class TWaveInputAdapter {
public:
  // buffer to fill, its size in bytes, buffers delivered so far, channel count. Answers the
  // number of bytes filled, or -1 (any negative value) to end the data.
  using ReadWaveData = std::function<int(uint8_t *buffer, int size, int64_t count, int channels)>;

  // Interleaved signed 16-bit sample frames asked for per call.
  static constexpr int kFramesPerBuffer = 1024;

  ReadWaveData OnReadWaveData;

  // Fills buffer (kFramesPerBuffer frames of channels samples); the bytes the callback gave,
  // rounded down to whole frames, or -1 at the end of the data.
  int Read(uint8_t *buffer, int channels);
  // Starts counting buffers from 0 again; the encoder does this when a task starts.
  void Rewind() { count_ = 0; }
  int64_t Count() const { return count_; }

private:
  int64_t count_ = 0;
};

} // namespace orv
