/*
 * Implements the options subcommand, which converts nothing. With --list it prints, for one named
 * format, each template output key and the values it accepts. Otherwise it loads a template,
 * applies the template's output choices over the setup file's output folder, and probes every
 * source. It then asks BuildOutputOptions for each source's output name and option text, sharing
 * one BatchOutputNames across the sources in operand order.
 */
#include <cstdio>

#include "cli/commands.h"
#include "core/folders.h"
#include "core/setup_ini.h"
#include "media/ff_decoder.h"
#include "output/option_builder.h"
#include "output/output_choices.h"
#include "output/output_keys.h"
#include "output/profiles.h"
#include "sources/source_probe.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

constexpr const char *kUsage = "Usage: orvanel-cli options TEMPLATE SOURCE...\n"
                               "       orvanel-cli options --list FORMAT\n";

// Every key of a template's "output" object with what it takes for the format.
int ListKeys(const QString &formatName) {
  // An unknown format exits 2 as bad usage and lists every format's Key to choose from.
  const std::optional<int> format = FindFormatNamed(formatName);
  if (!format) {
    QStringList keys;
    for (const OutputFormat &f : OutputFormats()) keys << f.Key;
    Print(stderr, QStringLiteral("orvanel-cli: unknown format '%1'; the formats are %2\n")
                      .arg(formatName, keys.join(", ")));
    return 2;
  }
  Print(stdout, QStringLiteral("The \"output\" keys of a template for format %1 (%2):\n")
                    .arg(OutputFormats().at(*format).Key, OutputFormats().at(*format).Entry));
  for (const AllowedOutputValues &allowed : AllowedValuesForFormat(*format)) {
    // Key names are padded to 14 characters so the values line up in one column; a key whose value
    // list is empty gets the folder text instead of a list.
    QString line = QString::fromLatin1(allowed.key->name).leftJustified(14);
    if (allowed.values.isEmpty()) {
      line += "a folder to write into; left out, each output goes beside its source";
    } else {
      QStringList values;
      for (const QString &value : allowed.values)
        values << (value == allowed.defaultValue ? value + " (default)" : value);
      line += values.join(", ");
    }
    Print(stdout, line + u'\n');
  }
  return 0;
}

// One line per source: the output file name, a tab and the option text, as the output
// window would build them for a batch of these sources in this order.
int RunOptions(const QStringList &args) {
  // --list counts only as the first word and needs exactly one word after it; it is checked before
  // Operands, which would otherwise report it as an unknown option.
  if (!args.isEmpty() && args[0] == "--list") {
    if (args.size() != 2) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return ListKeys(args[1]);
  }
  QString unknownOption;
  const QStringList operands = Operands(args, unknownOption);
  if (!unknownOption.isEmpty()) {
    Print(stderr, QStringLiteral("orvanel-cli: options: unknown option '%1'\n").arg(unknownOption) +
                      QString::fromLatin1(kUsage));
    return 2;
  }
  if (operands.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TemplateLoad load = LoadTemplateFile(operands[0]);
  if (!load.Template) {
    Print(stderr, QStringLiteral("orvanel-cli: ") + load.Error + u'\n');
    return 1;
  }
  PrintWarnings(load.Warnings);

  OutputChoiceState choices;
  // The setup file's folder is set first, so SetOutputChoices then applies the template's output
  // object on top of it.
  choices.SetOutputFolder(SetupIni(ExistingFolders()).OutputDir());
  const QString problem = SetOutputChoices(choices, load.Template->Output);
  if (!problem.isEmpty()) {
    Print(stderr, QStringLiteral("orvanel-cli: ") + problem + u'\n');
    return 1;
  }
  // Computed once from the template's layers and effects, and passed unchanged to every
  // BuildOutputOptions call.
  const bool changed = PictureChanged(load.Template->LayerList, load.Template->Effects);

  // Every source is probed first, so that a bad one stops the command before any output.
  QList<SourceRecord> sources;
  TFFDecoder decoder;
  for (const QString &file : operands.mid(1)) {
    SourceRecord item;
    const ProbeResult result = ProbeSource(decoder, file, item, ThumbnailMode::Skip);
    if (result != ProbeResult::Accepted) {
      Print(stderr, QStringLiteral("orvanel-cli: ") + file + QStringLiteral(": ") +
                        ProbeResultText(result) + u'\n');
      return 1;
    }
    sources.append(item);
  }

  // One instance serves the whole loop, so each call sees the names built for the sources before
  // it, in the order given.
  BatchOutputNames names;
  for (const SourceRecord &item : sources) {
    const BuiltOutput built = BuildOutputOptions(choices.Choices(), item, changed, names);
    Print(stdout, built.FileName + u'\t' + built.OptionText + u'\n');
  }
  return 0;
}

} // namespace

extern const Command kOptionsCommand = {
    "options", "options [--] TEMPLATE SOURCE... | options --list FORMAT", RunOptions,
    "print the output name and option text each source would get",
    "Prints one line per source: the output file the batch would write, a tab, and the option\n"
    "text it would hand the encoder, from the template's output choices. Nothing is written.\n"
    "\n"
    "Options:\n"
    "  --list FORMAT  print every key of a template's \"output\" object with the values it\n"
    "                 takes for FORMAT (\".mp4\" or \"mp4\"), the default marked\n"
    "  --             end of options: a TEMPLATE or SOURCE starting with \"-\" may follow\n"
    "  -h, --help     show this text\n"
    "\n"
    "Example:\n"
    "  orvanel-cli options logo.json a.mp4 b.avi\n"
    "  orvanel-cli options --list mp4\n"};

} // namespace orv::cli
