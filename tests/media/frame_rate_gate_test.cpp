#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "media/frame_rate_gate.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

namespace orv::test {
namespace {

// The pictures (by their place in times) that the library's own rate filter, set up as the
// output's chain sets it, puts out at least once.
std::set<int> UsedByTheFilter(const std::vector<int64_t> &times, AVRational timeBase,
                              AVRational rate) {
  std::set<int> used;
  AVFilterGraph *graph = avfilter_graph_alloc();
  AVFilterContext *source = nullptr, *sink = nullptr, *fps = nullptr;
  const std::string args = "video_size=4x4:pix_fmt=" + std::to_string(AV_PIX_FMT_GRAY8) +
                           ":time_base=" + std::to_string(timeBase.num) + "/" +
                           std::to_string(timeBase.den) + ":pixel_aspect=1/1";
  const std::string rateText = std::to_string(rate.num) + "/" + std::to_string(rate.den);
  EXPECT_GE(avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                         args.c_str(), nullptr, graph),
            0);
  EXPECT_GE(avfilter_graph_create_filter(&fps, avfilter_get_by_name("fps"), "fps", rateText.c_str(),
                                         nullptr, graph),
            0);
  EXPECT_GE(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph),
            0);
  EXPECT_GE(avfilter_link(source, 0, fps, 0), 0);
  EXPECT_GE(avfilter_link(fps, 0, sink, 0), 0);
  EXPECT_GE(avfilter_graph_config(graph, nullptr), 0);
  AVFrame *out = av_frame_alloc();
  const auto drain = [&] {
    while (av_buffersink_get_frame(sink, out) >= 0) {
      used.insert(out->data[0][0]); // each picture carries its place in its first pixel
      av_frame_unref(out);
    }
  };
  int64_t end = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = frame->height = 4;
    av_frame_get_buffer(frame, 0);
    frame->data[0][0] = static_cast<uint8_t>(i);
    frame->pts = times[i];
    if (times[i] != AV_NOPTS_VALUE) end = std::max(end, times[i] + 1);
    EXPECT_GE(av_buffersrc_add_frame_flags(source, frame, 0), 0);
    av_frame_free(&frame);
    drain();
  }
  av_buffersrc_close(source, end, 0);
  drain();
  av_frame_free(&out);
  avfilter_graph_free(&graph);
  return used;
}

std::set<int> UsedByTheGate(const std::vector<int64_t> &times, AVRational timeBase,
                            AVRational rate) {
  std::set<int> used;
  FrameRateGate gate(timeBase, rate);
  for (size_t i = 0; i < times.size(); ++i) {
    const std::optional<bool> previous = gate.Offer(times[i]);
    EXPECT_EQ(previous.has_value(), i > 0);
    if (previous.value_or(false)) used.insert(static_cast<int>(i) - 1);
  }
  if (gate.End()) used.insert(static_cast<int>(times.size()) - 1);
  return used;
}

struct Case {
  const char *name;
  AVRational timeBase, inRate, outRate;
  int jitter;   // random shift of each time, in time-base units
  int missing;  // one time in this many has none (0: none)
  bool shuffle; // times run back now and then
};

// Every picture the filter puts out is hooked; the gate drops only what the filter drops,
// except that it keeps the last picture, whose fate depends on the end time.
TEST(FrameRateGateTest, AgreesWithTheRateFilter) {
  const Case cases[] = {
      {"30 to 23.976", {1, 15360}, {30, 1}, {24000, 1001}, 0, 0, false},
      {"29.97 to 23.976", {1, 90000}, {30000, 1001}, {24000, 1001}, 0, 0, false},
      {"25 to 30: repeats", {1, 1000}, {25, 1}, {30, 1}, 0, 0, false},
      {"same rate", {1, 12800}, {25, 1}, {25, 1}, 0, 0, false},
      {"60 to 15", {1, 1000}, {60, 1}, {15, 1}, 0, 0, false},
      {"variable rate", {1, 1000}, {30, 1}, {24000, 1001}, 20, 0, false},
      {"times missing", {1, 15360}, {30, 1}, {24000, 1001}, 0, 7, false},
      {"times running back", {1, 1000}, {30, 1}, {25, 1}, 5, 0, true},
  };
  std::mt19937 random(7);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<int64_t> times;
      const int64_t start = trial * 3;
      for (int i = 0; i < 200; ++i) {
        int64_t t = start + av_rescale_q(i, av_inv_q(c.inRate), c.timeBase);
        if (c.jitter) t += std::uniform_int_distribution<int>(-c.jitter, c.jitter)(random);
        if (c.missing && std::uniform_int_distribution<int>(0, c.missing - 1)(random) == 0)
          t = AV_NOPTS_VALUE;
        times.push_back(t);
      }
      if (c.missing) times[0] = AV_NOPTS_VALUE; // dropped until a time is known
      if (c.shuffle)
        for (size_t i = 10; i + 1 < times.size(); i += 13) std::swap(times[i], times[i + 1]);
      const std::set<int> filter = UsedByTheFilter(times, c.timeBase, c.outRate);
      std::set<int> gate = UsedByTheGate(times, c.timeBase, c.outRate);
      ASSERT_FALSE(filter.empty());
      const int last = static_cast<int>(times.size()) - 1;
      EXPECT_TRUE(gate.count(last)); // kept whatever happens
      if (!filter.count(last)) gate.erase(last);
      EXPECT_EQ(gate, filter) << "trial " << trial;
      // The point of the gate: some pictures need no drawing when the rate goes down.
      if (av_cmp_q(c.outRate, c.inRate) < 0) EXPECT_LT(gate.size(), times.size() * 9 / 10);
    }
  }
}

} // namespace
} // namespace orv::test
