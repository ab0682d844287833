#pragma once

#include <QString>
#include <functional>

#include "output/output_choices.h"

class QWidget;

namespace orv {

struct AppState;
class Dialogs;

// File > "Open Watermark…" and "Save Watermark…" of the main window: the layer list, the
// effects and the output window's choices to and from a template file, the same file
// `orvanel-cli run` takes. Owned by the main window; main thread only.
class WatermarkFileCommands {
public:
  WatermarkFileCommands(AppState &state, Dialogs &dialogs, QWidget *parent);

  // The output window's choices as they stand, and how opened ones reach it. Until they are
  // set, a save writes the window's start choices and an opened file's choices are checked
  // and then left aside.
  void SetOutputChoiceAccess(std::function<OutputChoices()> current,
                             std::function<void(const OutputChoiceState &)> apply);
  // Runs just before the layers are replaced: whatever draws from them stops first.
  void SetBeforeReplace(std::function<void()> beforeReplace) {
    beforeReplace_ = std::move(beforeReplace);
  }

  void onSaveWatermarkClicked();
  void onOpenWatermarkClicked();

  // Writes the watermark and the output choices to path. An existing file is replaced only
  // with replace (then atomically: the name never holds half a file). A failure is shown.
  bool Save(const QString &path, bool replace);
  // Reads path and, when it holds no fault, makes it the watermark and the output choices,
  // after asking when layers are there already (No keeps everything). A fault is shown with
  // the loader's message and changes nothing. True when the watermark was replaced.
  bool Open(const QString &path);

  // Files that open as a watermark when dropped on the main window.
  static bool IsWatermarkFile(const QString &path);

private:
  QString StartFolder() const;

  AppState &state_;
  Dialogs &dialogs_;
  QWidget *parent_;
  std::function<OutputChoices()> currentChoices_;
  std::function<void(const OutputChoiceState &)> applyChoices_;
  std::function<void()> beforeReplace_;
  QString lastFolder_; // where the last file was saved or opened
};

} // namespace orv
