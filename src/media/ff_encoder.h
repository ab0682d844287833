#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/encoder_options.h"
#include "media/transcode_types.h"

namespace orv {

class TWaveInputAdapter;
class TaskControl;

struct TInputOptions {
  QString FileName;
  QString OptionText;                     // e.g. "-f waveinput -ar 44100 -ac 2 -sample_fmt s16"
  TWaveInputAdapter *WaveInput = nullptr; // the adapter "-f waveinput" reads from
};

struct TOutputOptions {
  QString FileName;
  QString OptionText;
  // The job already in typed form: when set it is taken as it is and OptionText, no longer
  // parsed, is only what is shown of it. Callers that hold only a text leave it unset.
  std::optional<OutputJob> Job;
  bool VideoInputHook = false; // hand every frame to OnVideoInputHook before encoding
  bool Overwrite = false;      // replace an existing file (as "-y" does); never the input
  // The name to try after a taken one. The output is written under a temporary name and
  // published under FileName once complete; when another writer took that name meanwhile,
  // the names this gives are tried in turn. Unset: the task fails on a taken name. Called on
  // the worker thread, so it must read nothing shared.
  std::function<QString(const QString &)> NextFileName;
};

struct TProgressInfo {
  int32_t TaskIndex = 0;
  int64_t MediaPosition = 0; // microseconds converted so far
  int64_t MediaLength = -1;  // microseconds the task converts; -1 when unknown
};

// How a task ended: Completed, Failed, Damaged, or none of them when stopped.
struct TTerminateInfo {
  int32_t TaskIndex = -1; // -1 in the record after the last task
  bool Completed = false;
  bool Failed = false;
  // Failed: why, and on lines of their own what the reading side lost, if anything.
  // Damaged: what was lost.
  QString ErrorText;
  // Converted with losses from a damaged source; the output is kept and ErrorText says what
  // was lost ("'a.avi' is damaged: converted 5.2 of 10.0 s, 12 damaged frames; output kept").
  bool Damaged = false;
  QString FileName; // a completed or damaged task's output as published
  // Completed or damaged: what the output leaves out of the source although it was asked
  // for, a line each ("subtitles left out: AVI cannot hold text subtitles").
  QString Warnings;
  // Failed writing its output in a way the next task, writing onto the same disk, would too
  // (no space, a read-only or vanished folder, a device error): the encoder is paused before
  // the next task, which waits for Resume or Stop.
  bool OutputFault = false;
};

// Converts queued tasks (one or two inputs, one output, option texts in the command-line
// syntax) one after another on a worker thread.
//
// Every call is made on the thread that owns the object (the main thread). Option texts are
// checked when a task is set up, so that a task that starts has everything it needs. Progress
// and termination news come back on the owner's thread, as signals and through the callbacks;
// the video-input hook is called on the task's decoding thread.
class TFFEncoder : public QObject {
  Q_OBJECT
public:
  explicit TFFEncoder(QObject *parent = nullptr);
  ~TFFEncoder() override;

  // Task index >= 0, or -1 with LastError set. None of them work while Working.
  int AddTask(const QString &fileName, const TInputOptions &options);
  int AddInput(int taskIndex, const QString &fileName, const TInputOptions &options);
  int SetOutput(int taskIndex, const QString &fileName, const TOutputOptions &options);
  bool ClearTasks();
  bool RemoveTask(int taskIndex);

  // Runs the tasks not yet run, in order, one at a time. False when already working or
  // nothing is ready.
  bool StartTask();
  void Pause();
  void Resume();
  // Stops the running task (its partial output is removed) and every task after it; returns
  // once nothing runs.
  void Stop();

  bool Working() const;
  bool Paused() const;
  int TaskCount() const;
  // The task's output options (output 0 is the only one); empty ones for a bad index.
  TOutputOptions GetOutputOptions(int taskIndex, int output = 0) const;
  QString LastError() const { return lastError_; }

  // 0 idle, 1 lowest, 2 below normal, 3 normal (the default), 4 above normal, 5 highest.
  void SetThreadPriority(int priority);
  int ThreadPriority() const { return priority_; }

  // Called on the owner's thread.
  std::function<void(const TProgressInfo &)> OnProgress;
  std::function<void(const TTerminateInfo &)> OnTerminate;
  // Called on the decoding thread of a task whose output options ask for it. Set it before
  // StartTask and leave it alone while Working.
  VideoHook OnVideoInputHook;

signals:
  void Progress(const orv::TProgressInfo &info);
  void Terminate(const orv::TTerminateInfo &info);

private:
  enum class TaskState { Ready, Running, Completed, Damaged, Failed, Stopped };
  struct Task {
    TInputOptions Input;
    InputJob inputJob;
    QVector<std::pair<TInputOptions, InputJob>> Extra;
    bool HasOutput = false;
    TOutputOptions Output;
    OutputJob outputJob;
    TaskState State = TaskState::Ready;
  };

  int Fail(const QString &error);
  bool RefuseWhileWorking();
  void RunTasks(std::vector<int> order, std::vector<Task> tasks, int priority);
  void PostProgress(const TProgressInfo &info);
  void PostTerminate(const TTerminateInfo &info, int state);

  std::vector<Task> tasks_; // owner's thread only
  QString lastError_;
  int priority_ = 3;

  std::thread worker_;
  std::shared_ptr<TaskControl> control_; // of the run in progress
  // Changed together under mutex_. Atomic as well: read by the owner's thread while the worker
  // ends, and encoders come and go at one address in the tests, where the thread sanitizer has
  // been seen to mistake the reused mutex for a destroyed one.
  mutable std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
};

} // namespace orv

Q_DECLARE_METATYPE(orv::TProgressInfo)
Q_DECLARE_METATYPE(orv::TTerminateInfo)
