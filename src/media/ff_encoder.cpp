#include "media/ff_encoder.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/output_file.h"
#include "media/transcode_queue.h"
#include "media/transcode_task.h"
#include "platform/native_name.h"
#include "platform/thread_priority.h"

namespace orv {

namespace {

// True when a and b are one file, however each is named (links, hard links included).
bool SameFile(const QString &a, const QString &b) {
  struct stat sa, sb;
  return ::stat(NativeName(a).constData(), &sa) == 0 &&
         ::stat(NativeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Why folder takes no new file, in the system's words; empty when it does. Asking the file
// system beats reading permission bits, which say yes to root.
QString FolderRefusal(const QString &folder) {
  QByteArray probe = NativeName(folder + QStringLiteral("/.orvanel-XXXXXX"));
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return SystemErrorText(errno);
  ::close(fd);
  ::unlink(probe.constData());
  return {};
}

// Why fileName cannot be an input, in the system's words; empty when it is a regular file.
QString InputFileProblem(const QString &fileName) {
  struct stat st;
  if (::stat(NativeName(fileName).constData(), &st) != 0)
    return fileName + QStringLiteral(": ") + SystemErrorText(errno);
  if (!S_ISREG(st.st_mode)) return fileName + QStringLiteral(": Not a regular file");
  return {};
}

} // namespace

TFFEncoder::TFFEncoder(QObject *parent) : QObject(parent) {
  qRegisterMetaType<TProgressInfo>();
  qRegisterMetaType<TTerminateInfo>();
}

TFFEncoder::~TFFEncoder() {
  Stop();
}

int TFFEncoder::Fail(const QString &error) {
  lastError_ = error;
  return -1;
}

bool TFFEncoder::RefuseWhileWorking() {
  if (!Working()) return false;
  lastError_ = QStringLiteral("The encoder is working; tasks cannot change now");
  return true;
}

int TFFEncoder::AddTask(const QString &fileName, const TInputOptions &options) {
  if (RefuseWhileWorking()) return -1;
  Task task;
  task.Input = options;
  task.Input.FileName = fileName;
  QString error;
  if (!ParseInputOptions(options.OptionText, task.inputJob, error)) return Fail(error);
  if (task.inputJob.WaveInput && !options.WaveInput)
    return Fail(QStringLiteral("No wave-input adapter was given for -f waveinput"));
  if (!task.inputJob.WaveInput)
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
      return Fail(problem);
  tasks_.push_back(std::move(task));
  lastError_.clear();
  return int(tasks_.size()) - 1;
}

int TFFEncoder::AddInput(int taskIndex, const QString &fileName, const TInputOptions &options) {
  if (RefuseWhileWorking()) return -1;
  if (taskIndex < 0 || taskIndex >= int(tasks_.size()))
    return Fail(QStringLiteral("There is no task %1").arg(taskIndex));
  Task &task = tasks_[taskIndex];
  if (!task.Extra.isEmpty())
    return Fail(QStringLiteral("Task %1 already has a second input").arg(taskIndex));
  TInputOptions input = options;
  input.FileName = fileName;
  InputJob job;
  QString error;
  if (!ParseInputOptions(options.OptionText, job, error)) return Fail(error);
  if (job.WaveInput && !options.WaveInput)
    return Fail(QStringLiteral("No wave-input adapter was given for -f waveinput"));
  if (!job.WaveInput)
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
      return Fail(problem);
  task.Extra.push_back({input, job});
  task.HasOutput = false; // the streams must be checked again with this input
  lastError_.clear();
  return 1;
}

int TFFEncoder::SetOutput(int taskIndex, const QString &fileName, const TOutputOptions &options) {
  if (RefuseWhileWorking()) return -1;
  if (taskIndex < 0 || taskIndex >= int(tasks_.size()))
    return Fail(QStringLiteral("There is no task %1").arg(taskIndex));
  Task &task = tasks_[taskIndex];
  OutputJob job;
  QString error;
  if (options.Job)
    job = *options.Job;
  else if (!ParseOutputOptions(options.OptionText, job, error))
    return Fail(error);

  QList<InputSpec> inputs;
  inputs << InputSpec{task.Input.FileName, task.inputJob, task.Input.WaveInput};
  for (const auto &[input, inputJob] : task.Extra)
    inputs << InputSpec{input.FileName, inputJob, input.WaveInput};
  for (const InputSpec &input : inputs) {
    if (!input.Job.WaveInput && SameFile(input.FileName, fileName))
      return Fail(QStringLiteral("Output file '%1' is the same as an input file").arg(fileName));
  }
  QString outputName = fileName;
  const bool overwrite = options.Overwrite || job.Overwrite;
  // A link counts as taken, even a dangling one: outputs never land where a link points.
  // With a naming rule the name is only a plan: another run may take it before this task
  // publishes, and publishing then moves on by the same rule.
  bool nameCanMove = false;
  if (!overwrite && options.NextFileName) {
    while (!outputName.isEmpty() && OutputNameTaken(outputName))
      outputName = options.NextFileName(outputName);
    nameCanMove = !outputName.isEmpty();
    if (!nameCanMove) outputName = fileName;
  }
  const QByteArray native = NativeName(outputName);
  struct stat st;
  if (!overwrite && !nameCanMove && ::lstat(native.constData(), &st) == 0)
    return Fail(QStringLiteral("File '%1' already exists").arg(outputName));
  if (::stat(native.constData(), &st) != 0) {
    const QString absolute = AbsoluteName(outputName);
    const QString folder = absolute.left(absolute.lastIndexOf(u'/'));
    if (const QString refusal = FolderRefusal(folder); !refusal.isEmpty())
      return Fail(QStringLiteral("Cannot write to the folder of '%1': %2").arg(fileName, refusal));
  }

  TaskSpec spec;
  spec.TaskIndex = taskIndex;
  spec.Inputs = inputs;
  spec.OutputFile = outputName;
  spec.Output = job;
  spec.Hook = options.VideoInputHook;
  TaskControl control;
  TranscodeTask dryRun(spec, &control);
  if (!dryRun.Open(true, error)) return Fail(error);

  task.Output = options;
  task.Output.FileName = outputName;
  task.outputJob = job;
  task.HasOutput = true;
  lastError_.clear();
  return 0;
}

bool TFFEncoder::ClearTasks() {
  if (RefuseWhileWorking()) return false;
  tasks_.clear();
  return true;
}

bool TFFEncoder::RemoveTask(int taskIndex) {
  if (RefuseWhileWorking()) return false;
  if (taskIndex < 0 || taskIndex >= int(tasks_.size())) {
    lastError_ = QStringLiteral("There is no task %1").arg(taskIndex);
    return false;
  }
  tasks_.erase(tasks_.begin() + taskIndex);
  return true;
}

int TFFEncoder::TaskCount() const {
  return int(tasks_.size());
}

TOutputOptions TFFEncoder::GetOutputOptions(int taskIndex, int output) const {
  if (output != 0 || taskIndex < 0 || taskIndex >= int(tasks_.size())) return {};
  return tasks_[taskIndex].Output;
}

bool TFFEncoder::Working() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool TFFEncoder::Paused() const {
  std::lock_guard lock(mutex_);
  return running_ && paused_;
}

void TFFEncoder::SetThreadPriority(int priority) {
  priority_ = std::clamp(priority, kIdlePriority, kHighestPriority);
}

bool TFFEncoder::StartTask() {
  if (Working()) {
    lastError_ = QStringLiteral("The encoder is already working");
    return false;
  }
  if (worker_.joinable()) worker_.join();
  std::vector<int> order;
  std::vector<Task> tasks;
  for (int i = 0; i < int(tasks_.size()); ++i) {
    Task &task = tasks_[i];
    if (task.State != TaskState::Ready) continue;
    order.push_back(i);
    tasks.push_back(task);
  }
  if (order.empty()) {
    lastError_ = QStringLiteral("There is no task to start");
    return false;
  }
  for (int i : order) tasks_[i].State = TaskState::Running;
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    paused_ = false;
  }
  control_ = std::make_shared<TaskControl>();
  worker_ = std::thread(&TFFEncoder::RunTasks, this, std::move(order), std::move(tasks), priority_);
  return true;
}

void TFFEncoder::Pause() {
  std::lock_guard lock(mutex_);
  if (!running_ || !control_) return;
  paused_ = true;
  control_->SetPaused(true);
}

void TFFEncoder::Resume() {
  std::lock_guard lock(mutex_);
  if (!control_) return;
  paused_ = false;
  control_->SetPaused(false);
}

void TFFEncoder::Stop() {
  if (control_) control_->RequestStop();
  if (worker_.joinable()) {
    worker_.join();
    // Tasks the stop kept from running count as stopped; a later StartTask leaves them out.
    for (Task &task : tasks_)
      if (task.State == TaskState::Running) task.State = TaskState::Stopped;
  }
}

void TFFEncoder::PostProgress(const TProgressInfo &info) {
  QMetaObject::invokeMethod(
      this,
      [this, info] {
        emit Progress(info);
        if (OnProgress) OnProgress(info);
      },
      Qt::QueuedConnection);
}

void TFFEncoder::PostTerminate(const TTerminateInfo &info, int state) {
  QMetaObject::invokeMethod(
      this,
      [this, info, state] {
        if (info.TaskIndex >= 0 && info.TaskIndex < int(tasks_.size()) &&
            tasks_[info.TaskIndex].State == TaskState::Running) {
          tasks_[info.TaskIndex].State = TaskState(state);
          // Readers of the output options learn the name it was published under.
          if (!info.FileName.isEmpty()) tasks_[info.TaskIndex].Output.FileName = info.FileName;
        }
        emit Terminate(info);
        if (OnTerminate) OnTerminate(info);
      },
      Qt::QueuedConnection);
}

// Worker thread: runs its own copies of the tasks, so the owner's list is never shared.
namespace {

// Whether two outputs go onto one disk: then a disk that failed the first fails the second.
bool SameDisk(const QString &first, const QString &second) {
  const auto folder = [](const QString &name) {
    const QString absolute = AbsoluteName(name);
    return absolute.left(absolute.lastIndexOf(u'/') + 1);
  };
  const QString a = folder(first), b = folder(second);
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(NativeName(a).constData(), &sa) == 0 &&
         ::stat(NativeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

} // namespace

void TFFEncoder::RunTasks(std::vector<int> order, std::vector<Task> tasks, int priority) {
  const std::shared_ptr<TaskControl> control = control_;
  for (size_t n = 0; n < tasks.size() && !control->StopRequested(); ++n) {
    // A pause between two tasks holds the next one before it opens anything.
    if (!control->WaitWhilePaused()) break;
    const int index = order[n];
    Task &task = tasks[n];
    TTerminateInfo done;
    done.TaskIndex = index;
    TaskState state = TaskState::Failed;
    if (!task.HasOutput) {
      done.Failed = true;
      done.ErrorText = QStringLiteral("Task %1 has no output").arg(index);
    } else {
      TaskSpec spec;
      spec.TaskIndex = index;
      spec.Inputs << InputSpec{task.Input.FileName, task.inputJob, task.Input.WaveInput};
      for (const auto &[input, job] : task.Extra)
        spec.Inputs << InputSpec{input.FileName, job, input.WaveInput};
      spec.OutputFile = task.Output.FileName;
      spec.Output = task.outputJob;
      spec.Hook = task.Output.VideoInputHook;
      spec.Overwrite = task.Output.Overwrite || task.outputJob.Overwrite;
      spec.NextFileName = task.Output.NextFileName;
      TranscodeTask transcode(spec, control.get());
      QString error;
      TranscodeTask::Result result = TranscodeTask::Result::Failed;
      if (transcode.Open(false, error)) {
        PostProgress({index, 0, transcode.LengthUs()});
        result = transcode.Run(
            spec.Hook ? OnVideoInputHook : VideoHook(),
            [this, index](int64_t positionUs, int64_t lengthUs) {
              PostProgress({index, positionUs, lengthUs});
            },
            priority, error);
      } else if (control->StopRequested()) {
        // The stop broke off the opening: the user ended it, nothing failed.
        result = TranscodeTask::Result::Stopped;
      }
      switch (result) {
      case TranscodeTask::Result::Completed:
        done.Completed = true;
        done.FileName = transcode.PublishedFile();
        done.Warnings = transcode.Warnings().join(u'\n');
        state = TaskState::Completed;
        break;
      case TranscodeTask::Result::Damaged:
        done.Damaged = true;
        done.ErrorText = error;
        done.FileName = transcode.PublishedFile();
        done.Warnings = transcode.Warnings().join(u'\n');
        state = TaskState::Damaged;
        break;
      case TranscodeTask::Result::Stopped:
        state = TaskState::Stopped;
        break;
      case TranscodeTask::Result::Failed:
        done.Failed = true;
        done.ErrorText = error;
        // Only where the next output goes onto the same disk: elsewhere it may well work.
        done.OutputFault = transcode.OutputFault() && n + 1 < tasks.size() &&
                           tasks[n + 1].HasOutput &&
                           SameDisk(task.Output.FileName, tasks[n + 1].Output.FileName);
        break;
      }
    }
    if (done.OutputFault) {
      // The next task would fail the same way: it waits until the user has made room.
      std::lock_guard lock(mutex_);
      paused_ = true;
      control->SetPaused(true);
    }
    PostTerminate(done, int(state));
  }
  const bool stopped = control->StopRequested();
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    paused_ = false;
  }
  // After a stop the batch did not end: no closing record, so that nothing takes the
  // interrupted batch for a finished one.
  if (!stopped) {
    TTerminateInfo last;
    last.TaskIndex = -1;
    last.Completed = true;
    PostTerminate(last, 0);
  }
}

} // namespace orv
