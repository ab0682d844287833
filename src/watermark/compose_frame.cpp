#include "watermark/compose_frame.h"

#include <thread>

#include "core/app_state.h"
#include "core/layer_base.h"
#include "effects/apply_effects.h"

namespace orv {

QRect ComposeFrame(AppState &state, EffectContext &effects, QImage &frame, int64_t timeUs,
                   FrameHook hook) {
  QRect changed;
  for (qsizetype i = state.LayerList.size() - 1; i >= 0; --i) {
    TLayer *layer = state.LayerList[i];
    if (!layer->Visible) continue;
    layer->Draw(frame, 1, timeUs);
    changed |= layer->ChangedArea ? *layer->ChangedArea : frame.rect();
  }
  if (state.Effects.AllOff()) return changed;
  if (hook == FrameHook::Player) {
    // Skipped while another run holds EffectBusy.
    return ApplyEffects(frame, 1, state, effects) ? frame.rect() : changed;
  }
  while (!ApplyEffects(frame, 1, state, effects)) std::this_thread::yield();
  return frame.rect();
}

} // namespace orv
