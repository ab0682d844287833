/*
 * Turns option text written in the style of the media command-line tool into fields of an output
 * or input job. SplitOptionText cuts the text into words. ParseOutputOptions then reads each
 * "-name" word: it handles five flag options itself and looks every other name up in a table of
 * setters, each of which parses the following word into the job. ParseInputOptions accepts only
 * four names, and afterwards checks that rate, channels and sample format come with -f waveinput.
 * Parsing stops at the first bad word with a message in error, and fields already set stay in the
 * job.
 */
#include "media/encoder_options.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/parseutils.h>
}

#include <functional>
#include <map>

namespace orv {

// Double quotes toggle a quoted run in which spaces are kept; the quote characters themselves are
// dropped. So `-vf "a b"` gives the words "-vf" and "a b", `x"y z"w` gives "xy zw", and `""` gives
// an empty word because a quote starts a word. On an unterminated quote, words keeps what was
// split so far.
bool SplitOptionText(const QString &text, QStringList &words, QString &error) {
  words.clear();
  QString word;
  bool inWord = false;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && c.isSpace()) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    error = QStringLiteral("Unterminated quote in the option text");
    return false;
  }
  if (inWord) words << word;
  return true;
}

namespace {

// "2000k", "12.2k", "1150000", "1.5M" in bits per second.
bool ReadBitRate(const QString &value, int64_t &bits) {
  QString digits = value;
  double scale = 1.0;
  if (digits.endsWith(u'k') || digits.endsWith(u'K')) {
    scale = 1e3;
    digits.chop(1);
  } else if (digits.endsWith(u'M')) {
    scale = 1e6;
    digits.chop(1);
  }
  bool ok = false;
  const double v = digits.toDouble(&ok);
  // The bound is checked before scaling, so the largest result, 1e12 * 1e6, still fits in int64_t.
  if (!ok || v < 0 || v > 1e12) return false;
  bits = static_cast<int64_t>(v * scale + 0.5);
  return true;
}

// Both bounds are inclusive; out is left untouched on failure.
bool ReadInt(const QString &value, int &out, int low, int high) {
  bool ok = false;
  const int v = value.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  out = v;
  return true;
}

bool ReadInt(const QString &value, int &out, IntRange range) {
  return ReadInt(value, out, range.Low, range.High);
}

bool ReadStrict(const QString &value, int &out) {
  // The names cover exactly the range -2..2 that the numeric fallback accepts.
  static const std::map<QString, int> names = {
      {"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
  const auto it = names.find(value);
  if (it != names.end()) {
    out = it->second;
    return true;
  }
  return ReadInt(value, out, -2, 2);
}

bool ReadSize(const QString &value, int &width, int &height) {
  return av_parse_video_size(&width, &height, value.toUtf8().constData()) >= 0 && width > 0 &&
         height > 0;
}

// Reads "input:stream" with input 0 or 1. "1:a" gives Input 1, Kind 'a' and Stream -1 (every audio
// stream), while "0:3" gives Kind 0 and Stream 3.
bool ReadMap(const QString &value, StreamMap &map) {
  const QStringList parts = value.split(u':');
  if (parts.size() != 2 || !ReadInt(parts[0], map.Input, 0, 1)) return false;
  if (parts[1] == u"v" || parts[1] == u"a") {
    map.Kind = parts[1][0].toLatin1();
    map.Stream = -1;
    return true;
  }
  map.Kind = 0;
  return ReadInt(parts[1], map.Stream, 0, 1000);
}

// "pal-vcd", "ntsc-dvd" and the like.
bool ApplyTarget(const QString &value, OutputJob &job) {
  // With no dash, indexOf gives -1 and left(-1) returns the whole string, so dash <= 0 rejects
  // both a missing dash and a leading one. "pal-vcd" gives dash 3, norm "pal" and kind "vcd".
  const int dash = value.indexOf(u'-');
  const QString norm = value.left(dash);
  const QString kind = value.mid(dash + 1);
  if (dash <= 0 || (norm != u"pal" && norm != u"ntsc") || (kind != u"vcd" && kind != u"dvd"))
    return false;
  ApplyDiscTarget(norm == u"pal" ? DiscNorm::Pal : DiscNorm::Ntsc,
                  kind == u"vcd" ? DiscKind::Vcd : DiscKind::Dvd, job);
  return true;
}

using Setter = std::function<bool(const QString &, OutputJob &)>;

const std::map<QString, Setter> &OutputSetters() {
  // Built once on the first call. Aliases are assigned the same setter, so "c:v", "codec:v" and
  // "vcodec" behave identically.
  static const std::map<QString, Setter> setters = [] {
    std::map<QString, Setter> s;
    const Setter videoCodec = [](const QString &v, OutputJob &j) {
      j.VideoCodec = v;
      return !v.isEmpty();
    };
    const Setter audioCodec = [](const QString &v, OutputJob &j) {
      j.AudioCodec = v;
      return !v.isEmpty();
    };
    // The codec name is stored even when empty, and the setter then reports failure.
    s["c:v"] = s["codec:v"] = s["vcodec"] = videoCodec;
    s["c:a"] = s["codec:a"] = s["acodec"] = audioCodec;
    s["c"] = s["codec"] = [](const QString &v, OutputJob &j) {
      j.VideoCodec = j.AudioCodec = v;
      return !v.isEmpty();
    };
    const Setter videoRate = [](const QString &v, OutputJob &j) {
      return ReadBitRate(v, j.VideoBitRate);
    };
    s["b:v"] = s["b"] = s["vb"] = videoRate;
    s["b:a"] =
        s["ab"] = [](const QString &v, OutputJob &j) { return ReadBitRate(v, j.AudioBitRate); };
    s["maxrate"] = s["maxrate:v"] = [](const QString &v, OutputJob &j) {
      return ReadBitRate(v, j.VideoMaxRate);
    };
    s["minrate"] = s["minrate:v"] = [](const QString &v, OutputJob &j) {
      return ReadBitRate(v, j.VideoMinRate);
    };
    s["bufsize"] = s["bufsize:v"] = [](const QString &v, OutputJob &j) {
      return ReadBitRate(v, j.VideoBufferSize);
    };
    s["g"] = [](const QString &v, OutputJob &j) { return ReadInt(v, j.GopSize, 0, 100000); };
    // QScale is written before it is checked, so a rejected value still stays in the job.
    s["qscale"] = s["qscale:v"] = s["q"] = s["q:v"] = [](const QString &v, OutputJob &j) {
      bool ok = false;
      j.QScale = v.toDouble(&ok);
      return ok && j.QScale >= 0 && j.QScale <= 255;
    };
    s["s"] = [](const QString &v, OutputJob &j) { return ReadSize(v, j.Width, j.Height); };
    s["pix_fmt"] = [](const QString &v, OutputJob &j) {
      j.PixelFormat = v;
      return !v.isEmpty();
    };
    s["r"] = [](const QString &v, OutputJob &j) {
      return ReadFrameRate(v, j.FrameRateNum, j.FrameRateDen);
    };
    s["aspect"] = [](const QString &v, OutputJob &j) {
      return ReadAspect(v, j.AspectNum, j.AspectDen);
    };
    s["vf"] = s["filter:v"] = [](const QString &v, OutputJob &j) {
      j.VideoFilters = v;
      return true;
    };
    s["tag:v"] = s["vtag"] = [](const QString &v, OutputJob &j) {
      const QByteArray b = v.toLatin1();
      if (b.size() != 4) return false;
      // Packs four Latin-1 characters with the first in the lowest byte: "abcd" puts 'a' in bits
      // 0..7 and 'd' in bits 24..31.
      j.VideoTag = uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 |
                   uint32_t(uint8_t(b[2])) << 16 | uint32_t(uint8_t(b[3])) << 24;
      return true;
    };
    s["vstrict"] =
        s["strict:v"] = [](const QString &v, OutputJob &j) { return ReadStrict(v, j.VideoStrict); };
    s["astrict"] =
        s["strict:a"] = [](const QString &v, OutputJob &j) { return ReadStrict(v, j.AudioStrict); };
    // On a bad value the && stops after the video field, so the audio field is left unchanged.
    s["strict"] = [](const QString &v, OutputJob &j) {
      return ReadStrict(v, j.VideoStrict) && ReadStrict(v, j.AudioStrict);
    };
    s["ac"] = [](const QString &v, OutputJob &j) { return ReadInt(v, j.Channels, kChannelsRange); };
    s["ar"] = [](const QString &v, OutputJob &j) {
      return ReadInt(v, j.SampleRate, kSampleRateRange);
    };
    s["sample_fmt"] = [](const QString &v, OutputJob &j) {
      j.SampleFormat = v;
      return !v.isEmpty();
    };
    s["vol"] = [](const QString &v, OutputJob &j) { return ReadInt(v, j.Volume, kVolumeRange); };
    s["threads"] = [](const QString &v, OutputJob &j) {
      // "auto" maps to 0 threads; any other value must be a number in kThreadsRange.
      if (v == u"auto") {
        j.Threads = 0;
        return true;
      }
      return ReadInt(v, j.Threads, kThreadsRange);
    };
    s["t"] = [](const QString &v, OutputJob &j) {
      int64_t us = 0;
      // The last argument makes the text a duration such as "90" or "00:01:30.5", in microseconds;
      // zero and negative lengths are refused.
      if (av_parse_time(&us, v.toUtf8().constData(), 1) < 0 || us <= 0) return false;
      j.DurationUs = us;
      return true;
    };
    s["map"] = [](const QString &v, OutputJob &j) {
      StreamMap map;
      if (!ReadMap(v, map)) return false;
      // Each -map appends, so repeated maps accumulate in order.
      j.Maps << map;
      return true;
    };
    s["f"] = [](const QString &v, OutputJob &j) {
      j.FormatName = v;
      return !v.isEmpty();
    };
    s["target"] = ApplyTarget;
    // Encoder-private options are passed through untouched. The key drops any ":v" suffix, so
    // "-profile:v high" is stored as ("profile", "high"), and repeats are appended, not replaced.
    for (const char *name : {"crf", "preset", "cpu-used", "deadline", "row-mt", "profile:v",
                             "rc_mode", "qp", "rc", "cq", "global_quality"}) {
      const QString key = QString::fromLatin1(name).section(u':', 0, 0);
      s[QString::fromLatin1(name)] = [key](const QString &v, OutputJob &j) {
        j.VideoCodecOptions.append({key, v});
        return !v.isEmpty();
      };
    }
    s["movflags"] = [](const QString &v, OutputJob &j) {
      j.MuxerOptions.append({QStringLiteral("movflags"), v});
      return !v.isEmpty();
    };
    return s;
  }();
  return setters;
}

} // namespace

// Words are applied left to right, so a later option overwrites an earlier one. Options after
// -target can adjust its preset, while options before it may be overwritten.
bool ParseOutputOptions(const QString &text, OutputJob &job, QString &error) {
  QStringList words;
  if (!SplitOptionText(text, words, error)) return false;
  for (int i = 0; i < words.size(); ++i) {
    const QString &word = words[i];
    // A lone "-" is refused like any word without a dash.
    if (!word.startsWith(u'-') || word.size() < 2) {
      error = QStringLiteral("Unable to understand '%1' in the option text").arg(word);
      return false;
    }
    const QString name = word.mid(1);
    // The five flag options take no value and are tested before the setter table, which does not
    // hold them.
    if (name == u"an") {
      job.NoAudio = true;
      continue;
    }
    if (name == u"vn") {
      job.NoVideo = true;
      continue;
    }
    if (name == u"sn") {
      job.NoSubtitles = true;
      continue;
    }
    if (name == u"y") {
      job.Overwrite = true;
      continue;
    }
    if (name == u"shortest") {
      job.Shortest = true;
      continue;
    }
    const auto &setters = OutputSetters();
    const auto it = setters.find(name);
    if (it == setters.end()) {
      error = QStringLiteral("Unrecognized option '%1'").arg(name);
      return false;
    }
    if (i + 1 >= words.size()) {
      error = QStringLiteral("Missing argument for option '%1'").arg(name);
      return false;
    }
    // The value word is taken whatever it looks like, so "-strict -1" reads -1 as the value.
    const QString &value = words[++i];
    if (!it->second(value, job)) {
      error = QStringLiteral("Invalid value '%1' for option '%2'").arg(value, name);
      return false;
    }
  }
  return true;
}

bool ParseInputOptions(const QString &text, InputJob &job, QString &error) {
  QStringList words;
  if (!SplitOptionText(text, words, error)) return false;
  bool haveRate = false, haveChannels = false, haveFormat = false;
  for (int i = 0; i < words.size(); ++i) {
    const QString &word = words[i];
    const QString name = word.mid(1);
    if (!word.startsWith(u'-') || word.size() < 2) {
      error = QStringLiteral("Unable to understand '%1' in the option text").arg(word);
      return false;
    }
    if (name != u"f" && name != u"ar" && name != u"ac" && name != u"sample_fmt") {
      error = QStringLiteral("Unrecognized option '%1'").arg(name);
      return false;
    }
    if (i + 1 >= words.size()) {
      error = QStringLiteral("Missing argument for option '%1'").arg(name);
      return false;
    }
    const QString &value = words[++i];
    bool ok = true;
    if (name == u"f") {
      job.FormatName = value;
      job.WaveInput = value == u"waveinput";
    } else if (name == u"ar") {
      // Unlike the output options, the input rate and channel count have fixed bounds here.
      ok = ReadInt(value, job.SampleRate, 1000, 384000);
      haveRate = true;
    } else if (name == u"ac") {
      ok = ReadInt(value, job.Channels, 1, 8);
      haveChannels = true;
    } else {
      job.SampleFormat = value;
      haveFormat = true;
      // The format is stored before the check, and only "s16" is accepted.
      ok = value == u"s16";
    }
    if (!ok) {
      error = QStringLiteral("Invalid value '%1' for option '%2'").arg(value, name);
      return false;
    }
  }
  // The demuxers read their own rate and layout; only the wave input takes them from here.
  if (!job.WaveInput && (haveRate || haveChannels || haveFormat)) {
    error = QStringLiteral("Options -ar, -ac and -sample_fmt of an input need -f waveinput");
    return false;
  }
  return true;
}

bool ReadFrameRate(const QString &value, int &num, int &den) {
  // The short names of the NTSC rates mean the exact rates, not 2997/100.
  static const struct {
    const char *text;
    int num;
  } ntsc[] = {{"23.97", 24000},  {"23.976", 24000}, {"29.97", 30000},
              {"47.952", 48000}, {"59.94", 60000},  {"119.88", 120000}};
  // The value is trimmed for this lookup, so " 29.97 " gives 30000/1001.
  for (const auto &rate : ntsc)
    if (value.trimmed() == QLatin1String(rate.text)) {
      num = rate.num;
      den = 1001;
      return true;
    }
  AVRational q{0, 0};
  // Other forms, such as "25" or "30000/1001", go to the library parser, and a rate that is not
  // positive is refused.
  if (av_parse_video_rate(&q, value.toUtf8().constData()) < 0 || q.num <= 0) return false;
  num = q.num;
  den = q.den;
  return true;
}

bool ReadAspect(const QString &value, int &num, int &den) {
  AVRational q{0, 0};
  // A decimal aspect is approximated by a fraction whose terms are at most 255; "16:9" stays 16/9.
  if (av_parse_ratio(&q, value.toUtf8().constData(), 255, 0, nullptr) < 0 || q.num <= 0 ||
      q.den <= 0)
    return false;
  num = q.num;
  den = q.den;
  return true;
}

// The VCD and DVD presets of the command-line tool, with the norm's size and rate.
void ApplyDiscTarget(DiscNorm norm, DiscKind kind, OutputJob &job) {
  const bool pal = norm == DiscNorm::Pal;
  job.FormatName = kind == DiscKind::Vcd ? QStringLiteral("vcd") : QStringLiteral("dvd");
  // NTSC uses 30000/1001 frames per second; PAL uses 25/1.
  job.FrameRateNum = pal ? 25 : 30000;
  job.FrameRateDen = pal ? 1 : 1001;
  job.GopSize = pal ? 15 : 18;
  if (kind == DiscKind::Vcd) {
    job.VideoCodec = QStringLiteral("mpeg1video");
    job.AudioCodec = QStringLiteral("mp2");
    job.Width = 352;
    job.Height = pal ? 288 : 240;
    job.VideoBitRate = job.VideoMaxRate = job.VideoMinRate = 1150000;
    // 40 KiB expressed in bits: 327680.
    job.VideoBufferSize = 40 * 1024 * 8;
    job.AudioBitRate = 224000;
    job.SampleRate = 44100;
    job.Channels = 2;
    job.PacketSize = 2324;
    // Evaluates to 1411200.
    job.MuxRate = 2352 * 75 * 8;
    // Evaluates to 39600 * 1000000 / 90000 = 440000 microseconds.
    job.MuxPreloadUs = (36000 + 3 * 1200) * 1000000LL / 90000;
  } else {
    // The DVD branch leaves Channels unchanged, and the VCD branch leaves PixelFormat unchanged.
    job.VideoCodec = QStringLiteral("mpeg2video");
    job.AudioCodec = QStringLiteral("ac3");
    job.Width = 720;
    job.Height = pal ? 576 : 480;
    job.PixelFormat = QStringLiteral("yuv420p");
    job.VideoBitRate = 6000000;
    job.VideoMaxRate = 9000000;
    job.VideoMinRate = 0;
    // 224 KiB expressed in bits: 1835008.
    job.VideoBufferSize = 224 * 1024 * 8;
    job.PacketSize = 2048;
    job.MuxRate = 10080000;
    job.AudioBitRate = 448000;
    job.SampleRate = 48000;
  }
}

} // namespace orv
