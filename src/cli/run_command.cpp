// orvanel-cli run: a whole batch from a template, as the output window runs it.

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

#include "batch/batch_model.h"
#include "batch/batch_run.h"
#include "batch/silent_track_writer.h"
#include "cli/commands.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "effects/old_film.h"
#include "effects/old_film_file.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "output/output_choices.h"
#include "sources/source_probe.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

constexpr const char *kUsage = "Usage: orvanel-cli run [--] TEMPLATE SOURCE...\n";

void Report(const QString &message) {
  std::fprintf(stderr, "orvanel-cli run: %s\n", qPrintable(message));
}

// SIGINT and SIGTERM stop the run as the window's Stop button does: the task in progress
// ends, its partial output is removed, nothing after it runs, and the process exits with
// 128 + the signal's number. The handler only notes the signal and wakes the event loop.
class StopSignals {
public:
  StopSignals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    writeEnd_ = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = &StopSignals::OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &previous_[i]);
    if (pipe_[0] >= 0)
      notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  }
  ~StopSignals() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    notifier_.reset();
    writeEnd_ = -1;
    for (int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }
  // Called on the event loop's thread once a signal came.
  void OnStop(const std::function<void()> &stop) {
    if (!notifier_) return;
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, stop] {
      char drained[16];
      while (::read(pipe_[0], drained, sizeof drained) > 0) {
      }
      stop();
    });
  }
  static int Received() { return received_; }

private:
  static constexpr int kSignals[2] = {SIGINT, SIGTERM};
  static void OnSignal(int signal) {
    if (!received_) received_ = signal;
    const int saved = errno;
    if (writeEnd_ >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(writeEnd_, &byte, 1);
    }
    errno = saved;
  }
  static inline volatile std::sig_atomic_t received_ = 0;
  static inline volatile std::sig_atomic_t writeEnd_ = -1;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[2] = {};
  std::unique_ptr<QSocketNotifier> notifier_;
};

// The same file named twice, or once directly and once through a link, is one source.
QString SourceIdentity(const QString &path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

// Probes the sources as the list would take them; a file it would not take is reported and
// left out, the others still convert. A file named again is converted once, with a note;
// duplicates counts those.
int ProbeSources(const QStringList &files, AppState &state, int &duplicates) {
  TFFDecoder decoder;
  int refused = 0;
  QStringList seen;
  for (const QString &file : files) {
    const QString path = QFileInfo(file).absoluteFilePath();
    if (seen.contains(SourceIdentity(path))) {
      Report(path + QStringLiteral(": already listed, converted once"));
      ++duplicates;
      continue;
    }
    seen << SourceIdentity(path);
    auto item = std::make_unique<TList_item>();
    // Nobody sees thumbnails here, and one means decoding up to a tenth of the clip.
    const ProbeResult result = ProbeSource(decoder, path, *item, ThumbnailMode::Skip);
    if (result != ProbeResult::Accepted) {
      QString reason = ProbeResultText(result);
      if (result == ProbeResult::CannotOpen && !decoder.LastError().isEmpty())
        reason += QStringLiteral(": ") + decoder.LastError(); // the library's own words
      Report(path + QStringLiteral(": ") + reason);
      ++refused;
      continue;
    }
    state.SourceList.append(item.release());
  }
  return refused;
}

// The old film as the effect window leaves it: its clip open and, for a template that sets
// it, as many fresh scratches as its value for the first source's width. Without the clip the
// look keeps its scratches and desaturation, and says what is missing.
void PrepareOldFilm(AppState &state, OldFilmFile &oldFilm, EffectContext &effects) {
  if (oldFilm.Open(OldFilmFilePath(state.folders.programFolder)))
    effects.Clip = &oldFilm;
  else if (state.Effects.OldFilm != 0)
    Report(kMissingFilesMessage + QStringLiteral(" (") +
           OldFilmFilePath(state.folders.programFolder) + QStringLiteral(")"));
  if (state.Effects.OldFilm != 0 && !state.SourceList.isEmpty())
    NewScratches(effects.ScratchList, state.Effects.OldFilm, state.SourceList.first()->Width,
                 effects.Random);
}

int RunBatch(const QStringList &words) {
  QString unknownOption;
  const QStringList args = Operands(words, unknownOption);
  if (!unknownOption.isEmpty()) {
    Report(QStringLiteral("unknown option '%1' (put \"--\" before files whose names start "
                          "with a dash)")
               .arg(unknownOption));
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  StopSignals stopSignals;

  TemplateLoad load = LoadTemplateFile(args.first());
  if (!load.Template) {
    Report(load.Error);
    return 1;
  }
  PrintWarnings(load.Warnings);
  AppState state;
  state.folders = ResolveFolders();
  const SetupIni ini(state.folders);

  OutputChoiceState choiceState;
  // The window shows "OutputDIR" until the user picks another folder.
  choiceState.SetOutputFolder(ini.OutputDir());
  const QString choiceError = SetOutputChoices(choiceState, load.Template->Output);
  if (!choiceError.isEmpty()) {
    Report(choiceError);
    return 1;
  }
  const OutputChoices choices = choiceState.Choices();
  if (choices.ToNewFolder &&
      (choices.OutputFolder.isEmpty() || !QFileInfo(choices.OutputFolder).isDir())) {
    Report(QStringLiteral("Can not find the output folder, please reselect an output folder.") +
           QStringLiteral(" (") + choices.OutputFolder + QStringLiteral(")"));
    return 1;
  }
  load.Template->InstallInto(state);

  const QStringList files = args.mid(1);
  int duplicates = 0;
  const int refused = ProbeSources(files, state, duplicates);

  // Declared before the encoder: its tasks read the clip until the encoder is gone.
  OldFilmFile oldFilm;
  TFFEncoder encoder;
  SilentTrackWriter waveFile(state);
  EffectContext effects;
  TaskComposers composers(SharedEffects{state.EffectBusy, effects});
  PrepareOldFilm(state, oldFilm, effects);
  encoder.OnVideoInputHook = [&composers](TVideoHookInfo &info) { composers.Compose(info); };

  BatchQueueHooks hooks;
  hooks.ShowError = [](const QString &source, const QString &message) {
    Report(source + QStringLiteral(": ") + message);
  };
  hooks.TaskQueued = [&](int task) { composers.Queue(task, state.LayerList, state.Effects); };
  hooks.Cancelled = [] { return StopSignals::Received() != 0; };
  QEventLoop loop;
  stopSignals.OnStop([&] {
    waveFile.waveEncoder.Stop(1);
    state.SilentAudioBusy = false;
    encoder.Stop(1);
    loop.quit(); // a stopped batch sends no closing record
  });
  BatchModel model;
  const BatchQueueResult queued =
      StopSignals::Received() ? BatchQueueResult{}
                              : QueueSources(state, encoder, waveFile, choices, model, hooks);

  int converted = 0;
  int damaged = 0; // converted with losses: the output is kept
  if (queued.Added > 0 && !StopSignals::Received()) {
    const int taskCount = encoder.TaskCount();
    encoder.OnProgress = [&encoder, taskCount](const TProgressInfo &info) {
      if (info.MediaLength <= 0) return;
      // A silent track outlasts its picture by two seconds: never report past the end.
      const double percent =
          std::min(100.0, 100.0 * double(info.MediaPosition) / double(info.MediaLength));
      std::fprintf(stderr, "[%d/%d] %5.1f %% %s\n", info.TaskIndex + 1, taskCount, percent,
                   qPrintable(encoder.GetOutputOptions(info.TaskIndex).FileName));
    };
    encoder.OnTerminate = [&](const TTerminateInfo &info) {
      if (info.TaskIndex < 0) {
        loop.quit();
        return;
      }
      QString output = encoder.GetOutputOptions(info.TaskIndex).FileName;
      if (info.Completed) {
        // Another run may have published under the planned name first.
        if (!info.FileName.isEmpty()) output = info.FileName;
        ++converted;
        std::fprintf(stdout, "%s\n", qPrintable(output));
        std::fflush(stdout);
      } else if (info.Damaged) {
        if (!info.FileName.isEmpty()) output = info.FileName;
        ++damaged;
        for (const QString &line : info.ErrorText.split(u'\n'))
          Report(output + QStringLiteral(": ") + line);
      } else if (info.Failed) {
        // Both sides' texts, when the reading and the writing side both failed.
        for (const QString &line : info.ErrorText.split(u'\n')) Report(line);
        Report(output + QStringLiteral(" can not be convert"));
      }
    };
    RewindOldFilm(effects, state.EffectBusy);
    if (encoder.StartTask(1)) {
      loop.exec();
    } else {
      Report(encoder.LastError());
    }
    encoder.OnProgress = nullptr;
    encoder.OnTerminate = nullptr;
    encoder.Stop(1);
  }
  if (StopSignals::Received()) {
    Report(QStringLiteral("stopped by signal %1").arg(StopSignals::Received()));
    return 128 + StopSignals::Received();
  }
  // 0 every distinct file converted, 1 some file refused or failed, 3 the others converted but
  // some source was damaged (output kept, converted with losses).
  const bool noneFailed =
      refused == 0 && queued.Refused == 0 && converted + damaged == files.size() - duplicates;
  return !noneFailed ? 1 : damaged > 0 ? kExitDamaged : 0;
}

} // namespace

extern const Command kRunCommand;
const Command kRunCommand = {
    "run", "run [--] TEMPLATE SOURCE...", &RunBatch,
    "convert sources with a template's watermark, effects and output choices",
    "Converts each source as the output window does and prints each finished output on\n"
    "stdout; progress and messages go to stderr. Safe to run many at once into one folder.\n"
    "Exit status: 0 all converted, 1 some source failed, 2 bad usage, 3 some source was\n"
    "damaged (its output kept), 130/143 stopped by SIGINT/SIGTERM.\n"
    "\n"
    "Example:\n"
    "  orvanel-cli run logo.json *.mp4\n"};

} // namespace orv::cli
