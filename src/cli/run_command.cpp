// orvanel-cli run: a whole batch from a template, as the output window runs it.

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

#include "batch/batch_model.h"
#include "batch/batch_run.h"
#include "batch/silent_track_writer.h"
#include "cli/commands.h"
#include "core/app_state.h"
#include "core/setup_ini.h"
#include "effects/old_film.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "output/output_choices.h"
#include "sources/source_probe.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

constexpr const char *kUsage = "Usage: orvanel-cli run TEMPLATE SOURCE...\n";

void Report(const QString &message) {
  std::fprintf(stderr, "orvanel-cli run: %s\n", qPrintable(message));
}

// Probes the sources as the list would take them; a file it would not take is reported and
// left out, the others still convert.
int ProbeSources(const QStringList &files, AppState &state) {
  TFFDecoder decoder;
  int refused = 0;
  QStringList seen;
  for (const QString &file : files) {
    const QString path = QFileInfo(file).absoluteFilePath();
    if (seen.contains(path)) {
      Report(path + QStringLiteral(": already listed"));
      ++refused;
      continue;
    }
    seen << path;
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

int RunBatch(const QStringList &args) {
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const QString &arg : args) {
    if (arg.startsWith('-') && arg != "-") {
      Report(QStringLiteral("unknown option '%1'").arg(arg));
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  TemplateLoad load = LoadTemplateFile(args.first());
  if (!load.Template) {
    Report(load.Error);
    return 1;
  }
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
  const int refused = ProbeSources(files, state);

  TFFEncoder encoder;
  SilentTrackWriter waveFile(state);
  EffectContext effects;
  TaskComposers composers(SharedEffects{state.EffectBusy, effects});
  encoder.OnVideoInputHook = [&composers](TVideoHookInfo &info) { composers.Compose(info); };

  BatchQueueHooks hooks;
  hooks.ShowError = [](const QString &message) { Report(message); };
  hooks.TaskQueued = [&](int task) { composers.Queue(task, state.LayerList, state.Effects); };
  BatchModel model;
  const BatchQueueResult queued = QueueSources(state, encoder, waveFile, choices, model, hooks);

  int converted = 0;
  int damaged = 0; // converted with losses: the output is kept
  if (queued.Added > 0) {
    QEventLoop loop;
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
      const QString output = encoder.GetOutputOptions(info.TaskIndex).FileName;
      if (info.Completed) {
        ++converted;
        std::fprintf(stdout, "%s\n", qPrintable(output));
        std::fflush(stdout);
      } else if (info.Damaged) {
        ++damaged;
        for (const QString &line : info.ErrorText.split(u'\n'))
          Report(output + QStringLiteral(": ") + line);
      } else if (info.Failed) {
        // Both sides' texts, when the reading and the writing side both failed.
        for (const QString &line : info.ErrorText.split(u'\n')) Report(line);
        Report(output + QStringLiteral(" can not be convert"));
      }
    };
    if (encoder.StartTask(1)) {
      loop.exec();
    } else {
      Report(encoder.LastError());
    }
    encoder.OnProgress = nullptr;
    encoder.OnTerminate = nullptr;
    encoder.Stop(1);
  }
  // 0 every file converted, 1 some file refused or failed, 3 the others converted but some
  // source was damaged (output kept, converted with losses).
  const bool noneFailed =
      refused == 0 && queued.Refused == 0 && converted + damaged == files.size();
  return !noneFailed ? 1 : damaged > 0 ? kExitDamaged : 0;
}

} // namespace

extern const Command kRunCommand;
const Command kRunCommand = {"run", "run TEMPLATE SOURCE...", &RunBatch};

} // namespace orv::cli
