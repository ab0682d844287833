/*
 * Reports whether the media libraries loaded at run time match the headers the program was
 * compiled with, and whether the filters, encoders, decoders and muxers it relies on are
 * registered. MediaLibraryVersions pairs each library's compile-time version with the one the
 * loaded library reports. CheckVersions turns mismatches into text, and CheckComponents lists
 * absent components. CheckMediaLibraries runs the component check only once the versions pass.
 */
#include "media/library_check.h"

#include <QStringList>

#include <SDL2/SDL.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orv {

namespace {

// Versions are packed as AV_VERSION_INT: major from bit 16 up, minor in bits 8 to 15, micro in the
// low byte; for example 0x3A0D64 gives 58.13.100.
unsigned Major(unsigned v) {
  return v >> 16;
}
unsigned Minor(unsigned v) {
  return (v >> 8) & 0xff;
}

QString VersionText(unsigned v) {
  return QString("%1.%2.%3").arg(Major(v)).arg(Minor(v)).arg(v & 0xff);
}

} // namespace

std::vector<LibraryVersion> MediaLibraryVersions() {
  SDL_version linked;
  // SDL reports its versions as separate fields; both are repacked with AV_VERSION_INT below, so
  // every entry compares the same way.
  SDL_GetVersion(&linked);
  return {
      {"libavutil", LIBAVUTIL_VERSION_INT, avutil_version()},
      {"libavcodec", LIBAVCODEC_VERSION_INT, avcodec_version()},
      {"libavformat", LIBAVFORMAT_VERSION_INT, avformat_version()},
      {"libavfilter", LIBAVFILTER_VERSION_INT, avfilter_version()},
      {"libavdevice", LIBAVDEVICE_VERSION_INT, avdevice_version()},
      {"libswscale", LIBSWSCALE_VERSION_INT, swscale_version()},
      {"libswresample", LIBSWRESAMPLE_VERSION_INT, swresample_version()},
      {"SDL2", unsigned(AV_VERSION_INT(SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL)),
       unsigned(AV_VERSION_INT(linked.major, linked.minor, linked.patch))},
  };
}

QString CheckVersions(const std::vector<LibraryVersion> &libraries) {
  QStringList problems;
  for (const LibraryVersion &lib : libraries) {
    const bool sameMajor = Major(lib.running) == Major(lib.builtAgainst);
    // Micro is never compared, so built against 58.13.100 and running 58.13.99 passes, while
    // running 58.12.200 fails.
    const bool newEnough = Minor(lib.running) >= Minor(lib.builtAgainst);
    if (!sameMajor || !newEnough)
      problems << QString("%1 %2 found, %3 expected")
                      .arg(lib.name, VersionText(lib.running), VersionText(lib.builtAgainst));
  }
  // No problems joins to an empty string, which callers read as success.
  return problems.join("; ");
}

QString CheckComponents() {
  QStringList missing;
  for (const char *name : {"buffer", "buffersink", "abuffer", "abuffersink", "scale", "pad",
                           "format", "aformat", "aresample", "volume", "fps"})
    if (avfilter_get_by_name(name) == nullptr) missing << QString("filter %1").arg(name);
  for (const char *name : {"mpeg4", "aac", "pcm_s16le", "mpeg1video", "mpeg2video", "mp2"})
    if (avcodec_find_encoder_by_name(name) == nullptr) missing << QString("encoder %1").arg(name);
  // Decoders are looked up by codec id, so any decoder for the codec counts; a missing one is
  // reported by the id's name.
  for (AVCodecID id : {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC, AV_CODEC_ID_MP3})
    if (avcodec_find_decoder(id) == nullptr)
      missing << QString("decoder %1").arg(avcodec_get_name(id));
  for (const char *name : {"avi", "mp4", "matroska", "mpeg", "wav"})
    if (av_guess_format(name, nullptr, nullptr) == nullptr)
      missing << QString("muxer %1").arg(name);
  return missing.join(", ");
}

QString CheckMediaLibraries() {
  QString problem = CheckVersions(MediaLibraryVersions());
  // When the versions disagree only that is reported; components are looked up just when the
  // versions pass.
  if (problem.isEmpty()) problem = CheckComponents();
  return problem;
}

void QuietMediaLibraries() {
  // Merely setting the variable, even to an empty value, raises the level to informational
  // messages.
  av_log_set_level(qEnvironmentVariableIsSet("ORVANEL_MEDIA_LOG") ? AV_LOG_INFO : AV_LOG_ERROR);
}

} // namespace orv
