#pragma once

#include <QLocale>
#include <QString>

namespace orv {

class TFFDecoder;

// The twelve facts the video information window shows, top to bottom.
struct VideoInfoFacts {
  QString FileName;     // without its folder
  QString Duration;     // "00:01:23.456"
  QString BitRate;      // "1234 kb/s", or the video stream's "n kbps"
  QString FileSize;     // "12.34 MB"
  QString Date;         // last write, local time: "2024-05-02,14:03:07"
  QString VideoCodec;   // "h264"
  QString Resolution;   // "1280 X 720 pixels"
  QString FrameRate;    // "29.97 fps", in the locale's decimals
  QString AudioCodec;   // "aac"; empty without audio
  QString AudioBitRate; // "128 kbps"; empty without audio
  QString SampleRate;   // "44100 Hz"; empty without audio
  QString Channels;     // "2"; empty without audio
};

// Probes fileName afresh with decoder and gathers its facts; locale gives the decimal
// separator of the frame rate and the audio bit rate. The decoder is closed again before
// returning. False (and facts left untouched) when the file can no longer be opened.
bool ReadVideoInfo(TFFDecoder &decoder, const QString &fileName, VideoInfoFacts &facts,
                   const QLocale &locale = QLocale());

} // namespace orv
