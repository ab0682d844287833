#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

namespace orv {

struct AppState;
struct EffectContext;

// Who hands the frame over: the two differ only in what happens while another run of the
// effects holds EffectBusy.
enum class FrameHook {
  Encoder, // a converted frame always gets its effects: waits for the other run to end
  Player,  // a preview frame is shown without effects rather than late
};

// The body of the frame hooks: draws every visible layer of LayerList, from the last index
// to 0 (so index 0 lies on top), at timeUs in final mode, then applies the effects, all in
// place on frame. Allocates nothing itself. Runs on the calling (worker) thread; the windows
// keep layers and settings from changing while hooks run. Returns the part of the frame that
// may have changed: the whole of it when a layer cannot say or effects ran.
QRect ComposeFrame(AppState &state, EffectContext &effects, QImage &frame, int64_t timeUs,
                   FrameHook hook);

} // namespace orv
