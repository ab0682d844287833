/*
 * Plays one media file at a time for TFFPlayer, each opened file getting a Session that owns its
 * threads, queues and clock. A demuxing thread opens the file, starts a video thread, a presenting
 * thread and, with a sound device, an audio thread, then reads packets into two bounded queues.
 * The video thread decodes, converts to BGRA, runs the hook and scales each picture, and the
 * presenting thread shows it when the clock reaches its time. The audio thread resamples into
 * chunks that SDL's callback plays, and that callback is what sets the clock. Every queued item
 * carries the serial of the seek it belongs to, so a seek discards what came before it. Events
 * reach TFFPlayer on its own thread, tagged with a session id so that a stopped file's events are
 * dropped.
 */
#include "media/ff_player.h"

#include <QMetaObject>
#include <SDL2/SDL.h>

#include "media/av_error.h"
#include "media/ff_decoder.h"
#include "media/picture_condition.h"
#include "media/upright.h"
#include "platform/thread_priority.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Bounds of the queues: enough to ride over a slow frame, small enough that a long file costs
// no more memory than a short one.
constexpr size_t kMaxQueuedBytes = 24u << 20;
// The reader stops when each active queue holds this many packets, or when both queues together
// pass kMaxQueuedBytes.
constexpr size_t kEnoughVideoPackets = 30;
constexpr size_t kEnoughAudioPackets = 60;
// The limit on prepared pictures waiting to be shown. One more than this is also how many spare
// images are kept for reuse.
constexpr size_t kMaxPictures = 3;
// Decoded sound kept ahead of the device is capped at 400 ms. One chunk can still take it past the
// cap.
constexpr int64_t kMaxBufferedAudioUs = 400'000;
// Position news is sent at most every 100 ms, unless a call forces it.
constexpr int64_t kPositionEveryUs = 100'000;
// How long after the first shown picture the presenting thread waits for sound to start the clock
// before starting it itself.
constexpr int kSoundWaitMs = 500;
constexpr int kPictureThreadPriority = 2; // below normal

// swr_free takes a pointer to the pointer, so it cannot serve as a unique_ptr deleter directly.
struct SwrFreer {
  void operator()(SwrContext *ctx) const { swr_free(&ctx); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrFreer>;

// For example, ts 90000 in a 1/90000 time base gives 1,000,000 µs.
int64_t ToUs(int64_t ts, AVRational timeBase) {
  return av_rescale_q(ts, timeBase, AVRational{1, 1'000'000});
}

// Where the player writes each shown frame against the clock, for measuring A/V sync.
FILE *OpenTimingLog() {
  // Without the environment variable, or with it empty, there is no log. The file is opened for
  // appending.
  const QByteArray path = qgetenv("ORVANEL_PLAYER_LOG");
  if (path.isEmpty()) return nullptr;
  return std::fopen(path.constData(), "a");
}

// This is process-wide, so two sessions opening at once do not both initialise SDL audio. The hint
// keeps SDL from installing its own signal handlers.
std::mutex sdlInitMutex;

bool EnsureSdlAudio() {
  const std::lock_guard lock(sdlInitMutex);
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

} // namespace

// One opened file: its threads, queues and clock. Made by Open, ended by Stop. Every member
// below mutex_ is guarded by it unless it says otherwise.
class TFFPlayer::Session {
public:
  // Copied from the player at Open. Only the screen size changes afterwards.
  struct Settings {
    QString fileName;
    PlayerVideoHook hook;
    QSize screen;
    int volume = 128;
    bool mute = false;
  };

  // Volume and mute are kept as atomics because the player changes them while the SDL callback
  // reads them.
  Session(TFFPlayer *owner, uint64_t id, Settings settings)
      : owner_(owner), id_(id), volume_(settings.volume), mute_(settings.mute),
        settings_(std::move(settings)), timingLog_(OpenTimingLog()) {}

  // Abort comes first, so no thread or callback is still using the scalers or the layout when they
  // are freed.
  ~Session() {
    Abort();
    sws_freeContext(toBgra_);
    sws_freeContext(toDisplay_);
    av_channel_layout_uninit(&swrLayout_);
    if (timingLog_ != nullptr) std::fclose(timingLog_);
  }

  // Only the demuxing thread starts here. It starts the others itself once the file is open.
  void Start() {
    demuxThread_ = std::thread([this] { DemuxMain(); });
  }

  // abort_ is set under the mutex so that every waiting predicate sees it. abortFlag_ serves the
  // open's interrupt callback, which reads it without the mutex. Threads are joined before the
  // device is closed; until then the callback returns at once on abort_. Queued packets are freed
  // last, once nothing can push more.
  void Abort() {
    {
      const std::lock_guard lock(mutex_);
      abort_ = true;
    }
    abortFlag_.store(true);
    wake_.notify_all();
    for (std::thread *t : {&demuxThread_, &videoThread_, &audioThread_, &presentThread_})
      if (t->joinable()) t->join();
    if (audioDevice_ != 0) {
      SDL_CloseAudioDevice(audioDevice_); // waits for a callback in progress
      audioDevice_ = 0;
    }
    const std::lock_guard lock(mutex_);
    ClearQueues();
  }

  // Pausing freezes the clock at its current reading, for example at 5.2 s. Resuming runs it on
  // from 5.2 s, but only if it had started before.
  void SetPaused(bool paused) {
    {
      const std::lock_guard lock(mutex_);
      if (paused == paused_) return;
      if (paused) {
        clockBase_ = ClockNow();
        clockRunning_ = false;
      } else {
        clockAt_ = Clock::now(); // the sound, when there is some, sets it right at once
        clockRunning_ = clockStarted_;
      }
      paused_ = paused;
    }
    wake_.notify_all();
  }

  // This only records the request. A later request before the reader takes it replaces it, and a
  // negative time becomes 0.
  void Seek(int64_t timeUs) {
    {
      const std::lock_guard lock(mutex_);
      seekRequest_ = std::max<int64_t>(0, timeUs);
    }
    wake_.notify_all();
  }

  // The new size applies to pictures prepared from now on.
  void SetScreenSize(QSize size) {
    const std::lock_guard lock(mutex_);
    settings_.screen = size;
  }
  void SetVolume(int volume) { volume_.store(volume); }
  void SetMute(bool mute) { mute_.store(mute); }

  // The copy is taken under the lock. QImage shares its data, so the copy is cheap.
  QImage ScreenFrame() const {
    const std::lock_guard lock(mutex_);
    return screenFrame_;
  }
  QImage DisplayFrame() const {
    const std::lock_guard lock(mutex_);
    return displayFrame_;
  }

private:
  // serial is serial_ at the time of the push. A null packet makes the decoder drain and report
  // its end.
  struct QueuedPacket {
    AVPacket *packet = nullptr; // null: the stream's end
    int serial = 0;
  };
  struct PacketQueue {
    std::deque<QueuedPacket> items;
    size_t bytes = 0;
  };
  enum class Showing : uint8_t {
    OnTime,  // when the clock reaches it
    AtOnce,  // the first picture after opening or seeking, also while paused
    Preview, // the key picture a seek starts decoding from, while the target is decoded
  };
  struct Picture {
    QImage full;    // as the hook left it
    QImage display; // scaled for the screen
    int64_t ptsUs = 0;
    int serial = 0;
    Showing showing = Showing::OnTime;
  };
  // offset counts int16 values across all channels, not frames.
  struct AudioChunk {
    std::vector<int16_t> samples; // interleaved
    size_t offset = 0;            // samples already played
    int64_t ptsUs = 0;            // time of samples[0]
    int serial = 0;
  };

  // ---- events to the window thread --------------------------------------------------------

  template <typename F> void Deliver(F event) {
    // The session id travels with the event, so the player can drop it once this session is
    // stopped.
    owner_->Deliver(std::function<void(TFFPlayer &)>(std::move(event)), id_);
  }

  // ---- the clock (mutex_ held) ----------------------------------------------------------

  int64_t ClockNow() const {
    // While stopped it is the base. While running it is the base plus elapsed time: base 2,000,000
    // with 150 ms gone reads 2,150,000.
    if (!clockRunning_) return clockBase_;
    return clockBase_ + std::chrono::duration_cast<microseconds>(Clock::now() - clockAt_).count();
  }
  void SetClock(int64_t us, bool running) {
    clockBase_ = us;
    clockAt_ = Clock::now();
    clockRunning_ = running;
  }

  // ---- the demuxing thread: opens the file, then reads it ------------------------------

  bool OpenFile(QString &why) {
    // Only a regular file is opened, and the open can be interrupted by Abort through abortFlag_.
    MediaOpenOptions options;
    options.RegularFileOnly = true;
    options.Interrupted = [this] { return abortFlag_.load(); }; // Stop ends a slow open
    MediaOpenError error;
    if (!file_.Open(settings_.fileName, options, error)) {
      why = error.At == MediaOpenError::NoMemory ? QStringLiteral("Out of memory") : error.Reason;
      return false;
    }
    AVFormatContext *format = file_.Format();
    // startUs_ is taken off every timestamp so positions start at 0. With a start_time of 1.4 s, a
    // packet at 1.4 s plays at 0.
    startUs_ = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;

    const int video = file_.VideoStream();
    const int audio = file_.AudioStream();
    // The decoder's own threads start with the thread that opens it: picture decoding runs a
    // little below normal, so that on a busy machine the window thread still turns on time.
    DecoderOptions threads;
    threads.ThreadType = FF_THREAD_FRAME | FF_THREAD_SLICE;
    DecoderOptions pictureThreads = threads;
    pictureThreads.OpenPriority = kPictureThreadPriority;
    if (video >= 0) videoCodec_ = OpenDecoder(format->streams[video], pictureThreads);
    if (audio >= 0) audioCodec_ = OpenDecoder(format->streams[audio], threads);
    // A stream index is kept only when its decoder opened. Otherwise it is -1 and its packets are
    // dropped.
    videoStream_ = videoCodec_ ? video : -1;
    audioStream_ = audioCodec_ ? audio : -1;
    if (videoStream_ >= 0) {
      const AVStream *st = format->streams[videoStream_];
      // Rotated streams get a turner, and the stored frame size is turned with it.
      const PictureTurn turn = StreamTurn(st);
      if (!turn.IsNone()) upright_.emplace(turn);
      condition_ = std::make_unique<PictureConditioner>(st->codecpar, st->time_base,
                                                        ScreenConditioningOf(st->codecpar));
    }
    if (videoStream_ < 0 && audioStream_ < 0) {
      why = QStringLiteral("No stream that can be decoded");
      return false;
    }
    // Without a sound device audioCodec_ is reset, so hasAudioOut_ stays false, audio packets are
    // dropped and the pictures time themselves.
    if (audioStream_ >= 0 && !OpenAudioOut()) audioCodec_.reset(); // played on the system clock
    return true;
  }

  // Asks for signed 16-bit sound at the source's rate in one or two channels. The device may
  // change the rate and channels but not the format, and what it grants becomes the resampler's
  // target.
  bool OpenAudioOut() {
    if (!EnsureSdlAudio()) return false;
    const AVCodecContext *codec = audioCodec_.get();
    SDL_AudioSpec want{};
    want.freq = codec->sample_rate > 0 ? codec->sample_rate : 48000;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::clamp(codec->ch_layout.nb_channels, 1, 2));
    want.samples = 1024;
    want.callback = &Session::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audioDevice_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (audioDevice_ == 0) return false;
    if (have.format != AUDIO_S16SYS || have.channels < 1 || have.channels > 8 || have.freq <= 0) {
      SDL_CloseAudioDevice(audioDevice_);
      audioDevice_ = 0;
      return false;
    }
    outRate_ = have.freq;
    outChannels_ = have.channels;
    // One device buffer's duration: 1024 samples at 48000 Hz give 21,333 µs.
    deviceLatencyUs_ = static_cast<int64_t>(have.samples) * 1'000'000 / have.freq;
    return true;
  }

  void DemuxMain() {
    QString why;
    // A failed open is reported and this thread ends without starting any other.
    if (!OpenFile(why)) {
      Deliver([why](TFFPlayer &p) { p.OpenFailed(why); });
      return;
    }
    AVFormatContext *format = file_.Format();
    const int64_t duration =
        format->duration != AV_NOPTS_VALUE && format->duration > 0 ? format->duration : 0;
    QSize frameSize;
    if (videoStream_ >= 0) {
      frameSize = QSize(videoCodec_->width, videoCodec_->height);
      if (upright_) frameSize = upright_->Turn().Upright(frameSize);
    }
    const int videoIndex = videoStream_;
    // The player is told the played audio stream or, failing that, the file's best audio stream
    // even though it is not played.
    const int audioIndex = audioStream_ >= 0 ? audioStream_ : -1;
    const int fileAudioIndex =
        audioIndex >= 0 ? audioIndex
                        : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The player's fields are set on its own thread, inside the delivered event.
    Deliver([=](TFFPlayer &p) {
      p.videoStream_ = videoIndex;
      p.audioStream_ = fileAudioIndex >= 0 ? fileAudioIndex : -1;
      p.durationUs_ = duration;
      p.FileOpened(duration, frameSize);
      p.SetState(PlayState::Play);
    });

    // Set before the other threads start, which then only read it.
    hasAudioOut_ = audioCodec_ != nullptr;
    if (timingLog_ != nullptr)
      std::fprintf(timingLog_, "# clock: %s\n",
                   hasAudioOut_ ? SDL_GetCurrentAudioDriver() : "system");
    // The presenting thread runs in both cases. For sound only, it moves the position and sends
    // the end.
    if (videoStream_ >= 0) {
      videoThread_ = std::thread([this] { VideoMain(); });
      presentThread_ = std::thread([this] { PresentMain(); });
    } else {
      presentThread_ = std::thread([this] { PresentMain(); });
    }
    if (hasAudioOut_) {
      audioThread_ = std::thread([this] { AudioMain(); });
      // The device is unpaused only once the audio thread exists to fill the buffer.
      SDL_PauseAudioDevice(audioDevice_, 0);
    }
    ReadLoop();
  }

  // Reads on only while there is room. After the end of the file it waits only for a seek or an
  // abort.
  void ReadLoop() {
    PacketPtr packet(av_packet_alloc());
    bool ended = false;
    for (;;) {
      int64_t seekTo = -1;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return abort_ || seekRequest_ >= 0 || (!ended && !QueuesFull()); });
        if (abort_) return;
        if (seekRequest_ >= 0) seekTo = std::exchange(seekRequest_, -1);
      }
      if (seekTo >= 0) {
        DoSeek(seekTo);
        ended = false;
        continue;
      }
      const int rc = file_.ReadPacket(packet.get());
      if (rc == AVERROR(EAGAIN)) continue;
      // A null marker goes into each active queue so both decoders drain what they hold.
      if (rc < 0) { // the end, or a file that cannot be read further: what was read plays out
        const std::lock_guard lock(mutex_);
        if (videoStream_ >= 0) Push(video_, nullptr);
        if (hasAudioOut_) Push(audio_, nullptr);
        ended = true;
        wake_.notify_all();
        continue;
      }
      const bool isVideo = packet->stream_index == videoStream_;
      const bool isAudio = hasAudioOut_ && packet->stream_index == audioStream_;
      if (!isVideo && !isAudio) {
        av_packet_unref(packet.get());
        continue;
      }
      AVPacket *queued = av_packet_alloc();
      // If a packet cannot be allocated, reading ends.
      if (queued == nullptr) return;
      av_packet_move_ref(queued, packet.get());
      const std::lock_guard lock(mutex_);
      Push(isVideo ? video_ : audio_, queued);
      wake_.notify_all();
    }
  }

  // A missing stream counts as having enough packets. With 30 video packets but 10 audio ones the
  // queues are not full, so reading goes on until audio catches up, unless the byte limit is hit
  // first.
  bool QueuesFull() const {
    if (video_.bytes + audio_.bytes > kMaxQueuedBytes) return true;
    const bool videoEnough = videoStream_ < 0 || video_.items.size() >= kEnoughVideoPackets;
    const bool audioEnough = !hasAudioOut_ || audio_.items.size() >= kEnoughAudioPackets;
    return videoEnough && audioEnough;
  }

  // A null marker adds no bytes. A packet adds its size plus the struct's.
  void Push(PacketQueue &queue, AVPacket *packet) {
    queue.items.push_back({packet, serial_});
    if (packet != nullptr) queue.bytes += static_cast<size_t>(packet->size) + sizeof(AVPacket);
  }

  static void ClearQueue(PacketQueue &queue) {
    for (QueuedPacket &item : queue.items) av_packet_free(&item.packet);
    queue.items.clear();
    queue.bytes = 0;
  }

  void ClearQueues() {
    ClearQueue(video_);
    ClearQueue(audio_);
    pictures_.clear();
    audioChunks_.clear();
    bufferedAudioUs_ = 0;
  }

  // startUs_ is added back because the file's timestamps include it. Each seek bumps serial_ after
  // clearing, so whatever the threads still carry under the old serial is thrown away. The clock
  // is then held at the target until the first picture or sound starts it.
  void DoSeek(int64_t targetUs) {
    const int64_t ts = targetUs + startUs_;
    // The key picture at or before the target; decoding goes forward from there.
    int rc = avformat_seek_file(file_.Format(), -1, INT64_MIN, ts, ts, 0);
    if (rc < 0) rc = av_seek_frame(file_.Format(), -1, ts, AVSEEK_FLAG_BACKWARD);
    const std::lock_guard lock(mutex_);
    ClearQueues();
    ++serial_;
    seekTargetUs_ = targetUs;
    videoEnded_ = audioEnded_ = endSent_ = false;
    SetClock(targetUs, false);
    clockStarted_ = false;
    lastPositionUs_ = INT64_MIN;
    wake_.notify_all();
  }

  // ---- the video thread: decode, convert, hook, scale ----------------------------------

  // Waits for the next packet of queue; false on abort.
  bool Pop(PacketQueue &queue, QueuedPacket &item) {
    // The notify wakes the reader in case it waits for room.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return abort_ || !queue.items.empty(); });
    if (abort_) return false;
    item = queue.items.front();
    queue.items.pop_front();
    if (item.packet != nullptr)
      queue.bytes -= static_cast<size_t>(item.packet->size) + sizeof(AVPacket);
    wake_.notify_all();
    return true;
  }

  // A frame without a timestamp follows the last one by a step, or gets 0 when it is the first.
  // After 1,000,000 with a 40,000 step it gets 1,040,000.
  int64_t FramePtsUs(const AVFrame *frame, const AVStream *st, int64_t &lastPts,
                     int64_t stepUs) const {
    const int64_t ts = frame->best_effort_timestamp;
    const int64_t us = ts != AV_NOPTS_VALUE ? ToUs(ts, st->time_base) - startUs_
                                            : (lastPts == INT64_MIN ? 0 : lastPts + stepUs);
    lastPts = us;
    return us;
  }

  void VideoMain() {
    SetCurrentThreadPriority(kPictureThreadPriority);
    const AVStream *st = file_.Format()->streams[videoStream_];
    // At 30000/1001 fps the step is 33,367 µs. Without a known rate it is 40,000.
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    const int64_t stepUs =
        rate.num > 0 && rate.den > 0 ? av_rescale(1'000'000, rate.den, rate.num) : 40'000;
    FramePtr frame(av_frame_alloc());
    FramePtr skipped(av_frame_alloc()); // the last picture passed over on the way to a target
    int decoding = -1;                  // the serial the decoder is at
    int64_t lastPts = INT64_MIN;
    bool shownSinceSeek = false;
    bool previewed = false;
    QueuedPacket item;
    while (Pop(video_, item)) {
      PacketPtr owned(item.packet);
      // A new serial means a seek happened, so the decoder's state from before it is flushed.
      if (item.serial != decoding) {
        avcodec_flush_buffers(videoCodec_.get());
        decoding = item.serial;
        lastPts = INT64_MIN;
        shownSinceSeek = previewed = false;
        av_frame_unref(skipped.get());
      }
      int64_t target = 0;
      {
        const std::lock_guard lock(mutex_);
        // Only the current serial has a target. A stale serial's pictures are dropped later
        // anyway.
        target = item.serial == serial_ ? seekTargetUs_ : 0;
      }
      // On the way to a target the pictures nobody refers to need not be decoded.
      const bool farFromTarget = owned && owned->pts != AV_NOPTS_VALUE &&
                                 ToUs(owned->pts, st->time_base) - startUs_ < target - 2 * stepUs;
      videoCodec_->skip_frame = farFromTarget ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      // A real packet the decoder refuses is skipped. The null marker goes on to drain the
      // decoder.
      if (avcodec_send_packet(videoCodec_.get(), owned.get()) < 0 && owned) continue;
      for (;;) {
        const int rc = avcodec_receive_frame(videoCodec_.get(), frame.get());
        if (rc == AVERROR(EAGAIN)) break;
        if (rc == AVERROR_EOF) {
          // When the target lies past the last picture, the last one decoded before it is shown
          // instead.
          if (!shownSinceSeek && skipped->data[0] != nullptr) { // a target past the last picture
            const int64_t pts = lastPts;
            if (!Prepare(skipped.get(), pts, decoding, Showing::AtOnce)) return;
            shownSinceSeek = true;
          }
          const std::lock_guard lock(mutex_);
          // Only the current serial's end counts, so an end from before a seek does not end
          // playback.
          if (decoding == serial_) videoEnded_ = true;
          wake_.notify_all();
          avcodec_flush_buffers(videoCodec_.get());
          break;
        }
        if (rc < 0) continue; // a damaged picture: the next one
        const int64_t pts = FramePtsUs(frame.get(), st, lastPts, stepUs);
        // Pictures before the target are not shown, but the latest of them is kept in skipped.
        if (pts < target) {
          // A far target takes a while to decode to: its key picture shows meanwhile, so a
          // dragged seek bar answers at once.
          if (!shownSinceSeek && !previewed && frame->key_frame != 0 && target - pts > 4 * stepUs) {
            if (!Prepare(frame.get(), pts, decoding, Showing::Preview)) return;
            previewed = true;
          }
          av_frame_unref(skipped.get());
          av_frame_move_ref(skipped.get(), frame.get());
          continue;
        }
        // Pictures are dropped as too late only after one has been shown since the seek, so a seek
        // always shows something.
        if (shownSinceSeek && TooLate(pts, stepUs)) {
          ++droppedEarly_;
          av_frame_unref(frame.get());
          continue;
        }
        if (!Prepare(frame.get(), pts, decoding,
                     shownSinceSeek ? Showing::OnTime : Showing::AtOnce))
          return;
        shownSinceSeek = true;
        av_frame_unref(frame.get());
      }
    }
  }

  // A picture whose successor is already due is not worth converting and drawing on.
  bool TooLate(int64_t ptsUs, int64_t stepUs) {
    const std::lock_guard lock(mutex_);
    // With 40 ms steps and the clock at 1.0 s, a picture before 0.92 s is dropped. A stopped or
    // paused clock drops nothing.
    return clockRunning_ && !paused_ && ptsUs + stepUs < ClockNow() - stepUs;
  }

  // A spare is reused when it has the size wanted and nobody else shares its data. Spares of other
  // sizes are discarded while searching.
  QImage TakeImage(QSize size) {
    {
      const std::lock_guard lock(mutex_);
      while (!spareImages_.empty()) {
        QImage image = std::move(spareImages_.back());
        spareImages_.pop_back();
        if (image.size() == size && image.isDetached()) return image;
      }
    }
    return QImage(size, QImage::Format_ARGB32);
  }

  // Converts, hooks and scales one picture and queues it for showing; false on abort.
  bool Prepare(AVFrame *frame, int64_t ptsUs, int serial, Showing showing) {
    // Each picture alone: a seek may come between any two.
    FramePtr conditioned, upright;
    if (condition_) {
      conditioned = condition_->Condition(frame);
      // A conditioner or turner that returns nothing skips this picture without stopping the
      // thread.
      if (!conditioned) return true;
      frame = conditioned.get();
    }
    if (upright_) {
      upright = upright_->Upright(frame);
      if (!upright) return true;
      frame = upright.get();
    }
    const QSize size(frame->width, frame->height);
    if (size.isEmpty()) return true;
    QImage full = TakeImage(size);
    if (full.isNull()) return true;
    // The cached context is reused as long as the size and format stay the same.
    toBgra_ = sws_getCachedContext(
        toBgra_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (toBgra_ == nullptr) return true;
    // The matrix the picture states: what the output is written with, and players show.
    const int space =
        frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The input range is full for JPEG-range pictures. The output is full range, with brightness 0
    // and contrast and saturation 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(toBgra_, sws_getCoefficients(space), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t *dst[4] = {full.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(full.bytesPerLine()), 0, 0, 0};
    sws_scale(toBgra_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    // The hook gets the full picture and its time on this thread, before scaling, so what it draws
    // appears on screen too.
    if (settings_.hook) {
      bool update = true;
      settings_.hook(full, ptsUs, update);
    }

    QSize screen;
    {
      const std::lock_guard lock(mutex_);
      screen = settings_.screen;
    }
    QImage display = full;
    // The width is stretched by the sample aspect and then fitted to the screen. For example,
    // 720x576 at 16:15 becomes 768x576, which fits a 640x480 screen as 640x480. A matching size
    // leaves display sharing full.
    if (!screen.isEmpty()) {
      const AVRational sar = frame->sample_aspect_ratio;
      const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
      const QSize shown = QSize(qMax(1, qRound(size.width() * aspect)), size.height())
                              .scaled(screen, Qt::KeepAspectRatio)
                              .expandedTo(QSize(1, 1));
      if (shown != size) display = ScaleForScreen(full, shown);
    }

    std::unique_lock lock(mutex_);
    // Waits for room in the picture queue. A seek meanwhile makes the picture stale, and it is
    // dropped.
    wake_.wait(lock,
               [&] { return abort_ || serial != serial_ || pictures_.size() < kMaxPictures; });
    if (abort_) return false;
    if (serial != serial_) return true;
    pictures_.push_back({std::move(full), std::move(display), ptsUs, serial, showing});
    wake_.notify_all();
    return true;
  }

  // Box-halves while the picture is twice the screen or more (cheap and without aliasing),
  // then filters the rest of the way.
  QImage ScaleForScreen(const QImage &full, QSize shown) {
    // A 3840x2160 picture for 640x360 is halved to 1920x1080 and then 960x540, and area-filtered
    // from there. If a scaler fails, the larger source is returned as it is.
    QImage source = full;
    while (source.width() >= 2 * shown.width() && source.height() >= 2 * shown.height()) {
      QImage half = HalvePicture(source);
      if (half.isNull()) break;
      source = std::move(half);
    }
    if (source.size() == shown) return source;
    QImage display(shown, QImage::Format_ARGB32);
    toDisplay_ = sws_getCachedContext(toDisplay_, source.width(), source.height(), AV_PIX_FMT_BGRA,
                                      shown.width(), shown.height(), AV_PIX_FMT_BGRA, SWS_AREA,
                                      nullptr, nullptr, nullptr);
    if (toDisplay_ == nullptr || display.isNull()) return source;
    const uint8_t *src[4] = {source.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(source.bytesPerLine()), 0, 0, 0};
    uint8_t *out[4] = {display.bits(), nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(display.bytesPerLine()), 0, 0, 0};
    sws_scale(toDisplay_, src, srcStride, 0, source.height(), out, outStride);
    return display;
  }

  // ---- the presenting thread: each picture at its time ---------------------------------

  void PresentMain() {
    // The mutex is held throughout except while waiting, so every state read here is consistent.
    std::unique_lock lock(mutex_);
    while (!abort_) {
      if (!pictures_.empty() && pictures_.front().serial != serial_) {
        pictures_.pop_front();
        wake_.notify_all();
        continue;
      }
      const bool videoDone = videoStream_ < 0 || (videoEnded_ && pictures_.empty());
      const bool audioDone = !hasAudioOut_ || (audioEnded_ && audioChunks_.empty());
      // The end is sent once per serial, when both the pictures and the sound have run out.
      if (videoDone && audioDone && !endSent_) {
        endSent_ = true;
        Deliver([](TFFPlayer &p) { p.SetState(PlayState::End); });
      }
      if (videoStream_ < 0) { // sound only: the position follows the clock
        if (!paused_ && clockStarted_) SendPosition(ClockNow(), false);
        wake_.wait_for(lock, microseconds(kPositionEveryUs));
        continue;
      }
      // While paused, only AtOnce and Preview pictures are shown.
      if (pictures_.empty() || (paused_ && pictures_.front().showing == Showing::OnTime)) {
        wake_.wait_for(lock, std::chrono::milliseconds(50));
        continue;
      }
      Picture &head = pictures_.front();
      if (head.showing == Showing::OnTime) {
        // firstShownAt_ comes from the last AtOnce picture shown. After 500 ms without sound, the
        // clock starts at this picture's time.
        if (!clockStarted_) {
          // The sound starts the clock; a sound track that never delivers does not hold the
          // picture for long.
          if (Clock::now() - firstShownAt_ > std::chrono::milliseconds(kSoundWaitMs)) {
            clockBase_ = head.ptsUs;
            StartClockLocked();
          } else {
            wake_.wait_for(lock, std::chrono::milliseconds(5));
          }
          continue;
        }
        const int64_t now = ClockNow();
        const int64_t delay = head.ptsUs - now;
        // More than 1 ms early, it sleeps at most 20 ms at a time, so pauses and seeks are noticed
        // soon.
        if (delay > 1000) {
          wake_.wait_for(lock, microseconds(std::min<int64_t>(delay, 20'000)));
          continue;
        }
        if (pictures_.size() > 1 && pictures_[1].ptsUs <= now) {
          ++dropped_; // its successor is due already
          RecycleLocked(std::move(head));
          pictures_.pop_front();
          wake_.notify_all();
          continue;
        }
      }
      Show(std::move(head));
      pictures_.pop_front();
      wake_.notify_all();
    }
  }

  // Restarts the clock from clockBase_, running unless paused.
  void StartClockLocked() {
    SetClock(clockBase_, !paused_);
    clockStarted_ = true;
    wake_.notify_all();
  }

  void Show(Picture &&picture) {
    const bool first = picture.showing == Showing::AtOnce;
    // Without sound, the clock follows the first picture after a seek, or any picture before it
    // has started. Previews never set it.
    if (!hasAudioOut_ && (first || !clockStarted_) && picture.showing != Showing::Preview) {
      SetClock(picture.ptsUs, !paused_);
      clockStarted_ = true;
    }
    if (first) firstShownAt_ = Clock::now();
    if (timingLog_ != nullptr)
      std::fprintf(timingLog_, "%lld %lld %lld\n", static_cast<long long>(picture.ptsUs),
                   static_cast<long long>(clockStarted_ ? ClockNow() : picture.ptsUs),
                   static_cast<long long>(dropped_ + droppedEarly_));
    // The previous screen frame goes back to the spares.
    QImage oldFull = std::exchange(screenFrame_, std::move(picture.full));
    displayFrame_ = std::move(picture.display);
    RecycleLocked(Picture{std::move(oldFull), {}, 0, 0, Showing::OnTime});
    Deliver([](TFFPlayer &p) { emit p.FrameShown(); });
    // The seek bar already stands where the user put it.
    if (picture.showing != Showing::Preview) SendPosition(picture.ptsUs, first);
  }

  // Keeps at most kMaxPictures + 1 spares, which is four.
  void RecycleLocked(Picture &&picture) {
    if (!picture.full.isNull() && spareImages_.size() < kMaxPictures + 1)
      spareImages_.push_back(std::move(picture.full));
  }

  void SendPosition(int64_t ptsUs, bool always) {
    // With the last position at 1,000,000, 1,050,000 is skipped and 1,100,000 is sent. A time
    // going backwards is always sent.
    if (!always && ptsUs - lastPositionUs_ < kPositionEveryUs && ptsUs >= lastPositionUs_) return;
    lastPositionUs_ = ptsUs;
    Deliver([ptsUs](TFFPlayer &p) { emit p.PositionChanged(ptsUs); });
  }

  // ---- the audio thread: decode and resample into the buffer the device reads ----------

  void AudioMain() {
    // The resampler is rebuilt whenever the incoming rate, format or layout changes. It always
    // outputs the device's rate and channels as 16-bit values.
    const AVStream *st = file_.Format()->streams[audioStream_];
    FramePtr frame(av_frame_alloc());
    SwrContextPtr swr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, outChannels_);
    int decoding = -1;
    int64_t lastPts = INT64_MIN;
    QueuedPacket item;
    while (Pop(audio_, item)) {
      PacketPtr owned(item.packet);
      if (item.serial != decoding) {
        avcodec_flush_buffers(audioCodec_.get());
        decoding = item.serial;
        lastPts = INT64_MIN;
      }
      if (avcodec_send_packet(audioCodec_.get(), owned.get()) < 0 && owned) continue;
      for (;;) {
        const int rc = avcodec_receive_frame(audioCodec_.get(), frame.get());
        if (rc == AVERROR(EAGAIN)) break;
        if (rc == AVERROR_EOF) {
          const std::lock_guard lock(mutex_);
          if (decoding == serial_) audioEnded_ = true;
          avcodec_flush_buffers(audioCodec_.get());
          wake_.notify_all();
          break;
        }
        if (rc < 0) continue;
        // 1024 samples at 44100 Hz make a 23,219 µs step.
        const int64_t stepUs = frame->sample_rate > 0
                                   ? int64_t(frame->nb_samples) * 1'000'000 / frame->sample_rate
                                   : 0;
        const int64_t pts = FramePtsUs(frame.get(), st, lastPts, stepUs);
        if (!swr || frame->sample_rate != swrRate_ || frame->format != swrFormat_ ||
            av_channel_layout_compare(&frame->ch_layout, &swrLayout_) != 0) {
          SwrContext *raw = nullptr;
          if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outRate_, &frame->ch_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                  nullptr) < 0 ||
              swr_init(raw) < 0) {
            swr_free(&raw);
            av_frame_unref(frame.get());
            continue;
          }
          swr.reset(raw);
          swrRate_ = frame->sample_rate;
          swrFormat_ = frame->format;
          av_channel_layout_uninit(&swrLayout_);
          av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
        }
        AudioChunk chunk;
        chunk.serial = decoding;
        chunk.ptsUs = pts;
        // room is an upper bound. The chunk is shrunk afterwards to what was actually made.
        const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
        chunk.samples.resize(static_cast<size_t>(std::max(room, 0)) * outChannels_);
        uint8_t *out[1] = {reinterpret_cast<uint8_t *>(chunk.samples.data())};
        const int made =
            swr_convert(swr.get(), out, room, const_cast<const uint8_t **>(frame->extended_data),
                        frame->nb_samples);
        av_frame_unref(frame.get());
        if (made <= 0) continue;
        chunk.samples.resize(static_cast<size_t>(made) * outChannels_);
        if (!Queue(std::move(chunk))) {
          av_channel_layout_uninit(&outLayout);
          return;
        }
      }
    }
    av_channel_layout_uninit(&outLayout);
  }

  // Only the unplayed part counts: 2048 values of stereo at 48000 Hz are 1024 frames, or 21,333
  // µs.
  int64_t ChunkUs(const AudioChunk &chunk) const {
    return static_cast<int64_t>(chunk.samples.size() - chunk.offset) / outChannels_ * 1'000'000 /
           outRate_;
  }

  // Adds a chunk once the buffer has room; samples before a seek's target are left out.
  bool Queue(AudioChunk &&chunk) {
    std::unique_lock lock(mutex_);
    if (chunk.serial != serial_) return true;
    const int64_t endUs = chunk.ptsUs + ChunkUs(chunk);
    if (endUs <= seekTargetUs_) return true;
    if (chunk.ptsUs < seekTargetUs_) {
      const size_t skip =
          static_cast<size_t>((seekTargetUs_ - chunk.ptsUs) * outRate_ / 1'000'000) * outChannels_;
      chunk.offset = std::min(skip, chunk.samples.size());
    }
    // Waits until less than 400 ms is buffered. A seek meanwhile makes the chunk stale.
    wake_.wait(lock, [&] {
      return abort_ || chunk.serial != serial_ || bufferedAudioUs_ < kMaxBufferedAudioUs;
    });
    if (abort_) return false;
    if (chunk.serial != serial_) return true;
    bufferedAudioUs_ += ChunkUs(chunk);
    audioChunks_.push_back(std::move(chunk));
    return true;
  }

  // SDL calls back with a byte count, turned here into a count of int16 values.
  static void AudioCallback(void *userdata, Uint8 *stream, int len) {
    static_cast<Session *>(userdata)->FillAudio(reinterpret_cast<int16_t *>(stream),
                                                static_cast<size_t>(len) / sizeof(int16_t));
  }

  // On SDL's audio thread: hands out what the buffer holds and sets the master clock from it.
  void FillAudio(int16_t *out, size_t count) {
    // Silence is written first, so a pause, an abort, an empty buffer or mute all give zeros.
    std::fill(out, out + count, int16_t{0});
    const int volume = volume_.load();
    const bool mute = mute_.load();
    std::unique_lock lock(mutex_);
    if (paused_ || abort_) return;
    size_t filled = 0;
    int64_t firstPts = INT64_MIN;
    while (filled < count && !audioChunks_.empty()) {
      AudioChunk &chunk = audioChunks_.front();
      // Chunks of an older serial are dropped together with their share of bufferedAudioUs_.
      if (chunk.serial != serial_) {
        bufferedAudioUs_ -= ChunkUs(chunk);
        audioChunks_.pop_front();
        continue;
      }
      if (firstPts == INT64_MIN)
        firstPts =
            chunk.ptsUs + static_cast<int64_t>(chunk.offset / outChannels_) * 1'000'000 / outRate_;
      const size_t take = std::min(count - filled, chunk.samples.size() - chunk.offset);
      const int64_t before = ChunkUs(chunk);
      if (!mute) ApplyAudioVolume(chunk.samples.data() + chunk.offset, out + filled, take, volume);
      chunk.offset += take;
      filled += take;
      bufferedAudioUs_ -= before - ChunkUs(chunk);
      if (chunk.offset >= chunk.samples.size()) audioChunks_.pop_front();
    }
    if (filled > 0) {
      // What this buffer starts with is heard once the device has played the one before.
      SetClock(firstPts - deviceLatencyUs_, true);
      clockStarted_ = true;
      wake_.notify_all();
    } else if (audioEnded_ && !clockStarted_) {
      StartClockLocked(); // a sound track without a sample: the picture runs on its own
    }
    // Without samples the clock runs on by itself: a late sound track never holds the picture.
  }

  TFFPlayer *const owner_;
  const uint64_t id_;

  std::thread demuxThread_, videoThread_, audioThread_, presentThread_;
  // abort_ needs the mutex. The interrupt callback reads this flag instead.
  std::atomic<bool> abortFlag_{false}; // for the demuxer's interrupt callback
  std::atomic<int> volume_;
  std::atomic<bool> mute_;

  // Set by the demuxing thread before the other threads start; read-only afterwards.
  MediaFile file_;
  // Opened by the demuxing thread and then used only by the video thread.
  CodecContextPtr videoCodec_; // the video thread's once it runs
  CodecContextPtr audioCodec_; // the audio thread's once it runs
  int videoStream_ = -1;
  int audioStream_ = -1;
  int64_t startUs_ = 0;
  bool hasAudioOut_ = false;
  // Closed in Abort after the threads are joined.
  SDL_AudioDeviceID audioDevice_ = 0;
  int outRate_ = 48000;
  int outChannels_ = 2;
  // One device buffer's time, taken off the clock so it matches what is being heard.
  int64_t deviceLatencyUs_ = 0;

  // The video thread's own.
  std::optional<UprightTurner> upright_;          // set before the thread starts
  std::unique_ptr<PictureConditioner> condition_; // likewise
  SwsContext *toBgra_ = nullptr;
  SwsContext *toDisplay_ = nullptr;
  // Counts pictures the video thread dropped as too late. dropped_ counts those the presenting
  // thread dropped.
  int64_t droppedEarly_ = 0; // read for the timing log only, approximate there
  // The audio thread's own.
  int swrRate_ = 0;
  int swrFormat_ = -1;
  AVChannelLayout swrLayout_{};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Settings settings_; // screen: guarded; the rest read-only
  bool abort_ = false;
  bool paused_ = false;
  // Bumped by each seek. Packets, pictures and chunks carry it and are dropped once it moves on.
  int serial_ = 0;
  // -1 means no request is waiting.
  int64_t seekRequest_ = -1;
  // The time shown after the last seek. Earlier pictures and samples are held back.
  int64_t seekTargetUs_ = 0;
  PacketQueue video_, audio_;
  std::deque<Picture> pictures_;
  std::vector<QImage> spareImages_;
  std::deque<AudioChunk> audioChunks_;
  // The unplayed duration of audioChunks_, which caps how far the audio thread runs ahead.
  int64_t bufferedAudioUs_ = 0;
  bool videoEnded_ = false, audioEnded_ = false, endSent_ = false;
  int64_t clockBase_ = 0;
  Clock::time_point clockAt_ = Clock::now();
  bool clockRunning_ = false;
  // False after a seek until the first picture or sound, or the wait for sound running out, starts
  // the clock.
  bool clockStarted_ = false;
  int64_t lastPositionUs_ = INT64_MIN;
  Clock::time_point firstShownAt_ = Clock::now();
  int64_t dropped_ = 0;
  QImage screenFrame_, displayFrame_;
  FILE *timingLog_ = nullptr;
};

// Averages each 2x2 block. An odd last row or column is dropped, and anything not ARGB32 or
// smaller than 2x2 gives a null image.
QImage HalvePicture(const QImage &picture) {
  if (picture.format() != QImage::Format_ARGB32 || picture.width() < 2 || picture.height() < 2)
    return {};
  QImage half(picture.width() / 2, picture.height() / 2, QImage::Format_ARGB32);
  if (half.isNull()) return {};
  // Two channels at a time in 16-bit lanes: four 8-bit values sum to at most 10 bits.
  constexpr uint32_t kLanes = 0x00FF00FFu, kRound = 0x00020002u;
  for (int y = 0; y < half.height(); ++y) {
    const auto *r0 = reinterpret_cast<const uint32_t *>(picture.constScanLine(2 * y));
    const auto *r1 = reinterpret_cast<const uint32_t *>(picture.constScanLine(2 * y + 1));
    auto *out = reinterpret_cast<uint32_t *>(half.scanLine(y));
    for (int x = 0; x < half.width(); ++x) {
      const uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
      // kRound adds 2 to each lane so the shift rounds to nearest. Four 255s and +2 give 1022, and
      // 1022 >> 2 is 255.
      const uint32_t low = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kRound;
      const uint32_t high = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                            ((d >> 8) & kLanes) + kRound;
      // The mask after the shift clears the bits that slid down from the lane above.
      out[x] = ((low >> 2) & kLanes) | (((high >> 2) & kLanes) << 8);
    }
  }
  return half;
}

void ApplyAudioVolume(const int16_t *in, int16_t *out, size_t count, int volume) {
  // 128 is unity. 240 gives 1.875 times, so 20000 becomes 37500, which is clamped to 32767.
  if (volume == 128) {
    std::copy(in, in + count, out);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(std::clamp(in[i] * volume / 128, -32768, 32767));
}

TFFPlayer::TFFPlayer(QObject *parent) : QObject(parent) {
  // Registered so PlayState can travel through queued signals.
  qRegisterMetaType<PlayState>();
}

TFFPlayer::~TFFPlayer() {
  // The session's destructor aborts and joins its threads while the player is still whole.
  session_.reset();
}

void TFFPlayer::SetVideoHook(PlayerVideoHook hook) {
  hook_ = std::move(hook);
}

void TFFPlayer::SetScreenSize(int width, int height) {
  // Negative sizes become 0. An empty size means pictures are not scaled for the screen.
  screenSize_ = QSize(std::max(width, 0), std::max(height, 0));
  if (session_) session_->SetScreenSize(screenSize_);
}

void TFFPlayer::Open(const QString &fileName) {
  // The previous file is stopped first. The new session's id is the incremented count, and only
  // events carrying it are delivered.
  Stop();
  fileName_ = fileName;
  const uint64_t id = ++sessionCount_;
  session_ = std::make_shared<Session>(
      this, id, Session::Settings{fileName, hook_, screenSize_, volume_, mute_});
  state_ = PlayState::Stop;
  session_->Start();
}

void TFFPlayer::Stop() {
  if (!session_) return;
  std::shared_ptr<Session> gone = std::move(session_);
  ++sessionCount_; // what the stopped file still has on its way is dropped
  gone.reset();    // joins its threads
  fileName_.clear();
  videoStream_ = audioStream_ = -1;
  durationUs_ = 0;
  // The state goes to Stop only after the threads are gone and the fields reset.
  SetState(PlayState::Stop);
}

void TFFPlayer::Pause() {
  // Only a playing state can pause. A stopped, ended or already paused player is left as it is.
  if (!session_ || state_ == PlayState::Stop || state_ == PlayState::Pause) return;
  session_->SetPaused(true);
  SetState(PlayState::Pause);
}

void TFFPlayer::Resume() {
  if (!session_ || state_ != PlayState::Pause) return;
  session_->SetPaused(false);
  SetState(PlayState::Resume);
}

void TFFPlayer::Seek(int64_t timeUs) {
  // Ignored until the opened file's streams have been reported.
  if (!session_ || (videoStream_ < 0 && audioStream_ < 0)) return;
  session_->Seek(timeUs);
  if (state_ == PlayState::End) SetState(PlayState::Play); // it plays on from there
}

bool TFFPlayer::IsPausedOrIdle() const {
  return !session_ || state_ == PlayState::Pause || state_ == PlayState::Stop ||
         state_ == PlayState::End;
}

void TFFPlayer::SetAudioVolume(int volume) {
  // 0 to 240, where 128 plays the sound unchanged.
  volume_ = std::clamp(volume, 0, 240);
  if (session_) session_->SetVolume(volume_);
}

int TFFPlayer::AudioVolume() const {
  return volume_;
}

void TFFPlayer::SetMute(bool mute) {
  mute_ = mute;
  if (session_) session_->SetMute(mute);
}

bool TFFPlayer::Mute() const {
  return mute_;
}

QImage TFFPlayer::ScreenFrame() const {
  return session_ ? session_->ScreenFrame() : QImage();
}

QImage TFFPlayer::DisplayFrame() const {
  return session_ ? session_->DisplayFrame() : QImage();
}

void TFFPlayer::Deliver(std::function<void(TFFPlayer &)> event, uint64_t session) {
  // Any thread. Only the open file's events arrive: Stop and Open change sessionCount_.
  QMetaObject::invokeMethod(
      this,
      [this, event = std::move(event), session] {
        if (session_ && session == sessionCount_) event(*this);
      },
      Qt::QueuedConnection);
}

void TFFPlayer::SetState(PlayState state) {
  const bool wasStopped = state_ == PlayState::Stop;
  // Only a repeated Stop is suppressed. Any other state is emitted again even if unchanged.
  if (state == PlayState::Stop && wasStopped) return;
  state_ = state;
  emit StateChanged(state);
}

} // namespace orv
