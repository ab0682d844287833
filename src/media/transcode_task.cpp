#include "media/transcode_task.h"

#include <QFile>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orv {

namespace {

// Without the right to raise a thread's priority the call fails and the thread stays normal.
void SetThreadNice(int niceValue) {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, tid, niceValue);
}

// Frames in flight between decoding and encoding: enough to keep both cores busy through the
// encoder's uneven pace, few enough that 1080p BGRA frames stay under 70 MB.
constexpr size_t kQueueCapacity = 8;

} // namespace

TranscodeTask::TranscodeTask(TaskSpec spec, TaskControl *control)
    : m_spec(std::move(spec)), m_control(control) {}

TranscodeTask::~TranscodeTask() = default;

bool TranscodeTask::AddLink(int input, int stream, bool video, QString &error) {
  if ((video && m_spec.Output.NoVideo) || (!video && m_spec.Output.NoAudio)) return true;
  for (const auto &link : m_links)
    if (link->Input == input && link->InStream == stream) return true;
  auto link = std::make_unique<StreamLink>();
  link->Input = input;
  link->InStream = stream;
  link->IsVideo = video;
  link->Copy = (video ? m_spec.Output.VideoCodec : m_spec.Output.AudioCodec) == u"copy";
  if (link->Copy && m_reader->IsWave(input)) {
    error = QStringLiteral("The wave input cannot be copied; give it an audio encoder");
    return false;
  }
  if (link->Copy && video && m_spec.Hook) {
    error = QStringLiteral("The video of '%1' is copied, so the video-input hook cannot draw on "
                           "it")
                .arg(m_spec.OutputFile);
    return false;
  }
  // Like the command-line tool: a copied stream is not decoded, so nothing can filter it.
  if (link->Copy && ((video && !m_spec.Output.VideoFilters.trimmed().isEmpty()) ||
                     (!video && m_spec.Output.Volume != 256))) {
    error = QStringLiteral("Filtering and stream copy cannot be used together (the %1 of '%2')")
                .arg(video ? "video" : "audio", m_spec.OutputFile);
    return false;
  }
  m_links.push_back(std::move(link));
  return true;
}

bool TranscodeTask::PlanStreams(QString &error) {
  const OutputJob &job = m_spec.Output;
  m_links.clear();
  if (!job.Maps.isEmpty()) {
    for (const StreamMap &map : job.Maps) {
      const QString mapText = map.Kind ? QStringLiteral("%1:%2").arg(map.Input).arg(map.Kind)
                                       : QStringLiteral("%1:%2").arg(map.Input).arg(map.Stream);
      if (map.Input >= m_reader->InputCount()) {
        error = QStringLiteral("Invalid input file index in stream map '%1'").arg(mapText);
        return false;
      }
      if (m_reader->IsWave(map.Input)) {
        if (map.Kind == 'v' || (!map.Kind && map.Stream != 0)) {
          error = QStringLiteral("Stream map '%1' matches no streams").arg(mapText);
          return false;
        }
        if (!AddLink(map.Input, -1, false, error)) return false;
        continue;
      }
      const AVFormatContext *fmt = m_reader->Format(map.Input);
      int stream = map.Stream;
      if (map.Kind) {
        const AVMediaType type = map.Kind == 'v' ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        stream = av_find_best_stream(const_cast<AVFormatContext *>(fmt), type, -1, -1, nullptr, 0);
      }
      if (stream < 0 || stream >= int(fmt->nb_streams)) {
        error = QStringLiteral("Stream map '%1' matches no streams").arg(mapText);
        return false;
      }
      const AVMediaType type = fmt->streams[stream]->codecpar->codec_type;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        if (type == AVMEDIA_TYPE_SUBTITLE && job.NoSubtitles) continue;
        error = QStringLiteral("Stream %1 is neither video nor audio").arg(mapText);
        return false;
      }
      if (!AddLink(map.Input, stream, type == AVMEDIA_TYPE_VIDEO, error)) return false;
    }
  } else {
    const AVOutputFormat *format = m_writer->Format();
    // Like the command-line tool: one video and one audio stream, the first input that has
    // one, unless the container holds none and no encoder was named.
    const bool wantVideo = format->video_codec != AV_CODEC_ID_NONE || !job.VideoCodec.isEmpty();
    const bool wantAudio = format->audio_codec != AV_CODEC_ID_NONE || !job.AudioCodec.isEmpty();
    for (bool video : {true, false}) {
      if (video ? !wantVideo : !wantAudio) continue;
      for (int i = 0; i < m_reader->InputCount(); ++i) {
        if (m_reader->IsWave(i)) {
          if (video) continue;
          if (!AddLink(i, -1, false, error)) return false;
          break;
        }
        const int stream = av_find_best_stream(m_reader->Format(i),
                                               video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1,
                                               -1, nullptr, 0);
        if (stream >= 0) {
          if (!AddLink(i, stream, video, error)) return false;
          break;
        }
      }
    }
  }
  if (m_links.empty()) {
    error = QStringLiteral("Output file '%1' does not contain any stream").arg(m_spec.OutputFile);
    return false;
  }
  return true;
}

bool TranscodeTask::Open(bool dryRun, QString &error) {
  m_reader = std::make_unique<InputReader>(m_spec.TaskIndex, m_control);
  m_writer = std::make_unique<OutputWriter>(m_spec.Output, m_spec.OutputFile, m_control);
  if (!m_reader->Open(m_spec.Inputs, error)) return false;
  if (!m_writer->ChooseFormat(error)) return false;
  if (!PlanStreams(error)) return false;
  if (!m_reader->Prepare(m_links, m_spec.Hook, error)) return false;
  if (!m_writer->Open(m_links, dryRun, error)) return false;

  const int64_t inputUs = m_reader->IsWave(0) ? -1 : m_reader->DurationUs(0);
  const int64_t wantedUs = m_spec.Output.DurationUs;
  m_lengthUs = wantedUs > 0 && (inputUs < 0 || wantedUs < inputUs) ? wantedUs : inputUs;
  return true;
}

TranscodeTask::Result TranscodeTask::Run(const VideoHook &hook, const Progress &progress,
                                         int niceValue, QString &error) {
  m_reader->SetHook(hook);
  TBoundedQueue<QueueItem> queue(kQueueCapacity);
  QString readError, writeError;
  bool readOk = true, writeOk = true;
  const int64_t lengthUs = m_lengthUs;
  std::thread decoding([&] {
    SetThreadNice(niceValue);
    readOk = m_reader->Run(queue, readError);
    queue.Close();
  });
  std::thread encoding([&] {
    SetThreadNice(niceValue);
    writeOk = m_writer->Run(
        queue,
        [&](int64_t positionUs) {
          if (progress) progress(positionUs, lengthUs);
        },
        writeError);
    queue.Close();
  });
  decoding.join();
  encoding.join();

  Result result = Result::Completed;
  if (m_control->StopRequested()) {
    result = Result::Stopped;
  } else if (!writeOk || !readOk) {
    error = !writeOk ? writeError : readError;
    result = Result::Failed;
  } else if (m_writer->FramesWritten() == 0) {
    error = QStringLiteral("Nothing could be decoded from '%1'").arg(m_spec.Inputs[0].FileName);
    result = Result::Failed;
  }
  const bool created = m_writer->CreatedFile();
  m_writer.reset(); // closes the output file
  m_reader.reset();
  m_links.clear();
  // A failed output is of no use and only a partial one; a stopped one is kept.
  if (result == Result::Failed && created) QFile::remove(m_spec.OutputFile);
  return result;
}

} // namespace orv
