#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "media/av_error.h"
#include "media/encoder_options.h"
#include "media/frame_rate_gate.h"
#include "media/media_file.h"
#include "media/picture_condition.h"
#include "media/transcode_queue.h"
#include "media/transcode_types.h"
#include "media/upright.h"

struct AVFormatContext;
struct AVBufferPool;

struct SwrContext;

namespace orv {

class TWaveInputAdapter;

struct InputSpec {
  QString FileName;
  InputJob Job;
  TWaveInputAdapter *Wave = nullptr; // for "-f waveinput"
};

// What the reading side of a task lost or mended on one input.
struct ReadDamage {
  int64_t goodFrames = 0;    // decoded whole, or copied whole
  int64_t damagedFrames = 0; // decode errors, pictures the decoder marks corrupt, corrupt packets
  int64_t droppedFrames = 0; // times past the end of the input and its margin
  int64_t timeJumps = 0;     // timestamps that jumped or ran backwards, put back in line
  int64_t endUs = 0;         // end of what was read, from the input's start
  QString readError;         // a read fault that ended the input before its end
  bool readToEnd = false;    // reading ended at the end of the file or at a fault, not earlier
  // Packets of the main picture stream its header counts (0: it does not) and read: a demuxer
  // that finds its way again past damaged bytes may drop a few without a word.
  int64_t statedPictures = 0;
  int64_t picturePackets = 0;
  bool Any() const {
    return damagedFrames > 0 || droppedFrames > 0 || timeJumps > 0 || !readError.isEmpty();
  }
};

// The decoding side of a task: demuxes every input, decodes the streams that are re-encoded,
// turns hooked video into BGRA and calls the hook, and hands frames and packets to the
// encoding side through the queue. Runs on its own thread once Open and Prepare succeeded.
class InputReader {
public:
  InputReader(int taskIndex, TaskControl *control) : taskIndex_(taskIndex), control_(control) {}
  ~InputReader();
  InputReader(const InputReader &) = delete;
  InputReader &operator=(const InputReader &) = delete;

  bool Open(const QList<InputSpec> &inputs, QString &error);
  int InputCount() const { return static_cast<int>(inputs_.size()); }
  // Null for the wave input.
  AVFormatContext *Format(int input) const { return inputs_[input].file.Format(); }
  bool IsWave(int input) const { return inputs_[input].spec.Job.WaveInput; }
  const QString &FileName(int input) const { return inputs_[input].spec.FileName; }
  int64_t DurationUs(int input) const;
  // The input's length when its container states or measures it, not merely estimates it from
  // the bit rate; -1 otherwise.
  int64_t TrustedDurationUs(int input) const;
  // What the reading lost or mended on an input; read once Run returned.
  const ReadDamage &Damage(int input) const { return inputs_[input].damage; }

  // Fills the input side of every link and opens a decoder for each link that is not copied.
  // A dry run opens the decoders with one thread: it only checks that they open.
  bool Prepare(StreamLinks &links, bool hook, bool dryRun, QString &error);
  void SetHook(VideoHook hook) { hook_ = std::move(hook); }
  // The end of input 0 ends the others.
  void SetShortest(bool on) { shortest_ = on; }
  // The output keeps more than 8 bits a sample: wide-gamut and HDR pictures keep their colours
  // instead of being tone-mapped. Before Prepare.
  void SetKeepDeep(bool on) { keepDeep_ = on; }

  // Reads every input to its end (or until the encoding side has all it wants, or a stop) and
  // pushes what it got. Ends each stream with an End item unless stopped. False on a fault
  // that leaves the output incomplete.
  bool Run(TBoundedQueue<QueueItem> &queue, QString &error);

private:
  struct Input {
    InputSpec spec;
    MediaFile file; // not open for the wave input
    int64_t startUs = 0;
    int64_t clockUs = 0; // time of what was read last, to keep the inputs in step
    int64_t samples = 0; // wave input: sample frames delivered
    bool ended = false;
    // Timestamps: the container's clock may restart or jump (AVFMT_TS_DISCONT); the shift
    // that puts what follows a jump back in line; no time past limitUs (-1: no limit).
    bool discontinuous = false;
    int64_t offsetUs = 0;
    int64_t limitUs = -1;
    int logged = 0; // damage lines logged, to keep a badly damaged file from flooding the log
    int pictureStream = -1; // the stream whose packets are counted
    ReadDamage damage;
  };
  struct PoolFreer {
    void operator()(AVBufferPool *pool) const;
  };
  struct HookBuffers {
    int lineSize = 0;
    std::unique_ptr<uint8_t[]> picture, untouched;
    std::unique_ptr<AVBufferPool, PoolFreer> copies; // writable copies of decoded pictures
    std::vector<std::pair<int, int>> spans;          // changed pixels of each row
    std::vector<QRect> parts;                        // the parts the hook drew on, when named
    bool hookSaysWhere = false;                      // the hook gave its changed area last time
  };
  struct SwrFreer {
    void operator()(SwrContext *ctx) const;
  };
  struct Decoding {
    // Before the codec: its threads may log until it is freed.
    std::unique_ptr<DecoderComplaints> complaints;
    int64_t unseenComplaints = 0; // logged, not yet laid to a decoded frame
    CodecContextPtr codec;
    // A copied stream whose frames carry checksums is decoded too, only to check them.
    std::unique_ptr<DecoderComplaints> checkerComplaints;
    CodecContextPtr checker;
    QString checkFault; // the checker's words for the last frame it refused
    SwsContextPtr sws;
    // Pictures are deinterlaced and tone-mapped as they are decoded, before they are turned.
    std::unique_ptr<PictureConditioner> condition;
    // Pictures a display matrix turns are turned upright as they are decoded.
    std::optional<UprightTurner> upright;
    // Sound whose rate, format or channels change midway is converted back to the stream's.
    std::unique_ptr<SwrContext, SwrFreer> swr;
    int swrRate = 0;
    int swrFormat = -1;
    int swrChannels = 0;
    int swrOrder = -1;
    uint64_t swrMask = 0; // native layouts; other orders are told apart by their count
    // BGRA pictures for the hook come from here: reused buffers instead of fresh pages for
    // every frame. Freed once the last picture using it is gone.
    std::unique_ptr<AVBufferPool, PoolFreer> pool;
    int poolLineSize = 0;
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t nextDts = AV_NOPTS_VALUE; // where the stream's next packet is due, in its time base
    int64_t lastCopyDts = AV_NOPTS_VALUE;
    // Hooking by pixels: the hook's picture, and an untouched copy to find what it changed.
    HookBuffers hooked;
    // Pictures the output's rate filter drops are not hooked; the last one decoded waits in
    // held until the next tells its fate.
    std::optional<FrameRateGate> gate;
    FramePtr held;
  };

  bool ReadWave(int input, TBoundedQueue<QueueItem> &queue, QString &error);
  bool ReadFile(int input, TBoundedQueue<QueueItem> &queue, QString &error);
  bool EndInput(int input, TBoundedQueue<QueueItem> &queue, QString &error);
  bool Decode(int link, const AVPacket *packet, TBoundedQueue<QueueItem> &queue, QString &error);
  static bool CarriesChecksums(int codecId);
  void OpenChecker(int link, const AVStream *stream);
  // Whether the copied packet's frames fail their checksums (or do not decode at all).
  bool ChecksumFails(int link, const AVPacket *packet);
  // Turns a sound frame into the stream's own rate, format and channels; false with an error,
  // or true with frame empty when the resampler keeps its samples for now.
  bool ConvertSound(int link, FramePtr &frame, QString &error);
  // Counts the decoder's logged errors since the last frame as one damaged frame.
  void CountComplaints(int link);
  // Puts a packet whose times jumped back in line with its stream.
  void MendTimes(int link, AVPacket *packet);
  // Notes damage in the log, with the file and the time it was found at.
  void LogDamage(int input, const QString &what);
  // Deinterlaces, tone-maps and turns what the decoder gave (null: its end) and hands on
  // every picture that is ready.
  bool Condition(int link, FramePtr frame, TBoundedQueue<QueueItem> &queue, QString &error);
  bool HandFrame(int link, FramePtr frame, TBoundedQueue<QueueItem> &queue, QString &error);
  // Hooks the picture when asked to and hands it on.
  bool Deliver(int link, FramePtr frame, bool hook, TBoundedQueue<QueueItem> &queue,
               QString &error);
  bool HookByPixels(int link, FramePtr &frame, QString &error);
  // The part the hook says it changed, if it says.
  std::optional<QRect> CallHook(const StreamLink &link, uint8_t *bgra, int lineSize, int64_t pts,
                                std::vector<QRect> *parts = nullptr);
  bool AllFinished() const;

  int taskIndex_;
  TaskControl *control_;
  VideoHook hook_;
  bool hooked_ = false;
  bool hookStop_ = false;
  bool shortest_ = false;
  bool keepDeep_ = false;
  int32_t frameNumber_ = 0;
  std::vector<Input> inputs_;
  std::vector<Decoding> decoding_; // by link
  StreamLinks *links_ = nullptr;
  FramePtr frame_;
  PacketPtr packet_;
};

} // namespace orv
