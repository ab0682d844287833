#pragma once

namespace orv {

// What the batch events do with the output window besides the batch model, which the window
// observes for its gauges, labels and buttons. The output window implements it; tests record
// it. Main thread only.
class BatchPanel {
public:
  virtual ~BatchPanel() = default;

  // Starts the finishing timer, which stops and clears the encoder and closes.
  virtual void StartFinishing() = 0;
  // Makes the window the foreground window.
  virtual void BringToFront() = 0;
  virtual void CloseWindow() = 0;
};

} // namespace orv
