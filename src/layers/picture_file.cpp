#include "layers/picture_file.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <optional>

#include "layers/compositing.h"

namespace orv {

namespace {

// The delay of a GIF's first frame in hundredths, as the file declares it. Qt's reader turns
// a declared 0 into 100 ms, as browsers do; here a 0 means "as fast as allowed".
std::optional<int> GifFirstDelay(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(1 << 20); // the first frame's extension comes early
  const auto byte = [&](qsizetype at) { return at < head.size() ? int(uchar(head[at])) : -1; };
  if (!head.startsWith("GIF8")) return std::nullopt;
  qsizetype at = 13;
  if (byte(10) & 0x80) at += 3 * (qsizetype(2) << (byte(10) & 7)); // global colour table
  const auto skipSubBlocks = [&] {
    for (int n = byte(at); n > 0; n = byte(at)) at += n + 1;
    ++at;
  };
  while (at < head.size()) {
    const int kind = byte(at);
    if (kind == 0x21) {
      if (byte(at + 1) == 0xF9 && byte(at + 2) >= 4 && byte(at + 5) >= 0)
        return byte(at + 4) | byte(at + 5) << 8;
      at += 2;
      skipSubBlocks();
    } else {
      return std::nullopt; // an image (or the end) before any timing
    }
  }
  return std::nullopt;
}

// The format of a picture in one of the common formats, told by its first bytes; empty for
// anything else.
QByteArray CommonFormat(const QByteArray &head) {
  if (head.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return "webp";
  if (head.startsWith("BM")) return "bmp";
  return {};
}

// Bytes of one frame as held: the picture and its mask, three bytes a pixel, lines padded to 4.
int64_t FrameBytes(QSize size) {
  return 2 * ((3 * int64_t(size.width()) + 3) / 4 * 4) * size.height();
}

bool EndsWithGifTrailer(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 1 || !file.seek(file.size() - 1))
    return false;
  return file.read(1) == ";";
}

} // namespace

struct PictureFile::Reader {
  QFile file;
  QImageReader reader;
};

PictureFile::PictureFile(QString path, OpenOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

// Qt's readers refuse a picture whose decoded pixels would pass their allocation limit (128 MiB
// in Qt 6.4: some 33 million pixels at four bytes each), with no more than "Unable to read
// image data". The limit is raised once to what the widest pixels they make (four float
// channels, 16 bytes) take at the largest size drawn, so that the size rule is the one that
// refuses. Qt keeps one limit for the process.
void PictureFile::AllowLargestPictures() {
  static const bool raised = [] {
    constexpr int64_t kWidestPixelBytes = 16;
    const int neededMiB = int((kMaxPixels * kWidestPixelBytes + (1 << 20) - 1) >> 20);
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < neededMiB) QImageReader::setAllocationLimit(neededMiB);
    return true;
  }();
  (void)raised;
}

QString PictureFile::SizeFault(QSize size) {
  if (size.width() <= kMaxSide && size.height() <= kMaxSide &&
      int64_t(size.width()) * size.height() <= kMaxPixels)
    return {};
  return QStringLiteral("the picture is %1 x %2 pixels; at most %3 pixels a side and %4 "
                        "million pixels are drawn")
      .arg(size.width())
      .arg(size.height())
      .arg(kMaxSide)
      .arg(kMaxPixels / 1000000);
}
PictureFile::~PictureFile() = default;

PictureFrame PictureFile::Compose(const QImage &image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  PictureFrame frame;
  QImage onWhite(argb.size(), QImage::Format_RGB32);
  onWhite.fill(Qt::white);
  {
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, argb);
  }
  frame.Picture = onWhite.convertToFormat(QImage::Format_BGR888);
  frame.Mask = QImage(argb.size(), QImage::Format_BGR888);
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
    uchar *dst = frame.Mask.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      const uchar a = static_cast<uchar>(qAlpha(src[x]));
      dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = a;
    }
  }
  return frame;
}

bool PictureFile::Reopen(QString *error) const {
  AllowLargestPictures();
  reader_ = std::make_unique<Reader>();
  reader_->file.setFileName(path_);
  next_ = 0;
  if (!reader_->file.open(QIODevice::ReadOnly)) {
    *error = reader_->file.errorString();
    reader_.reset();
    return false;
  }
  if (options_.commonFormatsOnly) {
    const QByteArray format = CommonFormat(reader_->file.peek(12));
    if (format.isEmpty()) {
      *error = QStringLiteral("not a PNG, JPEG, GIF, WebP or BMP picture");
      reader_.reset();
      return false;
    }
    reader_->reader.setAutoDetectImageFormat(false);
    reader_->reader.setFormat(format);
  }
  reader_->reader.setDevice(&reader_->file);
  reader_->reader.setAutoTransform(true); // photos stand as they were taken
  if (!reader_->reader.canRead()) {
    *error = QStringLiteral("not a picture in a format that can be read");
    reader_.reset();
    return false;
  }
  const QSize size = reader_->reader.size();
  if (const QString fault = SizeFault(size); !fault.isEmpty()) {
    *error = fault;
    reader_.reset();
    return false;
  }
  return true;
}

bool PictureFile::ReadNext(PictureFrame &out, QString *error) const {
  if (!reader_ && !Reopen(error)) return false;
  const QImage image = reader_->reader.read();
  if (image.isNull()) {
    *error = reader_->reader.errorString();
    reader_.reset(); // a reader that failed once is not trusted to go on
    return false;
  }
  if (int64_t(image.width()) * image.height() > kMaxPixels) {
    *error = QStringLiteral("a frame is %1 x %2 pixels, too large to draw")
                 .arg(image.width())
                 .arg(image.height());
    reader_.reset();
    return false;
  }
  ++next_;
  decodedSize_ = image.size();
  out = Compose(image);
  if (options_.reduceTo.isValid() && out.Picture.size() != options_.reduceTo) {
    // Made as the layer would make it at that size when drawing: the same pixels result.
    PictureFrame reduced{NewWorkPicture(options_.reduceTo.width(), options_.reduceTo.height()),
                         NewWorkPicture(options_.reduceTo.width(), options_.reduceTo.height())};
    Resize(out.Picture, reduced.Picture);
    Resize(out.Mask, reduced.Mask);
    out = std::move(reduced);
  }
  return true;
}

std::optional<PictureFile::Header> PictureFile::Peek(const QString &path,
                                                     const OpenOptions &options, QString *error) {
  QString ignored;
  if (!error) error = &ignored;
  PictureFile file(path, options);
  std::lock_guard lock(file.mutex_);
  if (!file.Reopen(error)) return std::nullopt;
  Header header;
  header.size = file.reader_->reader.size();
  // The size is the file's; a photo turned upright stands the other way.
  if (file.reader_->reader.transformation() & QImageIOHandler::TransformationRotate90)
    header.size.transpose();
  header.frames = std::max(1, file.reader_->reader.imageCount());
  return header;
}

int32_t PictureFile::KeptFrames(QSize held, int32_t frames) {
  const int64_t fit = std::max<int64_t>(1, kCacheBytes / std::max<int64_t>(1, FrameBytes(held)));
  return int32_t(std::min<int64_t>(std::max(1, frames), fit));
}

std::shared_ptr<const PictureFile> PictureFile::Open(const QString &path, QString *error,
                                                     const OpenOptions &options) {
  QString ignored;
  if (!error) error = &ignored;
  std::shared_ptr<PictureFile> file(new PictureFile(path, options));
  std::lock_guard lock(file->mutex_);
  ++openCount_;
  if (!file->Reopen(error)) return nullptr;
  const int declared = file->reader_->reader.imageCount();
  PictureFrame first;
  if (!file->ReadNext(first, error)) return nullptr;
  file->ownSize_ = file->decodedSize_;
  // The delay after the first frame stands for the whole animation.
  int delay = (file->reader_ ? file->reader_->reader.nextImageDelay() : 0) / 10;
  if (const auto gifDelay = file->reader_ && file->reader_->reader.format() == "gif"
                                ? GifFirstDelay(path)
                                : std::nullopt)
    delay = *gifDelay;
  file->delay_ = std::max(3, delay);
  // Qt's reader shows a GIF cut short as if whole, its last frame half drawn.
  const bool gif = file->reader_ && file->reader_->reader.format() == "gif";
  int64_t bytes = first.Picture.sizeInBytes() + first.Mask.sizeInBytes();
  file->cached_.push_back(std::move(first));
  file->count_ = std::max(1, declared);

  // Decode on while the frames fit: the true count of a damaged file shows here.
  while (int32_t(file->cached_.size()) < file->count_) {
    if (bytes + bytes / int64_t(file->cached_.size()) > kCacheBytes) break;
    PictureFrame frame;
    QString why;
    if (!file->ReadNext(frame, &why)) {
      file->damage_ = QStringLiteral("only %1 of %2 frames could be read (%3)")
                          .arg(file->cached_.size())
                          .arg(file->count_)
                          .arg(why);
      file->count_ = int32_t(file->cached_.size());
      break;
    }
    bytes += frame.Picture.sizeInBytes() + frame.Mask.sizeInBytes();
    file->cached_.push_back(std::move(frame));
  }
  if (gif && file->damage_.isEmpty() && !EndsWithGifTrailer(path))
    file->damage_ = QStringLiteral("the file is cut short: its last frame may be incomplete "
                                   "and later frames are lost");
  return file;
}

QString PictureFile::Damage() const {
  std::lock_guard lock(mutex_);
  return damage_;
}

bool PictureFile::Frame(int32_t index, PictureFrame &out, QString *error) const {
  QString ignored;
  if (!error) error = &ignored;
  if (index < 0 || index >= count_) {
    *error = QStringLiteral("the file has no frame %1").arg(index);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (size_t(index) < cached_.size()) {
    out = cached_[size_t(index)];
    return true;
  }
  // Beyond the cache: step the sequential reader there, from the start when it is past it.
  if (!reader_ || next_ > index) {
    if (!Reopen(error)) return false;
    if (reader_->reader.jumpToImage(index)) next_ = index;
  }
  PictureFrame frame;
  while (next_ <= index)
    if (!ReadNext(frame, error)) {
      damage_ = QStringLiteral("frame %1 could not be read (%2)").arg(index).arg(*error);
      return false;
    }
  out = std::move(frame);
  return true;
}

} // namespace orv
