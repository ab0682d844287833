// orvanel-cli run: a whole batch from a template, as the output window runs it.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch_runner.h"
#include "cli/commands.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "effects/old_film_file.h"
#include "media/ff_decoder.h"
#include "output/output_choices.h"
#include "output/output_keys.h"
#include "output/profiles.h"
#include "platform/native_name.h"
#include "sources/source_probe.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

constexpr const char *kUsage = "Usage: orvanel-cli run [OPTIONS] [--] TEMPLATE SOURCE...\n";
constexpr int kExitUsage = 2; // bad usage or a template fault: nothing was converted

void Report(const QString &message) {
  Print(stderr, QStringLiteral("orvanel-cli run: ") + message + u'\n');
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

// The same file named twice, or once directly and once through a link of either kind, is
// one source: what it is, not what it is called, tells.
struct SourceIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  QString path; // what stands for a file that cannot be asked
  bool operator==(const SourceIdentity &) const = default;
};

SourceIdentity IdentityOf(const QString &path) {
  struct stat st;
  if (::stat(NativeName(path).constData(), &st) == 0) return {st.st_dev, st.st_ino, {}};
  return {0, 0, path};
}

bool IsFolder(const QString &name) {
  struct stat st;
  return ::stat(NativeName(name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How one source ended, as --json reports it.
struct FileReport {
  QString source;
  QString output; // empty: no output file
  QString status; // converted, failed, damaged, stopped, skipped
  int damagedFrames = 0;
  double seconds = 0;
  QString error;        // failed only
  QStringList warnings; // converted: what the output leaves out
};

// Probes the sources as the list would take them; a file it would not take is reported and
// left out, the others still convert. A file named again is converted once, with a note;
// duplicates counts those. told hears how each left-out file ended.
int ProbeSources(const QStringList &files, AppState &state, int &duplicates,
                 const std::function<void(const FileReport &)> &told) {
  TFFDecoder decoder;
  int refused = 0;
  QList<SourceIdentity> seen;
  for (const QString &file : files) {
    const QString path = AbsoluteName(file);
    const SourceIdentity identity = IdentityOf(path);
    if (seen.contains(identity)) {
      Report(path + QStringLiteral(": already listed, converted once"));
      told({path, {}, QStringLiteral("skipped"), 0, 0, {}, {}});
      ++duplicates;
      continue;
    }
    seen << identity;
    auto item = std::make_unique<SourceRecord>();
    // Nobody sees thumbnails here, and one means decoding up to a tenth of the clip.
    const ProbeResult result = ProbeSource(decoder, path, *item, ThumbnailMode::Skip);
    if (result != ProbeResult::Accepted) {
      QString reason = ProbeResultText(result);
      if (result == ProbeResult::CannotOpen && !decoder.LastError().isEmpty())
        reason += QStringLiteral(": ") + decoder.LastError(); // the library's own words
      Report(path + QStringLiteral(": ") + reason);
      told({path, {}, QStringLiteral("failed"), 0, 0, reason, {}});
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
void PrepareOldFilm(AppState &state, BatchRunner &runner) {
  const QString clip = OldFilmFilePath(state.folders.programFolder);
  if (!runner.OpenOldFilm(clip) && state.Effects.OldFilm != 0)
    Report(kMissingFilesMessage + QStringLiteral(" (") + clip + QStringLiteral(")"));
  if (state.Effects.OldFilm != 0 && !state.SourceList.isEmpty())
    NewScratches(runner.Effects().ScratchList, state.Effects.OldFilm,
                 state.SourceList.first()->Width, runner.Effects().Random);
}

// What the words after "run" ask for.
struct RunRequest {
  QString outputDir; // empty: the template's folder choice
  QString format;    // empty: the template's format
  bool json = false;
  bool allowOutsidePictures = false;
  QStringList operands; // TEMPLATE SOURCE...
};

// Reads the options; returns an empty text, or what was wrong with them.
QString ParseRunWords(const QStringList &words, RunRequest &request) {
  bool optionsEnded = false;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString &word = words[i];
    if (optionsEnded || word == u"-" || !word.startsWith(u'-')) {
      request.operands << word;
      continue;
    }
    if (word == u"--") {
      optionsEnded = true;
      continue;
    }
    if (word == u"--json") {
      request.json = true;
      continue;
    }
    if (word == u"--allow-outside-pictures") {
      request.allowOutsidePictures = true;
      continue;
    }
    bool known = false;
    for (const auto &[name, target] :
         {std::pair{QStringLiteral("--output-dir"), &request.outputDir},
          std::pair{QStringLiteral("--format"), &request.format}}) {
      if (word == name) {
        if (i + 1 >= words.size()) return QStringLiteral("%1 needs a value").arg(name);
        *target = words[++i];
      } else if (word.startsWith(name + u'=')) {
        *target = word.mid(name.size() + 1);
      } else {
        continue;
      }
      if (target->isEmpty()) return QStringLiteral("%1 needs a value").arg(name);
      known = true;
      break;
    }
    if (!known)
      return QStringLiteral("unknown option '%1' (put \"--\" before files whose names start "
                            "with a dash)")
          .arg(word);
  }
  return {};
}

// One path a line; empty lines are passed over.
QStringList SourcesFromStandardInput() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return {};
  QStringList sources;
  for (const QByteArray &line : in.readAll().split('\n'))
    if (!line.isEmpty()) sources << NameFromNative(line);
  return sources;
}

// Picks another format over the template's choices. A list the template left at its first
// entry takes what the format starts it with; a choice the template made stays when the
// format's list offers it, and otherwise falls back to the list's first entry, with a warning.
QStringList SwitchFormat(OutputChoiceState &state, int format) {
  const OutputChoices before = state.Choices();
  state.SelectFormat(format);
  QStringList warnings;
  for (const ChoiceList list : AllChoiceLists()) {
    const ListChoice &kept = before.At(list);
    if (kept.Index == 0 || state.Select(list, kept.Entry)) continue;
    const QStringList &entries = state.Entries(list);
    if (entries.isEmpty()) continue;
    state.Select(list, entries.first());
    warnings << QStringLiteral("the format %1 has no %2 \"%3\": \"%4\" is used")
                    .arg(OutputFormats()[format].Key, ControlName(list), kept.Entry,
                         entries.first());
  }
  return warnings;
}

void PrintReport(const FileReport &report) {
  QJsonObject line{
      {"source", report.source},
      {"output", report.output.isEmpty() ? QJsonValue() : QJsonValue(report.output)},
      {"status", report.status},
      {"damagedFrames", report.damagedFrames},
      {"seconds", std::round(report.seconds * 1000.0) / 1000.0},
  };
  if (report.status == u"failed") line.insert("error", report.error);
  if (!report.warnings.isEmpty())
    line.insert("warnings", QJsonArray::fromStringList(report.warnings));
  std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int RunBatch(const QStringList &words) {
  RunRequest request;
  const QString usageError = ParseRunWords(words, request);
  if (!usageError.isEmpty()) {
    Report(usageError);
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const QStringList &args = request.operands;
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  QStringList files = args.mid(1);
  if (files == QStringList{QStringLiteral("-")}) {
    files = SourcesFromStandardInput();
    if (files.isEmpty()) {
      Report(QStringLiteral("no sources on standard input"));
      return kExitUsage;
    }
  }
  if (!request.outputDir.isEmpty() && !IsFolder(request.outputDir)) {
    Report(QStringLiteral("--output-dir: '%1' is not a folder").arg(request.outputDir));
    return kExitUsage;
  }
  std::optional<int> format;
  if (!request.format.isEmpty()) {
    format = FindFormatNamed(request.format);
    if (!format) {
      QStringList keys;
      for (const OutputFormat &f : OutputFormats())
        keys << (f.Key.startsWith(u'.') ? f.Key.mid(1) : f.Key);
      Report(QStringLiteral("--format: unknown format '%1' (one of %2)")
                 .arg(request.format, keys.join(QStringLiteral(", "))));
      return kExitUsage;
    }
  }
  StopSignals stopSignals;

  TemplateReadOptions readOptions;
  readOptions.allowOutsidePictures = request.allowOutsidePictures;
  readOptions.reducePictures = true; // a run only draws the template
  TemplateLoad load = LoadTemplateFile(args.first(), readOptions);
  if (!load.Template) {
    Report(load.Error + OutsidePictureHint(load, QStringLiteral("run")));
    return kExitUsage;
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
    return kExitUsage;
  }
  if (format) PrintWarnings(SwitchFormat(choiceState, *format));
  if (!request.outputDir.isEmpty()) {
    choiceState.SetToNewFolder(true);
    choiceState.SetOutputFolder(AbsoluteName(request.outputDir));
  }
  const OutputChoices choices = choiceState.Choices();
  if (choices.ToNewFolder && (choices.OutputFolder.isEmpty() || !IsFolder(choices.OutputFolder))) {
    Report(QStringLiteral("Can not find the output folder, please reselect an output folder.") +
           QStringLiteral(" (") + choices.OutputFolder + QStringLiteral(")"));
    return kExitUsage;
  }
  if (const QString refusal = BatchRunner::Refusal(choices); !refusal.isEmpty()) {
    Report(refusal);
    return kExitUsage;
  }
  // A template may name a folder of its own; the run says where it writes before it does.
  Report(choices.ToNewFolder ? QStringLiteral("writing into '%1'").arg(choices.OutputFolder)
                             : QStringLiteral("writing beside each source"));
  load.Template->InstallInto(state);

  const auto report = [&request](const FileReport &file) {
    if (request.json)
      PrintReport(file);
    else if (file.status == u"converted") {
      Print(stdout, file.output + u'\n');
      std::fflush(stdout);
    }
  };
  int duplicates = 0;
  const int refused = ProbeSources(files, state, duplicates, report);

  BatchRunner runner(state);
  PrepareOldFilm(state, runner);
  TFFEncoder &encoder = runner.Encoder();
  QEventLoop loop;
  runner.OnFinished = [&loop] { loop.quit(); };
  stopSignals.OnStop([&runner] { runner.Stop(); });
  // Progress lines would only clutter a log or a pipe.
  if (::isatty(STDERR_FILENO))
    runner.OnProgress = [&encoder](const TProgressInfo &info) {
      if (info.MediaLength <= 0) return;
      // A silent track outlasts its picture by two seconds: never report past the end.
      const double percent =
          std::min(100.0, 100.0 * double(info.MediaPosition) / double(info.MediaLength));
      Print(stderr, QString::asprintf("[%d/%d] %5.1f %% ", info.TaskIndex + 1, encoder.TaskCount(),
                                      percent) +
                        encoder.GetOutputOptions(info.TaskIndex).FileName + u'\n');
    };
  QElapsedTimer taskClock; // tasks run one after another: each starts when the last ended
  runner.OnQueued = [&](const BatchQueueResult &queued) {
    if (queued.Added > 0 && !queued.Started && !queued.Cancelled) Report(queued.StartError);
    taskClock.start();
  };
  int converted = 0;
  int damaged = 0; // converted with losses: the output is kept
  int failed = 0;
  runner.OnFileEnded = [&](const FileOutcome &outcome) {
    FileReport file{
        outcome.SourceFile, outcome.OutputFile, FileStatusName(outcome.Status), 0, 0, {}, {}};
    switch (outcome.Status) {
    case FileStatus::Converted:
      ++converted;
      if (!outcome.Text.isEmpty()) {
        for (const QString &line : outcome.Text.split(u'\n'))
          Report(outcome.OutputFile + QStringLiteral(": ") + line);
        file.warnings = outcome.Text.split(u'\n');
      }
      break;
    case FileStatus::Damaged:
      ++damaged;
      for (const QString &line : outcome.Text.split(u'\n'))
        Report(outcome.OutputFile + QStringLiteral(": ") + line);
      file.damagedFrames = outcome.DamagedFrames;
      break;
    case FileStatus::Failed:
      ++failed;
      file.error = outcome.Text;
      if (outcome.RefusedWhenQueued) {
        Report(outcome.SourceFile + QStringLiteral(": ") + outcome.Text);
      } else {
        // Both sides' texts, when the reading and the writing side both failed.
        for (const QString &line : outcome.Text.split(u'\n')) Report(line);
        Report(runner.Model().Entry(outcome.Row).OutputFile +
               QStringLiteral(" can not be convert"));
      }
      if (outcome.BatchPaused) {
        // Nobody here can make room and resume: the rest is left for a later run.
        Report(QStringLiteral("stopping: every next file would fail the same way; the sources "
                              "after this one are not converted"));
        QTimer::singleShot(0, &loop, [&runner] { runner.Stop(); });
      }
      break;
    case FileStatus::Stopped:
    case FileStatus::Skipped:
      break;
    }
    const bool ran = outcome.Status == FileStatus::Converted ||
                     outcome.Status == FileStatus::Damaged ||
                     (outcome.Status == FileStatus::Failed && !outcome.RefusedWhenQueued);
    if (ran) file.seconds = taskClock.restart() / 1000.0;
    report(file);
  };
  if (!StopSignals::Received() && runner.Start(choices)) loop.exec();
  runner.OnFileEnded = nullptr;
  if (StopSignals::Received()) {
    Report(QStringLiteral("stopped by signal %1").arg(StopSignals::Received()));
    return 128 + StopSignals::Received();
  }
  const bool noneFailed =
      refused == 0 && failed == 0 && converted + damaged == files.size() - duplicates;
  return !noneFailed ? 1 : damaged > 0 ? kExitDamaged : 0;
}

} // namespace

extern const Command kRunCommand;
const Command kRunCommand = {
    "run", "run [OPTIONS] [--] TEMPLATE SOURCE...", &RunBatch,
    "convert sources with a template's watermark, effects and output choices",
    "Converts each source as the output window does and prints each finished output on\n"
    "stdout; messages go to stderr, and progress too when stderr is a terminal. Safe to run\n"
    "many at once into one folder: every output gets a name of its own. Before converting\n"
    "it says on stderr where the outputs go.\n"
    "\n"
    "Options:\n"
    "  --output-dir DIR  write the outputs into DIR (an existing folder), whatever folder\n"
    "                    the template chooses: it always wins\n"
    "  --format EXT      the output format by its extension (mp4 or .mp4) instead of the\n"
    "                    template's; a choice of the template that format does not offer\n"
    "                    falls back to its list's first entry, with a warning\n"
    "  --json            print one JSON object a line per source as it ends, instead of\n"
    "                    the output names: source, output, status (converted, failed,\n"
    "                    damaged, stopped, skipped), damagedFrames, seconds, error\n"
    "                    when it failed, and warnings (a list) when the output leaves\n"
    "                    out part of the source, such as subtitles it cannot hold\n"
    "  --allow-outside-pictures\n"
    "                    let the template's image layers read pictures outside its\n"
    "                    folder (absolute paths, \"..\", links leading out)\n"
    "  --                end of options: a file whose name starts with a dash may follow\n"
    "A single SOURCE \"-\" reads the sources from standard input, one path a line.\n"
    "\n"
    "Exit status:\n"
    "  0      every source converted\n"
    "  1      some source was refused or failed (the others still convert)\n"
    "  2      bad usage, an unreadable template or a missing output folder: nothing done\n"
    "  3      every source has its output, but some came damaged (converted with losses)\n"
    "  128+N  stopped by signal N (130 SIGINT, 143 SIGTERM); the partial output is removed\n"
    "\n"
    "Example:\n"
    "  orvanel-cli run logo.json *.mp4\n"
    "  find in -name '*.avi' | orvanel-cli run --json --format mp4 --output-dir out logo.json -\n"};

} // namespace orv::cli
