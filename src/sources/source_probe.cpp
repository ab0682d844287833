/*
 * Turns one media file into a SourceRecord, or into the reason it was turned down. ProbeSource
 * opens the file with the caller's decoder and decodes a first picture. It rejects still pictures,
 * then fills a local record from the decoder's stream facts and its probe text through the helper
 * rules below, which fall back to fixed values when a fact is missing or out of range. Unless the
 * thumbnail is skipped, it then seeks to a tenth of the duration and fits the picture found there
 * into 100 x 80. Each return path closes the decoder first, and out is written only on Accepted.
 */
#include "sources/source_probe.h"

#include "core/path_shorten.h"
#include "core/rounding.h"
#include "media/ff_decoder.h"
#include "media/probe_text.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace orv {

namespace {

constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 80;
constexpr int kDisplayNameLimit = 45;
// Demuxers that read one still picture (or a numbered series of them), not a video.
bool IsStillImageFormat(const QString &formatName) {
  return formatName == QLatin1String("image2") || formatName.endsWith(QLatin1String("_pipe"));
}

} // namespace

QString ProbeResultText(ProbeResult result) {
  switch (result) {
  case ProbeResult::Accepted:
    return QStringLiteral("accepted");
  case ProbeResult::CannotOpen:
    return QStringLiteral("cannot open");
  case ProbeResult::NoVideo:
    return QStringLiteral("no video");
  case ProbeResult::SinglePicture:
    return QStringLiteral("single picture");
  }
  // Reached only for a value outside the four enumerators; the result is then an empty string.
  return {};
}

QString SourceDurationText(const QString &probeText) {
  const QString value =
      ProbeField(probeText, QStringLiteral("Duration: "), 51, ProbeStop::CommaOrLineEnd).left(8);
  static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
  return time.match(value).hasMatch() ? value : QStringLiteral("00:00:00");
}

QString SourceSizeText(const QString &probeText) {
  return ProbeField(probeText, QStringLiteral("File Size: "), 51, ProbeStop::LineEnd).toUpper();
}

bool IsSinglePictureDuration(const QString &probeText) {
  const int pos = ProbeKeyPosition(probeText, QStringLiteral("Duration: "));
  // 10 is the length of "Duration: ", so the 12 characters right after the key are compared with
  // the 0.04-second length.
  return pos >= 0 && probeText.mid(pos + 10, 12) == QLatin1String("00:00:00.040");
}

QString SourceVideoBitRate(const QString &probeText, int64_t videoBitRate) {
  QString rate = ProbeBitRateField(probeText);
  if (rate.endsWith(QLatin1String(" kb/s"))) rate.chop(5);
  // The stream's own rate, when between 1000 and 5,000,000 bit/s, replaces the text's value, cut
  // to whole kb/s: 2,345,678 gives "2345".
  if (videoBitRate > 1000 && videoBitRate < 5000000) rate = QString::number(videoBitRate / 1000);
  bool ok = false;
  const int kbps = rate.trimmed().toInt(&ok);
  // A rate above the range is a good source, not an unknown one: it takes the top.
  if (ok && kbps > 5000) return QStringLiteral("5000");
  // A text that is no number, or is below 200 kb/s, falls back to 1000: "150" gives "1000", and so
  // does an empty text.
  if (!ok || kbps < 200) return QStringLiteral("1000");
  return QString::number(kbps);
}

QString SourceAudioBitRate(int64_t audioBitRate) {
  const QString rate = PointDecimal(static_cast<double>(audioBitRate) / 1000.0);
  // The rate is divided to kb/s before formatting, so 128000 gives 128; a negative rate formats
  // with a minus sign and takes the default "128".
  return rate.contains(QLatin1Char('-')) ? QStringLiteral("128") : rate;
}

QString SourceFrameRateText(int32_t num, int32_t den) {
  if (num <= 0 || den <= 0) return QStringLiteral("0");
  QString text = QString::number(static_cast<double>(num) / den, 'f', 3);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  for (QChar &c : text)
    if (!c.isDigit()) c = QLatin1Char('.');
  return text;
}

QImage FitThumbnail(const QImage &picture) {
  QImage canvas(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  if (!picture.isNull()) {
    QImage fitted = picture;
    // Only a picture larger than the box on either side is shrunk, keeping its aspect; a smaller
    // one is centred at its own size.
    if (picture.width() > kThumbWidth || picture.height() > kThumbHeight)
      fitted =
          picture.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    // Centring offsets, for example a 200 x 100 picture: shrunk to 100 x 50, then drawn at (0, 15)
    // with black bands above and below.
    painter.drawImage((kThumbWidth - fitted.width()) / 2, (kThumbHeight - fitted.height()) / 2,
                      fitted.convertToFormat(QImage::Format_RGB32));
  }
  return canvas.convertToFormat(QImage::Format_BGR888);
}

ProbeResult ProbeSource(TFFDecoder &decoder, const QString &file, SourceRecord &out,
                        ThumbnailMode thumbnail) {
  // Each call of the decoder is bounded by its work budget, so a broken file is given up on
  // after a bounded amount of reading, however slow the disk.
  if (!decoder.LoadFile(file)) {
    decoder.CloseFile();
    return ProbeResult::CannotOpen;
  }
  if (!decoder.Decode(-1)) {
    decoder.CloseFile();
    return ProbeResult::NoVideo;
  }
  const QString text = decoder.GetFileInfoText();
  // A picture file opened by an image reader is no video even when its length is unknown.
  if (IsSinglePictureDuration(text) || IsStillImageFormat(decoder.FormatName())) {
    decoder.CloseFile();
    return ProbeResult::SinglePicture;
  }

  const TVideoStreamInfo video = decoder.VideoStreamInfo();
  const TAudioStreamInfo audio = decoder.AudioStreamInfo();
  SourceRecord item;
  item.AudioChannels = audio.Channels;
  item.AspectRatio = video.DisplayAspectRatio;
  item.Selected = 0;
  item.FileName = file;
  item.DisplayName = ShortenPath(file, kDisplayNameLimit);
  item.DurationText = SourceDurationText(text);
  item.SizeText = SourceSizeText(text);
  item.VideoCodec = ProbeCodecWord(text, QStringLiteral("Video: "));
  item.AudioCodec = ProbeCodecWord(text, QStringLiteral("Audio: "));
  item.Width = video.Width;
  item.Height = video.Height;
  item.VideoStreamIndex = decoder.VideoStreamIndex();
  item.Duration = decoder.FileStreamInfo().Duration;

  item.VideoBitRate = SourceVideoBitRate(text, video.BitRate);
  item.AudioBitRate = SourceAudioBitRate(audio.BitRate);
  item.FrameRateText = SourceFrameRateText(video.FrameRateNum, video.FrameRateDen);
  item.FrameRateNum = video.FrameRateNum;
  item.FrameRateDen = video.FrameRateDen;
  item.BaseRateNum = video.BaseRateNum;
  item.BaseRateDen = video.BaseRateDen;
  if (thumbnail == ThumbnailMode::Skip) {
    decoder.CloseFile();
    out = std::move(item);
    return ProbeResult::Accepted;
  }

  // A tenth of the stream duration, rounded half to even and never below 0: a duration of 600000
  // seeks to 60000, a negative one to 0.
  decoder.Seek(std::max<int64_t>(RoundHalfEven(static_cast<double>(item.Duration) * 0.1), 0));

  // Should no later picture come, the one already decoded serves.
  decoder.Decode(-1);
  decoder.SetHookBitsPixel(32);
  QImage picture;
  // When no picture can be copied, FitThumbnail gets a null image and the thumbnail is plain
  // black.
  item.Thumbnail = FitThumbnail(decoder.CopyPicture(picture) ? picture : QImage());
  decoder.CloseFile();
  out = std::move(item);
  return ProbeResult::Accepted;
}

} // namespace orv
