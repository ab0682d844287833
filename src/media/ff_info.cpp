/*
 * Opens the file with the given decoder, copies its probe text and stream details, and closes it
 * again before any facts are built. The facts then come from three places: fields cut out of the
 * probe text, numbers from the video and audio stream details, and the file's own name and
 * last-write time. Frame rate and audio bit rate get the locale's decimal separator. The caller's
 * facts are only assigned at the very end, so a file that fails to open leaves them as they were.
 */
#include "media/ff_info.h"

#include "media/ff_decoder.h"
#include "media/probe_text.h"

#include <QDateTime>
#include <QFileInfo>

namespace orv {

namespace {

// The value of one key up to a comma or the line's end, within 51 characters of the key.
QString Value(const QString &text, const QString &key) {
  // Returns the probe text's value for key, cut at the first comma or line end and looked for no
  // further than 51 characters past the key.
  return ProbeField(text, key, 51, ProbeStop::CommaOrLineEnd);
}

// Swaps every point for the locale's decimal separator, so "29.97" becomes "29,97" under a locale
// that writes decimals with a comma.
QString LocaleDecimal(const QString &pointText, const QLocale &locale) {
  QString text = pointText;
  return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

// "#.##": at most two decimals, none when they are zero.
QString TwoDecimals(double value) {
  // Worked through: 25.0 gives "25.00", loses both zeros to "25." and then the point to "25".
  // 29.97 stays "29.97", and 23.5 gives "23.5". The zero loop stops at the point, so integer zeros
  // such as those in "100." survive.
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

} // namespace

bool ReadVideoInfo(TFFDecoder &decoder, const QString &fileName, VideoInfoFacts &facts,
                   const QLocale &locale) {
  // The decoder is closed even when loading fails, so it is left closed whichever way this
  // returns.
  if (!decoder.LoadFile(fileName)) {
    decoder.CloseFile();
    return false;
  }
  const QString text = decoder.GetFileInfoText();
  const TVideoStreamInfo video = decoder.VideoStreamInfo();
  const TAudioStreamInfo audio = decoder.AudioStreamInfo();
  decoder.CloseFile();

  VideoInfoFacts f;
  // From the path itself: the probe text's line would be cut at a comma in the name.
  f.FileName = QFileInfo(fileName).fileName();
  f.Duration = Value(text, QStringLiteral("Duration: "));
  f.BitRate = ProbeBitRateField(text);
  // The video stream's own bit rate replaces the probe text's field only between 1 and 5000 kbps,
  // exclusive. For example, 2500000 becomes "2500 kbps".
  if (video.BitRate > 1000 && video.BitRate < 5000000)
    f.BitRate = QString::number(video.BitRate / 1000) + QStringLiteral(" kbps");
  f.FileSize = Value(text, QStringLiteral("File Size: "));
  const QDateTime written = QFileInfo(fileName).lastModified().toLocalTime();
  f.Date = written.toString(QStringLiteral("yyyy-MM-dd,HH:mm:ss"));
  f.VideoCodec = ProbeCodecWord(text, QStringLiteral("Video: "));
  f.Resolution = QStringLiteral("%1 X %2 pixels").arg(video.Width).arg(video.Height);
  // A zero denominator gives 0, shown as "0 fps". 30000/1001 gives 29.97 and "29.97 fps".
  const double fps =
      video.FrameRateDen > 0 ? static_cast<double>(video.FrameRateNum) / video.FrameRateDen : 0.0;
  f.FrameRate = LocaleDecimal(TwoDecimals(fps), locale) + QStringLiteral(" fps");
  f.AudioCodec = ProbeCodecWord(text, QStringLiteral("Audio: "));

  const QString audioRate = PointDecimal(static_cast<double>(audio.BitRate) / 1000.0);
  // A minus sign means a negative number. The field then stays empty, and the same holds for the
  // sample rate and channel count below.
  if (!audioRate.contains(QLatin1Char('-')))
    f.AudioBitRate = LocaleDecimal(audioRate, locale) + QStringLiteral(" kbps");
  const QString sampleRate = QString::number(audio.SampleRate);
  if (!sampleRate.contains(QLatin1Char('-'))) f.SampleRate = sampleRate + QStringLiteral(" Hz");
  const QString channels = QString::number(audio.Channels);
  if (!channels.contains(QLatin1Char('-'))) f.Channels = channels;
  facts = f;
  return true;
}

} // namespace orv
