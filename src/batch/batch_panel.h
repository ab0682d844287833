#pragma once

#include <QString>

namespace orv {

// The output window as the batch events see it while a batch runs: what they write there
// and the two time labels they read. The output window implements it; tests record it.
// Main thread only.
class BatchPanel {
public:
  virtual ~BatchPanel() = default;

  // The current-file gauge (Gauge): value and its "N %" caption, repainted at once.
  virtual void SetFileProgress(int percent) = 0;
  // The total gauge (Main_Gauge), likewise.
  virtual void SetTotalProgress(int percent) = 0;
  // The current-clip label (Label20).
  virtual void SetClipText(const QString &text) = 0;
  // The elapsed-time and remaining-time labels (Label16, Label19).
  virtual QString ElapsedText() const = 0;
  virtual QString RemainingText() const = 0;
  // Running: the pause button shown, the run button hidden and the elapsed-time timer on;
  // otherwise the run button shown, the pause button hidden and the timer off.
  virtual void ShowRunning(bool running) = 0;
  virtual void SetBackEnabled(bool enabled) = 0;
  // Starts the finishing timer (Timer2), which stops and clears the encoder and closes.
  virtual void StartFinishing() = 0;
  // Makes the window the foreground window.
  virtual void BringToFront() = 0;
  virtual void CloseWindow() = 0;
};

} // namespace orv
