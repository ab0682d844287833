// orvanel-cli render: one frame of a template's watermark, written as a PNG.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>

#include "cli/commands.h"
#include "effects/old_film.h"
#include "effects/old_film_file.h"
#include "layers/layer_renderer.h"
#include "layers/picture_file.h"
#include "media/output_file.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace orv::cli {

namespace {

// Largest width or height that --size accepts: 16384x16384 passes, while 0 or 16385 on either side
// exits 2.
constexpr int kMaxSide = 16384;

// Every argument fault goes through here and exits 2 with the usage line; Failure below is for
// faults met while doing the work, and exits 1.
int UsageError(const QString &message) {
  Print(stderr, QStringLiteral("orvanel-cli render: ") + message +
                    QStringLiteral("\nusage: orvanel-cli render TEMPLATE --time US (--size WxH | "
                                   "--background PICTURE) [--mode 0|1] -o OUT.png\n"));
  return 2;
}

int Failure(const QString &message) {
  Print(stderr, QStringLiteral("orvanel-cli render: ") + message + u'\n');
  return 1;
}

// Uses canonical paths when both files exist, so a link or another spelling of the same file
// matches. Otherwise only the absolute paths are compared, so out.png and ./out.png still match.
bool SameFile(const QString &a, const QString &b) {
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Options may come in any order, before or after the template; the single word that is not an
// option, including "-" itself, is taken as the template.
int Render(const QStringList &args) {
  QString templatePath, background, output, sizeText;
  std::optional<int64_t> timeUs;
  int mode = 1;
  TemplateReadOptions readOptions;
  readOptions.reducePictures = true; // drawn once, never edited
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool takesValue = a == "--time" || a == "--size" || a == "--background" ||
                            a == "--mode" || a == "-o" || a == "--output";
    // Checked before any branch reads args[++i], so a trailing --time or -o cannot index past the
    // end.
    if (takesValue && i + 1 >= args.size()) return UsageError(a + " needs a value");
    if (a == "--time") {
      bool ok = false;
      // Only whole numbers parse: "1.5e6" leaves ok false and exits 2.
      timeUs = args[++i].toLongLong(&ok);
      if (!ok) return UsageError("--time expects whole microseconds, not '" + args[i] + "'");
    } else if (a == "--size") {
      sizeText = args[++i];
    } else if (a == "--background") {
      background = args[++i];
    } else if (a == "--mode") {
      const QString m = args[++i];
      if (m != "0" && m != "1") return UsageError("--mode expects 0 or 1, not '" + m + "'");
      // Only 0 or 1 reach here, and mode is later cast to DrawMode as is.
      mode = m.toInt();
    } else if (a == "-o" || a == "--output") {
      output = args[++i];
    } else if (a == "--allow-outside-pictures") {
      readOptions.allowOutsidePictures = true;
    } else if (a.startsWith('-') && a != "-") {
      return UsageError("unknown option '" + a + "'");
    } else if (templatePath.isEmpty()) {
      templatePath = a;
    } else {
      return UsageError("more than one template given ('" + a + "')");
    }
  }
  if (templatePath.isEmpty()) return UsageError("no template given");
  if (!timeUs) return UsageError("--time is required");
  if (output.isEmpty()) return UsageError("-o OUT.png is required");
  // The equality holds both when both options are given and when both are missing, so either case
  // is rejected.
  if (sizeText.isEmpty() == background.isEmpty())
    return UsageError("give exactly one of --size and --background");
  // These checks run before anything is read or written, so neither the background nor the
  // template can be replaced by the PNG.
  if (!background.isEmpty() && SameFile(background, output))
    return UsageError("the output would overwrite the background picture");
  if (SameFile(templatePath, output)) return UsageError("the output would overwrite the template");

  QImage frame;
  if (!sizeText.isEmpty()) {
    // "1280x720" yields 1280 and 720. "1280" or "1x2x3" has a part count other than 2, so okW and
    // okH stay false and the command exits 2.
    const QStringList parts = sizeText.split('x');
    bool okW = false, okH = false;
    const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
    if (!okW || !okH || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
      return UsageError(
          QString("--size expects WxH with sides 1..%1, not '%2'").arg(kMaxSide).arg(sizeText));
    // Same RGB32 format the background branch converts to, so ComposeFrame gets one format either
    // way.
    frame = QImage(w, h, QImage::Format_RGB32);
    frame.fill(Qt::black);
  } else {
    PictureFile::AllowLargestPictures();
    QImageReader reader(background);
    // The size is read from the header before read(), so a picture that is too large is refused
    // without being decoded.
    const QString tooLarge = PictureFile::SizeFault(reader.size());
    if (!tooLarge.isEmpty())
      return Failure(QString("cannot read picture %1: %2").arg(background, tooLarge));
    const QImage picture = reader.read();
    if (picture.isNull())
      return Failure(QString("cannot read picture %1: %2").arg(background, reader.errorString()));
    frame = picture.convertToFormat(QImage::Format_RGB32);
  }

  TemplateLoad load = LoadTemplateFile(templatePath, readOptions);
  if (!load.Template) return Failure(load.Error + OutsidePictureHint(load, "render"));
  PrintWarnings(load.Warnings);
  WatermarkTemplate &watermark = *load.Template;

  LayerRenderer renderer;
  std::mutex busy;
  EffectContext context;
  OldFilmFile oldFilm;
  // The old film is prepared only when the template sets it. The clip is opened from the program's
  // folder and sought to the frame's time. A missing clip is reported, but scratches are still
  // made for the frame's width and the frame is still drawn.
  if (watermark.Effects.OldFilm != 0) {
    const QString clipFile = OldFilmFilePath(QCoreApplication::applicationDirPath());
    if (oldFilm.Open(clipFile)) {
      context.Clip = &oldFilm;
      SeekOldFilm(context, oldFilm, *timeUs);
    } else {
      Print(stderr, QStringLiteral("orvanel-cli render: ") + kMissingFilesMessage +
                        QStringLiteral(" (") + clipFile + QStringLiteral(")\n"));
    }
    NewScratches(context.ScratchList, watermark.Effects.OldFilm, frame.width(), context.Random);
  }
  ComposeFrame(watermark.LayerList, watermark.Effects, {busy, context}, renderer, frame, *timeUs,
               FrameHook::Encoder, static_cast<DrawMode>(mode));

  // Written under a private name beside the output, then given its name: a link planted there
  // is replaced, never followed, and the name never holds half a picture. Through a file of
  // our own: the PNG writer does not hear the system refuse its bytes (a full disk), but the
  // file does when it is flushed.
  PartFile part;
  QString error;
  if (!part.Create(output, true, error))
    return Failure(QString("cannot write %1: %2").arg(output, error));
  QFile file;
  // The QFile wraps the part file's descriptor without owning it, so closing the QFile leaves the
  // descriptor to PartFile for Publish or Discard.
  if (!file.open(part.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    return Failure(QString("cannot write %1: %2").arg(output, file.errorString()));
  QImageWriter writer(&file, "png");
  // The file's error is preferred over the writer's, since only the flush hears a refusal from the
  // system.
  if (!writer.write(frame) || !file.flush()) {
    const QString why =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.close();
    part.Discard();
    return Failure(QString("cannot write %1: %2").arg(output, why));
  }
  file.close();
  // An empty result means the output name was not given to the part, so the part is discarded and
  // the command exits 1.
  if (part.Publish(output, true, {}, error).isEmpty()) {
    part.Discard();
    return Failure(QString("cannot write %1: %2").arg(output, error));
  }
  return 0;
}

} // namespace

// The extern declaration gives this namespace-scope const external linkage, which it would
// otherwise lack, so code elsewhere can refer to kRenderCommand.
extern const Command kRenderCommand;
const Command kRenderCommand = {
    "render",
    "render TEMPLATE --time US (--size WxH | --background PICTURE) [--mode 0|1] -o OUT.png", Render,
    "draw a template's watermark at one moment into a PNG",
    "Draws the template's visible layers and effects at a time on a black frame or on a\n"
    "picture, and writes a PNG.\n"
    "\n"
    "Options:\n"
    "  --time US             the moment, in microseconds from the start\n"
    "  --size WxH            draw on a black frame of this size\n"
    "  --background PICTURE  draw on this picture (it is never written over)\n"
    "  --mode 0|1            0 as the editors' previews draw, 1 (default) as the output does\n"
    "  --allow-outside-pictures\n"
    "                        let the image layers read pictures outside the template's\n"
    "                        folder (absolute paths, \"..\", links leading out)\n"
    "  -o OUT.png            the picture to write\n"
    "\n"
    "Example:\n"
    "  orvanel-cli render logo.json --time 1500000 --size 1280x720 -o frame.png\n"};

} // namespace orv::cli
