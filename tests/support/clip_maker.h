#pragma once

#include <QString>
#include <cstdint>

namespace orv::test {

// A small clip written with the media libraries at test time. The container follows the
// file's extension (.mp4, .avi, .mkv, .mov, .wav, ...).
struct ClipOptions {
  int width = 320;
  int height = 240;
  int fpsNum = 25; // frame rate as a fraction: 25/1, 30000/1001, 24000/1001
  int fpsDen = 1;
  double durationSec = 1.0; // length of the video (or of the audio when there is no video)
  int frames = -1;          // when >= 0, the exact number of pictures instead
  bool video = true;
  bool audio = true;
  QString videoCodec;            // encoder name; empty: the container's default, else mpeg4
  QString audioCodec;            // encoder name; empty: pcm_s16le for .avi/.wav, aac otherwise
  int64_t videoBitRate = 300000; // bits per second
  int64_t audioBitRate = 128000;
  int sampleRate = 44100;
  int channels = 2;
  int gopSize = 12;
  int maxBFrames = 0;
  bool noise = false; // noisy pictures, so that a high bit rate is really spent
};

// Writes the clip; false with a reason in error when the libraries refused.
bool MakeClip(const QString &path, const ClipOptions &opts, QString *error = nullptr);

// True when the media libraries have an encoder of that name ("libx264", "aac").
bool HasEncoder(const char *name);

// Pictures a clip of opts holds.
int ClipFrameCount(const ClipOptions &opts);

} // namespace orv::test
