#include <QFileInfo>
#include <cstdio>

#include "cli/commands.h"
#include "core/folders.h"
#include "core/setup_ini.h"
#include "media/ff_decoder.h"
#include "output/option_builder.h"
#include "output/output_choices.h"
#include "sources/source_probe.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

// One line per source: the output file name, a tab and the option text, as the output
// window would build them for a batch of these sources in this order.
int RunOptions(const QStringList &args) {
  if (args.size() < 2) {
    std::fputs("Usage: orvanel-cli options TEMPLATE SOURCE...\n", stderr);
    return 2;
  }
  TemplateLoad load = LoadTemplateFile(args[0]);
  if (!load.Template) {
    std::fprintf(stderr, "orvanel-cli: %s\n", qPrintable(load.Error));
    return 1;
  }
  PrintWarnings(load.Warnings);

  OutputChoiceState choices;
  choices.SetOutputFolder(SetupIni(ExistingFolders()).OutputDir());
  const QString problem = SetOutputChoices(choices, load.Template->Output);
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "orvanel-cli: %s\n", qPrintable(problem));
    return 1;
  }
  const bool changed = PictureChanged(load.Template->LayerList, load.Template->Effects);

  // Every source is probed first, so that a bad one stops the command before any output.
  QList<TList_item> sources;
  TFFDecoder decoder;
  for (const QString &file : args.mid(1)) {
    TList_item item;
    const ProbeResult result = ProbeSource(decoder, file, item, ThumbnailMode::Skip);
    if (result != ProbeResult::Accepted) {
      std::fprintf(stderr, "orvanel-cli: %s: %s\n", qPrintable(file),
                   qPrintable(ProbeResultText(result)));
      return 1;
    }
    sources.append(item);
  }

  BatchOutputNames names;
  for (const TList_item &item : sources) {
    const BuiltOutput built = BuildOutputOptions(choices.Choices(), item, changed, names);
    std::printf("%s\t%s\n", qPrintable(built.FileName), qPrintable(built.OptionText));
  }
  return 0;
}

} // namespace

extern const Command kOptionsCommand = {
    "options", "options TEMPLATE SOURCE...", RunOptions,
    "print the output name and option text each source would get",
    "Prints one line per source: the output file the batch would write, a tab, and the option\n"
    "text it would hand the encoder, from the template's output choices. Nothing is written.\n"
    "\n"
    "Example:\n"
    "  orvanel-cli options logo.json a.mp4 b.avi\n"};

} // namespace orv::cli
