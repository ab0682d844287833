/*
 * Releases the shared state's source records and layers, at destruction or on demand, resetting
 * both current indexes to -1.
 */
#include "core/app_state.h"

#include "core/layer_base.h"

namespace orv {

AppState::~AppState() {
  ReleaseSources();
  ReleaseLayers();
}

void AppState::ReleaseSources() {
  for (SourceRecord *item : SourceList) delete item;
  SourceList.clear();
  CurrentSource = -1;
}

void AppState::ReleaseLayers() {
  for (TLayer *layer : LayerList) layer->Dispose();
  LayerList.clear();
  CurrentLayer = -1;
}

} // namespace orv
