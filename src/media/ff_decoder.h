#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "media/media_file.h"
#include "media/picture_condition.h"
#include "media/upright.h"

namespace orv {

// What the container says about the whole file.
struct TFileStreamInfo {
  int64_t StartTime = 0; // microseconds; 0 when the container gives none
  int64_t Duration = -1; // microseconds; -1 when unknown
  int64_t BitRate = -1;  // bits per second; -1 when unknown
  QMap<QString, QString> Tags;
};

// The default video stream. Numbers are 0 (sizes) or -1 when the file has no video stream.
// Sizes and aspect are the upright picture's, as a display matrix turns it.
struct TVideoStreamInfo {
  int64_t BitRate = -1; // bits per second; 0 when the file does not tell
  int32_t Height = 0;
  int32_t Width = 0;
  float DisplayAspectRatio = -1.0f; // -1 when the size is unknown
  int32_t FrameRateNum = 0;         // the average rate
  int32_t FrameRateDen = 0;
  int32_t BaseRateNum = 0; // the lowest rate that holds every timestamp; 0 when unknown
  int32_t BaseRateDen = 0;
};

// The default audio stream. Every number is -1 when the file has no audio stream.
struct TAudioStreamInfo {
  int64_t BitRate = -1; // bits per second; 0 when the file does not tell
  int32_t Channels = -1;
  int32_t SampleRate = -1;
};

// Opens one file at a time, reports its streams and decodes pictures of its default video
// stream one by one. Not thread-safe: one thread drives an instance.
//
// Every call that reads the file stops when its work budget (SetWorkBudget) is spent, so a
// broken or hostile file cannot hang the caller. The budget counts work, never time: the
// verdict on a file does not depend on how busy the machine or how slow the disk is.
class TFFDecoder {
public:
  TFFDecoder();
  ~TFFDecoder();
  TFFDecoder(const TFFDecoder &) = delete;
  TFFDecoder &operator=(const TFFDecoder &) = delete;

  // Opens and probes fileName (a local regular file; the format is found from its content).
  // Closes any file open before. False when the file cannot be opened or probed.
  bool LoadFile(const QString &fileName);
  void CloseFile();
  bool IsOpen() const { return file_.IsOpen(); }
  QString FileName() const { return fileName_; }
  // Short name of the demuxer that opened the file ("mov,mp4,m4a,3gp,3g2,mj2", "avi", ...).
  QString FormatName() const;
  // Why the last LoadFile failed, for logs and the command line.
  QString LastError() const { return lastError_; }

  const TFileStreamInfo &FileStreamInfo() const { return fileInfo_; }
  const TVideoStreamInfo &VideoStreamInfo() const { return videoInfo_; }
  const TAudioStreamInfo &AudioStreamInfo() const { return audioInfo_; }
  int VideoStreamIndex() const { return videoStream_; }
  int AudioStreamIndex() const { return audioStream_; }

  // Lines "File Name: ", "Format: ", "File Size: ", "Duration: hh:mm:ss.mmm, start: s,
  // bitrate: n kb/s", "Video: ..." and "Audio: ..." (the last two only for streams that
  // exist), each ending in "\r". Empty when no file is open.
  QString GetFileInfoText() const;

  // 32 gives QImage::Format_ARGB32 pictures (B, G, R, A in memory), 24 gives Format_BGR888.
  void SetHookBitsPixel(int bitsPerPixel);
  int HookBitsPixel() const { return bitsPerPixel_; }

  // What each LoadFile, Decode and Seek call may do, in steps: each read of the file and each
  // probing step the libraries take, and each packet the call reads itself.
  void SetWorkBudget(int64_t steps) { budget_ = steps; }
  int64_t WorkBudget() const { return budget_; }
  // Steps the last call took.
  int64_t WorkDone() const { return work_; }
  static constexpr int64_t kDefaultWorkBudget = 50'000;

  // Decodes the next picture of the default video stream (streamIndex -1 or its index).
  // False at the end of the stream, on a file without video, or when nothing decodable is left.
  bool Decode(int streamIndex = -1);
  // The next Decode returns the first picture whose time is at or after timeUs (microseconds
  // from the file's start). False when the file cannot seek there.
  bool Seek(int64_t timeUs);
  // Time of the last decoded picture in microseconds from the file's start; -1 when none.
  int64_t FrameTime() const { return frameTimeUs_; }
  // True once the video stream has been decoded to its end.
  bool AtEnd() const { return atEnd_; }
  // The last decoded picture, upright, deinterlaced and in BT.709 SDR, at the hook depth. False
  // when there is none.
  bool CopyPicture(QImage &picture);
  // How the stored pictures are turned to stand upright.
  const PictureTurn &Turn() const { return turn_; }

private:
  bool Spent() const { return work_ > budget_; }
  bool Step() { return ++work_ > budget_; }
  bool ReceiveFrame(); // one frame out of the decoder into frame_, reading packets as needed
  int64_t FrameTimeUs(const AVFrame *frame);
  void FillStreamInfo();

  MediaFile file_;
  CodecContextPtr codec_;
  FramePtr frame_;   // last picture handed out
  FramePtr scratch_; // picture being decoded
  PacketPtr packet_;
  SwsContextPtr sws_;
  PictureTurn turn_;
  std::optional<UprightTurner> upright_;
  // Pictures shown as the output will show them: deinterlaced, HDR tone-mapped.
  std::unique_ptr<PictureConditioner> condition_;

  QString fileName_;
  QString lastError_;
  int64_t fileSize_ = 0;
  TFileStreamInfo fileInfo_;
  TVideoStreamInfo videoInfo_;
  TAudioStreamInfo audioInfo_;
  int videoStream_ = -1;
  int audioStream_ = -1;

  int bitsPerPixel_ = 32;
  int64_t budget_ = kDefaultWorkBudget;
  int64_t work_ = 0;
  bool haveFrame_ = false;
  bool demuxEnded_ = false; // no more packets; the decoder is being drained
  bool atEnd_ = false;
  int64_t frameTimeUs_ = -1;
  int64_t seekTargetUs_ = -1; // pictures before it are skipped after a Seek
  int64_t lastPtsUs_ = -1;    // for pictures without a timestamp
};

} // namespace orv
