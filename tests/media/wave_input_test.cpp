/*
 * Drives TWaveInputAdapter through its callback. Each Read hands OnReadWaveData the caller's
 * buffer, a byte size, a running call count and the channel count. It returns what the callback
 * claims, trimmed to whole frames that fit the buffer, or -1 when the callback ends the data or
 * none is set; Rewind resets the count.
 */
#include <gtest/gtest.h>
#include <vector>

#include "media/wave_input.h"

namespace orv {
namespace {

TEST(WaveInputTest, AsksForWholeBuffersAndCountsThem) {
  TWaveInputAdapter adapter;
  std::vector<int> sizes;
  std::vector<int64_t> counts;
  adapter.OnReadWaveData = [&](uint8_t *buffer, int size, int64_t count, int channels) {
    sizes.push_back(size);
    counts.push_back(count);
    EXPECT_EQ(channels, 2);
    std::fill(buffer, buffer + size, uint8_t(1));
    // Calls numbered 0 and 1 fill the buffer; the third call, numbered 2, answers -1, which Read
    // passes straight on.
    return count < 2 ? size : -1;
  };
  std::vector<uint8_t> buffer(TWaveInputAdapter::kFramesPerBuffer * 4);
  EXPECT_EQ(adapter.Read(buffer.data(), 2), 4096);
  EXPECT_EQ(adapter.Read(buffer.data(), 2), 4096);
  EXPECT_EQ(adapter.Read(buffer.data(), 2), -1); // the callback ended the data
  EXPECT_EQ(sizes, (std::vector<int>{4096, 4096, 4096}));
  EXPECT_EQ(counts, (std::vector<int64_t>{0, 1, 2}));
  adapter.Rewind();
  EXPECT_EQ(adapter.Count(), 0);
}

TEST(WaveInputTest, ClaimsBeyondTheBufferOrPartFramesAreCutToWholeFrames) {
  TWaveInputAdapter adapter;
  int answer = 0;
  adapter.OnReadWaveData = [&](uint8_t *, int, int64_t, int) { return answer; };
  std::vector<uint8_t> buffer(TWaveInputAdapter::kFramesPerBuffer * 2);
  answer = 1 << 20;
  EXPECT_EQ(adapter.Read(buffer.data(), 1), 2048);
  answer = 7;
  // Seven bytes from one channel come back as 6, the largest even count, so a mono frame here is
  // two bytes.
  EXPECT_EQ(adapter.Read(buffer.data(), 1), 6);
  TWaveInputAdapter silent; // no callback: no data
  EXPECT_EQ(silent.Read(buffer.data(), 1), -1);
}

} // namespace
} // namespace orv
