#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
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

class PictureFile {
public:
  // Pictures larger than this are refused rather than decoded into hundreds of megabytes.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = 40'000'000;
  // Decoded frames kept per file.
  static constexpr int64_t kCacheBytes = 64 << 20;

  // Opens path and decodes its first frame (and every frame the cache can hold). Null with
  // *error saying why when the file cannot be used at all.
  static std::shared_ptr<const PictureFile> Open(const QString &path, QString *error);

  const QString &Path() const { return path_; }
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
  explicit PictureFile(QString path);
  // Reads the next frame of the sequential reader; false at the end or on a fault.
  bool ReadNext(PictureFrame &out, QString *error) const;
  bool Reopen(QString *error) const;

  QString path_;
  int32_t count_ = 0;
  int32_t delay_ = 3;

  mutable std::mutex mutex_; // guards everything below
  mutable std::unique_ptr<Reader> reader_;
  mutable int32_t next_ = 0;                 // index the sequential reader gives next
  mutable std::vector<PictureFrame> cached_; // frames 0 .. cached_.size() - 1
  mutable QString damage_;
};

} // namespace orv
