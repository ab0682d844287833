/*
 * Checks that a watermark template saved to JSON and run by the orvanel-cli executable gives the
 * same decoded frames as the in-process batch runner with the same layers, effects and output
 * choices. The fixture makes an 8-frame 160x120 clip and a logo in a temporary folder and points
 * the state's document folders there. RunCli spawns the executable, RunInProcess probes the clip
 * and drives BatchRunner, and Digests hashes each decoded frame. The test first converts through
 * an empty template to get a baseline. Each case then saves a template, runs both paths into
 * separate folders, and compares their digests with each other and with the baseline.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "batch/batch_runner.h"
#include "core/app_state.h"
#include "effects/old_film.h"
#include "layers/layer_kinds.h"
#include "media/ff_decoder.h"
#include "media/ff_encoder.h"
#include "output/output_keys.h"
#include "sources/source_probe.h"
#include "support/batch_wait.h"
#include "support/clip_maker.h"
#include "watermark/compose_frame.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

// A watermark saved the way File > "Save Watermark…" saves it and run by `orvanel-cli run`
// gives the pictures the program's own batch gives with the same watermark and choices.
class TemplateRoundTripTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // templates holds the JSON files and the logo, so image layers refer to a file beside their
    // template; cli-out and app-out keep the two runs' outputs apart.
    for (const char *folder : {"templates", "cli-out", "app-out", "docs"})
      ASSERT_TRUE(QDir(tmp.path()).mkpath(folder));
    test::ClipOptions clip;
    clip.width = 160;
    clip.height = 120;
    clip.frames = 8;
    QString error;
    ASSERT_TRUE(test::MakeClip(tmp.filePath("clip.mp4"), clip, &error)) << error.toStdString();
    // Opaque yellow with a band in rows 10 to 19 at alpha 96, so alpha blending onto the frame is
    // part of what both paths must agree on.
    QImage logo(40, 30, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 255, 0, 255));
    for (int y = 10; y < 20; ++y)
      for (int x = 0; x < 40; ++x) logo.setPixel(x, y, qRgba(0, 0, 255, 96)); // seen through
    ASSERT_TRUE(logo.save(tmp.filePath("templates/logo.png")));
    // Both folders are the same docs folder the CLI gets through ORVANEL_DOCUMENTS_DIR, so both
    // runs read the same documents.
    state.folders.userFolder = tmp.filePath("docs") + "/";
    state.folders.programFolder = tmp.filePath("docs") + "/";
  }
  void TearDown() override { state.ReleaseLayers(); }

  // The choices of the output window for the batch: MP4 into a folder of its own.
  static OutputChoices Choices(const QString &folder) {
    OutputChoiceState choices = StateForFormat(2);
    choices.SetToNewFolder(true);
    choices.SetOutputFolder(folder);
    return choices.Choices();
  }

  // The output file of `orvanel-cli run`, or an empty name with the reason in error.
  QString RunCli(const QString &templatePath, QString &error) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.filePath("docs"));
    // Keeps the CLI's temporary files inside the test folder.
    env.insert("TMPDIR", tmp.path());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli",
            {"run", templatePath, tmp.filePath("clip.mp4")});
    // Waits at most 120000 ms, two minutes; a timeout or a nonzero exit returns an empty name with
    // stderr as the reason.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      error = QString::fromUtf8(p.readAllStandardError());
      return {};
    }
    // The whole trimmed stdout is taken as the output path, so the CLI must print nothing else
    // there.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  // The program's batch path: the batch runner with the state's watermark, frozen per task.
  QString RunInProcess(const OutputChoices &choices, QString &error) {
    // Deleted here if probing fails; otherwise SourceList holds it until ReleaseSources frees it.
    auto *item = new SourceRecord;
    TFFDecoder probe;
    if (ProbeSource(probe, tmp.filePath("clip.mp4"), *item) != ProbeResult::Accepted) {
      delete item;
      error = "probe failed";
      return {};
    }
    // Drops sources left by an earlier case so the batch sees exactly this one clip.
    state.ReleaseSources();
    state.SourceList.append(item);
    BatchRunner runner(state);
    const test::BatchRun run = test::RunBatch(runner, choices);
    state.ReleaseSources();
    // Exactly one outcome is expected; without it the error tells a timeout from a run that ended
    // without reporting.
    if (run.Files.size() != 1) {
      error = run.TimedOut ? "timed out" : "no end told";
      return {};
    }
    const FileOutcome &file = run.Files.first();
    if (file.Status != FileStatus::Converted) {
      error = FileStatusName(file.Status) + ": " + file.Text;
      return {};
    }
    return file.OutputFile;
  }

  // The MD5 of every decoded picture, in order.
  static QStringList Digests(const QString &file) {
    QStringList digests;
    TFFDecoder decoder;
    // An empty list means the file could not be opened, which the callers treat as failure.
    if (!decoder.LoadFile(file)) return digests;
    QImage picture;
    while (decoder.Decode(-1) && decoder.CopyPicture(picture)) {
      QCryptographicHash md5(QCryptographicHash::Md5);
      for (int y = 0; y < picture.height(); ++y)
        md5.addData(QByteArrayView(picture.constScanLine(y), picture.width() * 4));
      digests << md5.result().toHex();
    }
    return digests;
  }

  QTemporaryDir tmp;
  AppState state;
};

// The second key moves and rotates the text, so frames at different times differ.
TLayer *TextWithKeys() {
  auto *layer = new TTextLayer({"Orvanel", "round trip"});
  layer->Settings = NewTextLayerSettings();
  layer->Settings.FontSize = 28;
  layer->Settings.Color = 0xFFFFFF;
  layer->Settings.Shadow = true;
  layer->AddKeyAt(0);
  layer->Keys.back()->Opacity = 40;
  layer->AddKeyAt(200'000);
  layer->Keys.back()->PosX = 40;
  layer->Keys.back()->Rotation = 30;
  return layer;
}

TLayer *ImageWithKeys(const QString &templates) {
  auto *layer = new TImageLayer(QImage(), templates + "/logo.png", QImage());
  layer->Settings = NewImageLayerSettings();
  layer->Settings.Rotation = 20;
  layer->AddKeyAt(0);
  layer->AddKeyAt(300'000);
  layer->Keys.back()->PosX = 5;
  return layer;
}

TLayer *ShapeWithKeys() {
  auto *layer = new TShapeLayer(2);
  ShapeLayerSettings &s = layer->Settings;
  s = NewSignLayerSettings();
  // Coordinates are shifted left by 16, so 20 << 16 is 1310720.
  s.Points = {{20 << 16, 20 << 16}, {90 << 16, 70 << 16}};
  s.Filled = true;
  s.FillColor = 0x00FF00;
  layer->AddKeyAt(0);
  layer->AddKeyAt(240'000);
  layer->Keys.back()->Points = {{60 << 16, 30 << 16}, {130 << 16, 100 << 16}};
  layer->Keys.back()->Rotation = 45;
  return layer;
}

TEST_F(TemplateRoundTripTest, TheCommandLineDrawsWhatTheProgramDraws) {
  const struct {
    const char *name;
    std::function<QList<TLayer *>(const QString &templates)> layers;
    EffectSettings effects;
  } cases[] = {
      {"text", [](const QString &) { return QList<TLayer *>{TextWithKeys()}; }, {}},
      {"image beside the template",
       [](const QString &templates) { return QList<TLayer *>{ImageWithKeys(templates)}; },
       {}},
      {"shape", [](const QString &) { return QList<TLayer *>{ShapeWithKeys()}; }, {}},
      {"every kind with effects",
       [](const QString &templates) {
         return QList<TLayer *>{TextWithKeys(), ImageWithKeys(templates), ShapeWithKeys()};
       },
       EffectSettings{1, 0, 20, 0, -40, 0, 1, 0, 0, 0, 0}},
  };
  // The clip converted without a watermark, to tell that each case's watermark shows.
  QString error;
  const QString plainTemplate = tmp.filePath("templates/plain.json");
  ASSERT_TRUE(SaveTemplateFile(plainTemplate, {}, {}, Choices(tmp.filePath("cli-out")),
                               ExistingTemplate::Keep, error))
      << error.toStdString();
  // An empty template gives the plain clip, used below to tell that each case's watermark shows.
  const QString plainOutput = RunCli(plainTemplate, error);
  const QStringList plain = Digests(plainOutput);
  ASSERT_FALSE(plain.isEmpty()) << error.toStdString();
  QFile::remove(plainOutput);

  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Frees the previous case's layers before the list is replaced, so they are neither reused nor
    // leaked.
    state.ReleaseLayers();
    state.LayerList = c.layers(tmp.filePath("templates"));
    state.Effects = c.effects;
    // The case name, spaces included, becomes the template file name.
    const QString templatePath = tmp.filePath(QString("templates/%1.json").arg(c.name));
    ASSERT_TRUE(SaveTemplateFile(templatePath, state.LayerList, state.Effects,
                                 Choices(tmp.filePath("cli-out")), ExistingTemplate::Keep, error))
        << error.toStdString();

    const QString byCli = RunCli(templatePath, error);
    ASSERT_FALSE(byCli.isEmpty()) << error.toStdString();
    const QString byProgram = RunInProcess(Choices(tmp.filePath("app-out")), error);
    ASSERT_FALSE(byProgram.isEmpty()) << error.toStdString();
    // The two outputs must land in the folder each path was given, so neither run is reading the
    // other's file.
    EXPECT_TRUE(byCli.startsWith(tmp.filePath("cli-out"))) << byCli.toStdString();
    EXPECT_TRUE(byProgram.startsWith(tmp.filePath("app-out"))) << byProgram.toStdString();

    const QStringList cli = Digests(byCli), program = Digests(byProgram);
    // Eight pictures, as many as the clip was made with.
    ASSERT_EQ(cli.size(), 8);
    EXPECT_EQ(cli, program);
    // Guards against both paths matching only because both dropped the watermark.
    EXPECT_NE(cli, plain) << "the watermark shows";
    // Clears the outputs so each case starts with empty output folders.
    QFile::remove(byCli);
    QFile::remove(byProgram);
  }
}

} // namespace
} // namespace orv
