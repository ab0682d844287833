#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "core/source_item.h"

namespace orv {

class TFFDecoder;

// Why a file did or did not become a source record.
enum class ProbeResult {
  Accepted,
  CannotOpen,    // not a file the media libraries can open and probe
  NoVideo,       // no decodable picture in a video stream
  SinglePicture, // a still image rather than a video
};

// Short English reason for logs and the command line ("accepted", "cannot open", ...).
QString ProbeResultText(ProbeResult result);

// Probes file with decoder and, when it is a video, fills out (every field, thumbnail
// included unless left out; Selected 0). The decoder is closed afterwards either way. A broken
// file is given up on within about two seconds.
enum class ThumbnailMode { Make, Skip };
ProbeResult ProbeSource(TFFDecoder &decoder, const QString &file, SourceRecord &out,
                        ThumbnailMode thumbnail = ThumbnailMode::Make);

// The rules that turn probe facts into record fields, for tests and the command line.

// "00:01:23" from the probe text's "Duration: " line; "00:00:00" when it has no time.
QString SourceDurationText(const QString &probeText);
// The size after "File Size: ", upper-cased ("12.34 MB").
QString SourceSizeText(const QString &probeText);
// True when the probe text describes a single picture: a duration of exactly 0.04 s.
bool IsSinglePictureDuration(const QString &probeText);
// Video kb/s between 200 and 5000, else "1000". videoBitRate is the stream's bits per second.
QString SourceVideoBitRate(const QString &probeText, int64_t videoBitRate);
// Audio kb/s with point decimals ("128", "127.5"); "128" when there is no audio (-1).
QString SourceAudioBitRate(int64_t audioBitRate);
// Frame rate with at most three decimals and a point: "25", "29.97", "23.976"; "0" unknown.
QString SourceFrameRateText(int32_t num, int32_t den);
// picture fitted into 100 x 80 on black, aspect kept, shrunk smoothly but never enlarged,
// centred; 24 bits per pixel.
QImage FitThumbnail(const QImage &picture);

} // namespace orv
