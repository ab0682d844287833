#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <mutex>

#include "core/effect_settings.h"
#include "core/folders.h"
#include "core/source_item.h"

namespace orv {

class TLayer;

// The state every window shares. Owned by the main window (or by a test, or by the CLI) and
// handed by reference to whoever needs it. Window thread only, but for EffectBusy: frame
// hooks on other threads never read LayerList or Effects, they draw from their own copies
// (FrameComposer).
struct AppState {
  Folders folders;

  QList<SourceRecord *> SourceList; // owned
  QList<TLayer *> LayerList;        // owned, index 0 is on top; released through Dispose
  QImage EditorFrame;
  int CurrentSource = -1;
  int CurrentLayer = -1;

  EffectSettings Effects;
  std::mutex EffectBusy; // held while ApplyEffects runs

  bool AppClosing = false;
  QString LastOutputFile;
  bool BatchInterrupted = false;
  QString ChosenImageFile;

  AppState() = default;
  AppState(const AppState &) = delete;
  AppState &operator=(const AppState &) = delete;
  ~AppState();

  // Frees every source record and disposes every layer, in that order.
  void ReleaseSources();
  void ReleaseLayers();
};

} // namespace orv
