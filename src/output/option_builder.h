#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "core/effect_settings.h"
#include "core/source_item.h"
#include "output/conversion_job.h"
#include "output/output_choices.h"

namespace orv {

class TLayer;

// What DefaultEncoderName asks for.
enum class EncoderKind { Container = 0, Video = 1, Audio = 2 };

struct EncoderName {
  bool Ok = false;
  QString Name;
  QString LongName;
  QString Error; // set when !Ok
};

// The container the FFmpeg libraries pick for fileName's extension, or the encoder of that
// container's default video or audio codec. Fails with the libraries' own wording when the
// extension, the codec or its encoder is unknown.
EncoderName DefaultEncoderName(const QString &fileName, EncoderKind kind);

// "libfaac" when the libraries have an encoder of that name, else "aac".
QString AacEncoderName();

// "pad=W:H:X:Y:black" that grows a width x height picture by the margins, each first cut to
// an even number; empty when no margin is above 0.
QString PadFilter(int width, int height, int top, int right, int left, int bottom);

// Processors the operating system reports.
int ProcessorCount();

// True when a visible layer or an effect will change the frames; the encoder then hands every
// frame to the video-input hook.
bool PictureChanged(const QList<TLayer *> &layers, const EffectSettings &effects);

// The fields the builder sets in the media layer's input options record; the window copies
// them over a record that otherwise keeps its defaults.
struct BuiltInput {
  QString FileName;
  QString OptionText; // always empty: the input needs no options
};

// The fields the builder sets in the media layer's output options record, and the job they
// were rendered from.
struct BuiltOutput {
  QString FileName;
  QString OptionText; // Job.OptionText(): each option preceded by one space
  bool VideoInputHook = false;
  ConversionJob Job;
};

BuiltInput BuildInputOptions(const SourceRecord &source);

// Output file names already handed out in the running batch. Names are made unique against
// these as well as against files on disk, so that two sources differing only in extension
// never write to the same output.
using BatchOutputNames = QSet<QString>;

// The job for one source of a batch: the rules of output/option_rules.h in turn. Reads no
// window and no disk.
ConversionJob BuildConversionJob(const OutputChoices &choices, const SourceRecord &source,
                                 bool pictureChanged, int processorCount = ProcessorCount());

// The output file name, option text and job for one source of a batch. Adds the chosen name to
// batchNames. Reads no window and keeps nothing between calls; the source is not changed.
BuiltOutput BuildOutputOptions(const OutputChoices &choices, const SourceRecord &source,
                               bool pictureChanged, BatchOutputNames &batchNames,
                               int processorCount = ProcessorCount());

// The name after a taken output name by the same rule: base_(new)suffix is followed by
// base_(new_1)suffix, base_(new_N)suffix by base_(new_N+1)suffix. Empty for a name the rule
// did not make.
QString NextOutputName(const QString &name);

} // namespace orv
