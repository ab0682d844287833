/*
 * Draws the layers and then the effects onto one frame at the given time. Visible layers are drawn
 * from the list's end to its start. Effects are skipped when all of them are off.
 */
#include "app/compose_frame.h"

#include <thread>

#include "core/app_state.h"
#include "core/layer_base.h"
#include "effects/apply_effects.h"

namespace orv {

void ComposeFrame(AppState &state, EffectContext &effects, QImage &frame, int64_t timeUs,
                  FrameHook hook) {
  for (qsizetype i = state.LayerList.size() - 1; i >= 0; --i) {
    TLayer *layer = state.LayerList[i];
    if (layer->Visible) layer->Draw(frame, 1, timeUs);
  }
  if (state.Effects.AllOff()) return;
  if (hook == FrameHook::Player) {
    ApplyEffects(frame, 1, state, effects); // skipped while another run holds EffectBusy
    return;
  }
  while (!ApplyEffects(frame, 1, state, effects)) std::this_thread::yield();
}

} // namespace orv
