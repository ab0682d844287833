#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

// What the player is doing, as its state events report it.
enum class PlayState { Play, Pause, Resume, Step, Stop, End };

// The player's video hook: called on the decoding side with the frame about to be shown
// (BGRA, QImage::Format_ARGB32, drawn on in place), its time in microseconds from the start
// of the file, and an update flag that is true on entry.
using PlayerVideoHook = std::function<void(QImage &bitmap, int64_t ptsUs, bool &update)>;

// Half the size, each pixel the rounded mean of a 2 × 2 block (every channel); null for a
// picture that is not ARGB32 or smaller than 2 × 2.
QImage HalvePicture(const QImage &picture);

// Scales 16-bit samples by volume / 128 (0..240), clipping at full scale instead of wrapping.
void ApplyAudioVolume(const int16_t *in, int16_t *out, size_t count, int volume);

// Plays one file at a time: demuxing, video decoding, presentation and audio each on a thread
// of their own, joined by bounded queues. Sound goes out through SDL2 and its clock is the
// master; video is shown on time against it (late pictures are dropped). A file without
// sound, or a machine without a sound device, plays on the system clock.
//
// The methods are for the window thread. Events are delivered there, queued, and only for
// the file opened last: nothing of a stopped file arrives after Stop has returned.
class TFFPlayer : public QObject {
  Q_OBJECT
public:
  explicit TFFPlayer(QObject *parent = nullptr);
  ~TFFPlayer() override;
  TFFPlayer(const TFFPlayer &) = delete;
  TFFPlayer &operator=(const TFFPlayer &) = delete;

  // Takes effect at the next Open; the hook runs on the player's decoding thread and must
  // only touch what it owns.
  void SetVideoHook(PlayerVideoHook hook);
  // The size the picture is shown at, in device pixels; the frame on screen is scaled to fit
  // it with its aspect kept. 0 × 0 shows the frame at its own size.
  void SetScreenSize(int width, int height);

  // Starts opening fileName and returns at once; opening runs off the calling thread. Once
  // open: FileOpened, then StateChanged(Play), and playback starts. A file that cannot be
  // opened sends OpenFailed and nothing else.
  void Open(const QString &fileName);
  // Ends playback and closes the file, waiting for the player's threads, which end promptly.
  // Sends StateChanged(Stop) when something was open or opening.
  void Stop();
  void Pause();
  void Resume();
  // Shows the first picture at or after timeUs (microseconds from the start of the file),
  // also while paused. Ignored while nothing is open.
  void Seek(int64_t timeUs);

  PlayState State() const { return state_; }
  bool IsPausedOrIdle() const;
  // The file given to the last Open; empty after Stop.
  QString FileName() const { return fileName_; }
  // The streams in use, -1 when none (stopped, still opening, or the file has no such stream).
  int VideoStreamIndex() const { return videoStream_; }
  int AudioStreamIndex() const { return audioStream_; }
  // Microseconds; the last FileOpened's duration (0 or less when the file does not say).
  int64_t Duration() const { return durationUs_; }

  // 0..240: 128 is unity; above it the gain grows to 240/128, clipped at full scale.
  void SetAudioVolume(int volume);
  int AudioVolume() const;
  void SetMute(bool mute);
  bool Mute() const;

  // The frame on screen as the hook left it, at the frame's own size; null when none.
  QImage ScreenFrame() const;
  // The same frame scaled for the screen size; what a view paints.
  QImage DisplayFrame() const;

signals:
  void FileOpened(qint64 durationUs, QSize frameSize);
  void StateChanged(orv::PlayState state);
  void PositionChanged(qint64 ptsUs);
  // A new frame is on screen: DisplayFrame has changed.
  void FrameShown();
  void OpenFailed(const QString &why);

private:
  class Session;
  void Deliver(std::function<void(TFFPlayer &)> event, uint64_t session);
  void SetState(PlayState state);

  std::shared_ptr<Session> session_;
  uint64_t sessionCount_ = 0;
  PlayerVideoHook hook_;
  QSize screenSize_;
  QString fileName_;
  PlayState state_ = PlayState::Stop;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int64_t durationUs_ = 0;
  int volume_ = 128;
  bool mute_ = false;

  friend class Session;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::PlayState)
