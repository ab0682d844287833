#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/effect_settings.h"
#include "layers/layer_renderer.h"

namespace orv {

class TLayer;
struct EffectContext;
struct TVideoHookInfo;

// Who hands the frame over: the two differ only in what happens while another run of the
// effects holds their lock.
enum class FrameHook {
  Encoder, // a converted frame always gets its effects: waits for the other run to end
  Player,  // a preview frame is shown without effects rather than late
};

// What every run of the effects shares: the lock held for a whole run and the old film's
// state it guards.
struct SharedEffects {
  std::mutex &busy;
  EffectContext &context;
};

// The body of the frame hooks and of a rendered still: draws every visible layer, from the
// last index to 0 (so index 0 lies on top), at timeUs in mode, then applies the effects, all
// in place on frame. Runs on the calling thread, which must own layers and renderer. Returns
// the part of the frame that may have changed: the whole of it when a layer cannot say or
// effects ran. With parts, also the parts of that area each layer changed (the whole frame
// once a layer cannot say or effects ran).
// pixelAspect is the width of the frame's pixels over their height as a player shows them:
// where it is not 1 (DV, DVD 16:9), the layers are drawn on the picture as shown and squeezed
// back, so that a logo keeps its shape on the screen.
QRect ComposeFrame(const QList<TLayer *> &layers, const EffectSettings &effects,
                   SharedEffects shared, LayerRenderer &renderer, QImage &frame, int64_t timeUs,
                   FrameHook hook, DrawMode mode = DrawMode::Final,
                   std::vector<QRect> *parts = nullptr, double pixelAspect = 1.0);

// The pixel aspect a source's probed size and display aspect ratio give; 1 when unknown.
double PixelAspectOf(int width, int height, double displayAspect);

// A watermark frozen when it was made: its own copies of the layers and of the effect
// settings, so that edits made afterwards in the windows change nothing it draws. Made on the
// window thread; from then on it belongs to the one thread that composes with it.
class FrameComposer {
public:
  FrameComposer(const QList<TLayer *> &layers, const EffectSettings &effects, SharedEffects shared);
  ~FrameComposer();
  FrameComposer(const FrameComposer &) = delete;
  FrameComposer &operator=(const FrameComposer &) = delete;

  QRect Compose(QImage &frame, int64_t timeUs, FrameHook hook, std::vector<QRect> *parts = nullptr,
                double pixelAspect = 1.0);
  const QList<TLayer *> &Layers() const { return layers_; }

private:
  QList<TLayer *> layers_; // owned copies
  EffectSettings effects_;
  SharedEffects shared_;
  LayerRenderer renderer_;
};

// The composers of a batch's conversion tasks, one per task, each frozen when its task was
// queued. Queue and Clear run on the window thread, Compose on a task's own thread; tasks run
// one at a time, so a composer is only ever used by one thread.
class TaskComposers {
public:
  explicit TaskComposers(SharedEffects shared) : shared_(shared) {}

  // Freezes layers and effects for the task; a task queued again under the same index (a new
  // batch) replaces the old one.
  void Queue(int taskIndex, const QList<TLayer *> &layers, const EffectSettings &effects);
  void Clear();

  // The encoder's frame hook: draws the task's watermark on info's bitmap and says where,
  // layer by layer.
  // A task that was never queued here is left as it is.
  void Compose(TVideoHookInfo &info);

private:
  SharedEffects shared_;
  std::mutex mutex_; // guards composers_
  std::map<int, std::shared_ptr<FrameComposer>> composers_;
};

} // namespace orv
