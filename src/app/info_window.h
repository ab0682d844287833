#pragma once

#include <QDialog>
#include <QImage>

#include "core/app_state.h"

class QLineEdit;

namespace orv {

class TFFDecoder;
class PictureButton;

// The video information window: the facts of the selected source, probed afresh with the
// main window's decoder each time the window becomes active. Closes at once, without a word,
// when the file can no longer be opened. Main thread only.
class InfoWindow : public QDialog {
  Q_OBJECT
public:
  InfoWindow(AppState &state, TFFDecoder &decoder, QWidget *parent = nullptr);

  // Probes the selected source and fills the fields; closes the window when it cannot.
  void onActivated();

  // Read-only fields, top to bottom.
  QLineEdit *fileNameEdit = nullptr, *durationEdit = nullptr, *bitRateEdit = nullptr,
            *fileSizeEdit = nullptr, *dateEdit = nullptr, *videoCodecEdit = nullptr,
            *resolutionEdit = nullptr, *frameRateEdit = nullptr, *audioCodecEdit = nullptr,
            *audioBitRateEdit = nullptr, *sampleRateEdit = nullptr, *channelsEdit = nullptr;
  PictureButton *okButton = nullptr;

  QList<QLineEdit *> Fields() const;

  void done(int result) override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  AppState &state_;
  TFFDecoder &decoder_;
  QImage background_; // the captions are part of it
};

} // namespace orv
