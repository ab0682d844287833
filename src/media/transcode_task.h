#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "media/encoder_options.h"
#include "media/transcode_input.h"
#include "media/transcode_output.h"

struct AVStream;

namespace orv {

struct TaskSpec {
  int TaskIndex = 0;
  QList<InputSpec> Inputs; // the source, then an optional second input
  QString OutputFile;
  OutputJob Output;
  bool Hook = false;
  bool Overwrite = false; // replace an existing OutputFile
  // While the output's name is taken when the finished file is published, the next to try.
  std::function<QString(const QString &)> NextFileName;
};

// One conversion: decides which streams go where, opens everything, then runs the decoding
// side and the encoding side on two threads joined by a bounded queue. Owned and driven by one
// thread; Run blocks until both threads ended.
class TranscodeTask {
public:
  // Damaged: converted with losses from a damaged source; the output is kept and the error
  // text says what was lost.
  enum class Result { Completed, Damaged, Stopped, Failed };
  using Progress = std::function<void(int64_t positionUs, int64_t lengthUs)>;

  TranscodeTask(TaskSpec spec, TaskControl *control);
  ~TranscodeTask();

  // A dry run checks every stream, filter and encoder without creating the output file.
  bool Open(bool dryRun, QString &error);
  // Media time the task converts, in microseconds; -1 when unknown.
  int64_t LengthUs() const { return lengthUs_; }
  // Both threads (and the codec threads they start) run at priority, a level of
  // SetCurrentThreadPriority.
  // A completed output is published under its final name (see PublishedFile); a stopped or
  // failed one is removed.
  Result Run(const VideoHook &hook, const Progress &progress, int priority, QString &error);
  // The name the completed output was published under.
  const QString &PublishedFile() const { return published_; }
  // Whether writing the output failed in a way every next output into the same folder would
  // too: no space, a read-only or vanished folder, a device error.
  bool OutputFault() const;
  // What the output leaves out of the source although it was asked for, a line each.
  const QStringList &Warnings() const { return warnings_; }

private:
  bool PlanStreams(QString &error);
  // What the reading side lost, one line per damaged input; empty when nothing was.
  // tooDamaged is set when an input is past the damage a conversion may keep.
  QString DamageText(bool stopped, bool &tooDamaged) const;
  // The link of the output's picture, or -1 when it has none.
  int PictureLink() const;
  bool AddLink(int input, int stream, bool video, QString &error);
  static void TakeTags(StreamLink &link, const AVStream *st);
  // A subtitle stream goes into the output, or a line in Warnings says why it cannot.
  void AddSubtitleLink(int input, int stream);
  void AddSubtitles(int input);

  TaskSpec spec_;
  TaskControl *control_;
  std::unique_ptr<InputReader> reader_;
  std::unique_ptr<OutputWriter> writer_;
  int writeError_ = 0; // the writer's, once it is gone
  StreamLinks links_;
  int64_t lengthUs_ = -1;
  QString published_;
  QStringList warnings_;
};

} // namespace orv
