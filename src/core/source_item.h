#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace orv {

// One source video of the batch and what probing it found. Owned by SourceList.
struct SourceRecord {
  uint8_t Selected = 0;
  QImage Thumbnail; // 100 x 80
  QString DisplayName;
  QString FileName; // identity of the record
  QString DurationText;
  QString SizeText;
  QString FrameRateText;
  QString VideoBitRate;
  QString AudioBitRate;
  int32_t AudioChannels = -1;
  float AspectRatio = -1.0f;
  QString AudioCodec;
  QString VideoCodec;
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Duration = 0; // microseconds
  // The file's stream that holds the pictures: a data or timecode track, or a cover picture,
  // may come before it.
  int32_t VideoStreamIndex = 0;
  // The picture rate exactly: the average, and the lowest rate that holds every timestamp
  // (a variable-rate file has them apart). 0 when unknown; then only FrameRateText counts.
  int32_t FrameRateNum = 0;
  int32_t FrameRateDen = 0;
  int32_t BaseRateNum = 0;
  int32_t BaseRateDen = 0;
};

} // namespace orv
