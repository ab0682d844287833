#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "cli/commands.h"
#include "media/ff_decoder.h"
#include "platform/native_name.h"
#include "sources/source_probe.h"

namespace orv::cli {

namespace {

// Every field of the record but the thumbnail, under its own name.
QJsonObject RecordJson(const SourceRecord &item) {
  return QJsonObject{
      {"Selected", item.Selected},
      {"DisplayName", item.DisplayName},
      {"FileName", item.FileName},
      {"DurationText", item.DurationText},
      {"SizeText", item.SizeText},
      {"FrameRateText", item.FrameRateText},
      {"VideoBitRate", item.VideoBitRate},
      {"AudioBitRate", item.AudioBitRate},
      {"AudioChannels", item.AudioChannels},
      {"AspectRatio", static_cast<double>(item.AspectRatio)},
      {"AudioCodec", item.AudioCodec},
      {"VideoCodec", item.VideoCodec},
      {"Width", item.Width},
      {"Height", item.Height},
      {"Duration", static_cast<qint64>(item.Duration)},
      {"VideoStreamIndex", item.VideoStreamIndex},
  };
}

// Probes each file as the source list would add it: paths are made absolute, a path given
// twice is refused the second time, and a file the list would not take is named on stderr
// with the reason. Prints a JSON array of {"record", "probeText"} for the accepted files.
int RunProbe(const QStringList &words) {
  QString unknownOption;
  const QStringList args = Operands(words, unknownOption);
  if (!unknownOption.isEmpty())
    Print(stderr, QStringLiteral("orvanel-cli probe: unknown option '%1' (put \"--\" before files "
                                 "whose names start with a dash)\n")
                      .arg(unknownOption));
  if (args.isEmpty() || !unknownOption.isEmpty()) {
    std::fputs("Usage: orvanel-cli probe [--] FILE...\n", stderr);
    return 2;
  }
  TFFDecoder decoder;
  QJsonArray results;
  QStringList seen;
  bool allAccepted = true;
  for (const QString &arg : args) {
    const QString path = AbsoluteName(arg);
    QString reason;
    SourceRecord item;
    if (seen.contains(path)) {
      reason = QStringLiteral("already listed");
    } else {
      const ProbeResult result = ProbeSource(decoder, path, item);
      if (result != ProbeResult::Accepted) reason = ProbeResultText(result);
      if (result == ProbeResult::CannotOpen && !decoder.LastError().isEmpty())
        reason += QStringLiteral(": ") + decoder.LastError(); // the library's own words
    }
    if (!reason.isEmpty()) {
      Print(stderr,
            QStringLiteral("orvanel-cli probe: ") + path + QStringLiteral(": ") + reason + u'\n');
      allAccepted = false;
      continue;
    }
    seen << path;
    // The probe closes the decoder; the text is read from a fresh open, as the list's
    // information window does.
    QString probeText;
    if (decoder.LoadFile(path)) probeText = decoder.GetFileInfoText();
    decoder.CloseFile();
    results.append(QJsonObject{{"record", RecordJson(item)}, {"probeText", probeText}});
  }
  std::fputs(QJsonDocument(results).toJson(QJsonDocument::Indented).constData(), stdout);
  return allAccepted ? 0 : 1;
}

} // namespace

extern const Command kProbeCommand = {
    "probe", "probe [--] FILE...", RunProbe, "describe sources as the source list reads them",
    "Prints a JSON array with one object per file: the source list's record (size, length,\n"
    "codecs, frame size and rate, audio) and the text of its information window, or the\n"
    "reason the list would refuse the file. Exits 1 when some file was refused.\n"
    "\n"
    "Options:\n"
    "  --  end of options: a file whose name starts with a dash may follow\n"
    "\n"
    "Example:\n"
    "  orvanel-cli probe clip.mp4 -- -odd-name.avi\n"};

} // namespace orv::cli
