#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The frames of one picture file, read through Qt's image readers (PNG, JPEG, BMP, GIF,
// WebP, TIFF, ICO and whatever the installed image plugins add), each composed over white
// with its alpha channel beside it as a grey mask.
//
// Small animations are decoded whole when the file is opened and kept, so that looping them
// decodes nothing again; frames beyond the memory budget are decoded when asked for. An open
// file is immutable to its users and may be shared by layer copies on several threads: the
// reader and the cache sit behind a lock.

namespace orv {

// One frame as the image layer holds it: both Format_BGR888, same size.
struct PictureFrame {
  QImage Picture; // drawn at 100 % over white
  QImage Mask;    // alpha as grey levels, 255 where the file has no alpha
};

// How a picture file is read.
struct PictureOpenOptions {
  // Only PNG, JPEG, GIF, WebP and BMP, told by the file's first bytes: files from elsewhere
  // reach no other decoder (a vector picture could pull in further files).
  bool commonFormatsOnly = false;
  // Every frame is reduced to this size as it is decoded; empty keeps the file's size.
  QSize reduceTo;
};

class PictureFile {
public:
  // Pictures larger than this are refused rather than decoded into hundreds of megabytes.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = 40'000'000;
  // Decoded frames kept per file.
  static constexpr int64_t kCacheBytes = 64 << 20;

  using OpenOptions = PictureOpenOptions;

  // What a file holds, read from its header without decoding a picture.
  struct Header {
    QSize size;         // of its frames in the file, turned as they are drawn
    int32_t frames = 1; // as the file declares them
  };
  static std::optional<Header> Peek(const QString &path, const OpenOptions &options,
                                    QString *error);
  // How many of `frames` frames of this size an open file decodes at once.
  static int32_t KeptFrames(QSize held, int32_t frames);

  // Opens path and decodes its first frame (and every frame the cache can hold). Null with
  // *error saying why when the file cannot be used at all.
  static std::shared_ptr<const PictureFile> Open(const QString &path, QString *error,
                                                 const OpenOptions &options = {});
  // Files opened by this process so far.
  static int64_t OpenCount() { return openCount_.load(); }

  // The message for a picture beyond kMaxSide or kMaxPixels, giving its size; empty when it is
  // within them.
  static QString SizeFault(QSize size);
  // Lets Qt's readers decode pictures up to the size limit above, which then is the one that
  // refuses (Qt's own limit would answer "Unable to read image data"). Call before a reader
  // reads on the thread that loads pictures, before other threads read any.
  static void AllowLargestPictures();

  const QString &Path() const { return path_; }
  // The size of the frames in the file; the frames given may be reduced (OpenOptions).
  QSize OwnSize() const { return ownSize_; }
  int32_t FrameCount() const { return count_; }
  // Hundredths of a second between frames, at least 3.
  int32_t FrameDelay() const { return delay_; }
  // What of the file could not be read ("only 7 of 10 frames could be read"); empty when
  // the whole file was read or was not read that far yet.
  QString Damage() const;

  // Frame index (0 .. FrameCount - 1). False with *error when it cannot be decoded.
  bool Frame(int32_t index, PictureFrame &out, QString *error) const;

  // Composes an image of any format over white and takes its alpha as the mask.
  static PictureFrame Compose(const QImage &image);

  ~PictureFile();

private:
  struct Reader;
  PictureFile(QString path, OpenOptions options);
  // Reads the next frame of the sequential reader; false at the end or on a fault.
  bool ReadNext(PictureFrame &out, QString *error) const;
  bool Reopen(QString *error) const;

  static inline std::atomic<int64_t> openCount_ = 0;

  QString path_;
  OpenOptions options_;
  QSize ownSize_;
  int32_t count_ = 0;
  int32_t delay_ = 3;

  mutable std::mutex mutex_; // guards everything below
  mutable std::unique_ptr<Reader> reader_;
  mutable int32_t next_ = 0;                 // index the sequential reader gives next
  mutable std::vector<PictureFrame> cached_; // frames 0 .. cached_.size() - 1
  mutable QString damage_;
  mutable QSize decodedSize_; // of the last frame read, before any reduction
};

} // namespace orv
