#include "watermark/compose_frame.h"

#include "core/layer_base.h"
#include "effects/apply_effects.h"
#include "media/transcode_types.h"

namespace orv {

QRect ComposeFrame(const QList<TLayer *> &layers, const EffectSettings &effects,
                   SharedEffects shared, LayerRenderer &renderer, QImage &frame, int64_t timeUs,
                   FrameHook hook, DrawMode mode, std::vector<QRect> *parts) {
  const QRect changed = renderer.Draw(layers, frame, mode, timeUs, parts);
  if (effects.AllOff()) return changed;
  const WhenBusy whenBusy = hook == FrameHook::Encoder ? WhenBusy::Wait : WhenBusy::Skip;
  const bool applied =
      ApplyEffects(frame, EffectMode::InPlace, effects, shared.busy, shared.context, whenBusy)
          .has_value();
  if (applied && parts) *parts = {frame.rect()};
  return applied ? frame.rect() : changed;
}

FrameComposer::FrameComposer(const QList<TLayer *> &layers, const EffectSettings &effects,
                             SharedEffects shared)
    : effects_(effects), shared_(shared) {
  layers_.reserve(layers.size());
  for (const TLayer *layer : layers) layers_.append(layer->Clone());
}

FrameComposer::~FrameComposer() {
  for (TLayer *layer : layers_) layer->Dispose();
}

QRect FrameComposer::Compose(QImage &frame, int64_t timeUs, FrameHook hook,
                             std::vector<QRect> *parts) {
  return ComposeFrame(layers_, effects_, shared_, renderer_, frame, timeUs, hook, DrawMode::Final,
                      parts);
}

void TaskComposers::Queue(int taskIndex, const QList<TLayer *> &layers,
                          const EffectSettings &effects) {
  auto composer = std::make_shared<FrameComposer>(layers, effects, shared_);
  const std::lock_guard lock(mutex_);
  composers_[taskIndex] = std::move(composer);
}

void TaskComposers::Clear() {
  std::map<int, std::shared_ptr<FrameComposer>> gone;
  {
    const std::lock_guard lock(mutex_);
    gone.swap(composers_);
  }
}

void TaskComposers::Compose(TVideoHookInfo &info) {
  std::shared_ptr<FrameComposer> composer;
  {
    const std::lock_guard lock(mutex_);
    const auto it = composers_.find(info.TaskIndex);
    if (it == composers_.end()) return;
    composer = it->second;
    // Tasks run in order: the ones before this have ended.
    composers_.erase(composers_.begin(), it);
  }
  info.ChangedArea =
      composer->Compose(info.Bitmap, info.PTS, FrameHook::Encoder, &info.ChangedParts);
}

} // namespace orv
