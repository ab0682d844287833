/*
 * Checks `orvanel-cli options`, which prints one line per source holding its output file name and
 * option text separated by a tab, lists a format's keys with --list, and reports bad input with
 * status 1 or usage errors with status 2. SetUp makes two clips of the same base name in folders a
 * and b (an MP4 with the default clip options, a silent AVI) and an out folder. WriteTemplate
 * overwrites template.json for each case, and Run starts the tool with "options" before the given
 * arguments. The first test rebuilds each expected line in-process through SetOutputChoices,
 * ProbeSource and BuildOutputOptions, sharing one BatchOutputNames over the sources, so the tool
 * and the library must agree line for line.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/ff_decoder.h"
#include "output/option_builder.h"
#include "output/output_choices.h"
#include "sources/source_probe.h"
#include "support/clip_maker.h"

namespace orv {
namespace {

// Outcome of one run: exit status, stdout split into lines, and stderr.
struct OptionsRun {
  int exitCode;
  QStringList lines;
  QString err;
};

class OptionsCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkpath("a");
    QDir(tmp.path()).mkpath("b");
    QDir(tmp.path()).mkpath("out");
    QString error;
    // {} gives the clip maker its default options; the second clip differs only in having no
    // audio.
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/a/clip.mp4", {}, &error)) << error.toStdString();
    test::ClipOptions silent;
    silent.audio = false;
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/b/clip.avi", silent, &error)) << error.toStdString();
  }
  QString WriteTemplate(const QByteArray &json) {
    const QString path = tmp.path() + "/template.json";
    QFile f(path);
    // Truncate makes each call replace the previous template entirely.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    return path;
  }
  OptionsRun Run(const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs"); // never the real one
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli",
            QStringList{"options"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    QStringList lines = out.split('\n');
    // Only a trailing empty line is dropped, so blank lines in the middle would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return {p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
  }
  QTemporaryDir tmp;
};

TEST_F(OptionsCommandTest, OneLinePerSourceAsTheOutputWindowWouldBuildIt) {
  const QString out = tmp.path() + "/out";
  // The same choices by control names (version 1) and by readable keys (version 2).
  const QString templates[] = {
      QString(R"({"version": 1, "layers": [],
          "output": {"ComboBox_format": ".avi", "cboFrameSize": "640x480",
                     "RadioButton2": true, "Edit1": "%1"}})")
          .arg(out),
      QString(R"({"version": 2, "output": {"format": "avi", "frameSize": "640x480",
                                           "folder": "%1"}})")
          .arg(out),
  };
  const QStringList sources{tmp.path() + "/a/clip.mp4", tmp.path() + "/b/clip.avi"};
  for (const QString &json : templates) {
    SCOPED_TRACE(json.toStdString());
    const OptionsRun run = Run(QStringList{WriteTemplate(json.toUtf8())} + sources);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Exactly one line per source.
    ASSERT_EQ(run.lines.size(), 2);

    // The same choices given to the builder directly.
    OutputChoiceState state;
    // An empty message from SetOutputChoices is what the test requires for these choices.
    ASSERT_EQ(SetOutputChoices(state, QJsonObject{{"ComboBox_format", ".avi"},
                                                  {"cboFrameSize", "640x480"},
                                                  {"RadioButton2", true},
                                                  {"Edit1", out}}),
              "");
    // One names object for the whole batch, as in the tool, so the second clip of the same base
    // name gets a different file name.
    BatchOutputNames names;
    TFFDecoder decoder;
    for (int i = 0; i < 2; ++i) {
      SourceRecord item;
      // One decoder is reused for both sources.
      ASSERT_EQ(ProbeSource(decoder, sources[i], item), ProbeResult::Accepted);
      const BuiltOutput want = BuildOutputOptions(state.Choices(), item, false, names);
      // Each line is the file name, a tab, then the option text.
      EXPECT_EQ(run.lines[i], want.FileName + "\t" + want.OptionText);
    }
    // Same base name from two folders: the batch hands out two names.
    EXPECT_TRUE(run.lines[0].startsWith(out + "/clip_(new).avi\t")) << run.lines[0].toStdString();
    EXPECT_TRUE(run.lines[1].startsWith(out + "/clip_(new_1).avi\t")) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[0].contains("640"));
  }
}

TEST_F(OptionsCommandTest, ListsEveryKeyWithTheValuesAFormatTakes) {
  const OptionsRun mp4 = Run({"--list", "mp4"});
  ASSERT_EQ(mp4.exitCode, 0) << mp4.err.toStdString();
  // A leading dot is optional; both spellings must print identical lines.
  EXPECT_EQ(Run({"--list", ".mp4"}).lines, mp4.lines);
  // One heading line naming the format, then one line per key: 16 in all.
  ASSERT_EQ(mp4.lines.size(), 16) << mp4.lines.join('\n').toStdString();
  EXPECT_TRUE(mp4.lines[0].contains(".mp4")) << mp4.lines[0].toStdString();
  QStringList keys;
  // A key is the first space-separated word of its line.
  for (const QString &line : mp4.lines.mid(1)) keys << line.section(' ', 0, 0);
  EXPECT_EQ(keys, (QStringList{"format", "folder", "frameSize", "videoBitrate", "vbr",
                               "videoEncoder", "frameRate", "aspect", "norm", "audioCodec",
                               "audioBitrate", "sampleRate", "channels", "volume", "subtitles"}));
  // Keys are padded to 14 characters ("audioCodec" plus four spaces); strings are quoted and the
  // default is marked after its value.
  EXPECT_TRUE(mp4.lines.contains(R"(audioCodec    "Auto" (default), "AAC", "AC3", "MP3")"))
      << mp4.lines.join('\n').toStdString();
  EXPECT_TRUE(mp4.lines.contains(R"(vbr           true, false (default))"));

  // The format name is taken regardless of case.
  const OptionsRun threeGp = Run({"--list", "3GP"});
  ASSERT_EQ(threeGp.exitCode, 0) << threeGp.err.toStdString();
  EXPECT_TRUE(threeGp.lines.contains(
      R"(frameSize     "128x96", "176x144" (default), "352x288", "704x576")"))
      << threeGp.lines.join('\n').toStdString();

  const OptionsRun unknown = Run({"--list", "webm"});
  // An unknown format is a usage error: nothing on stdout, and stderr names the format and lists
  // the known ones.
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.lines.isEmpty());
  EXPECT_TRUE(unknown.err.contains("'webm'")) << unknown.err.toStdString();
  EXPECT_TRUE(unknown.err.contains(".avi, .mpg, .mp4, .wmv")) << unknown.err.toStdString();
  // A missing format and an extra argument are usage errors too.
  EXPECT_EQ(Run({"--list"}).exitCode, 2);
  EXPECT_EQ(Run({"--list", "mp4", "extra"}).exitCode, 2);

  const OptionsRun help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  const QString text = help.lines.join('\n');
  for (const char *part : {"--list FORMAT", "--help", "Example", "options --list mp4"})
    EXPECT_TRUE(text.contains(part)) << part << " in:\n" << text.toStdString();
}

TEST_F(OptionsCommandTest, BadInputsNameWhatIsWrong) {
  const QString clip = tmp.path() + "/a/clip.mp4";
  // Each case is a template, sources added after the good clip, the expected status and a fragment
  // stderr must hold.
  struct Case {
    QByteArray templ;
    QStringList extraSources;
    int exitCode;
    const char *message;
  } cases[] = {
      {R"({"version": 1, "output": {"cboBogus": "x"}})", {}, 1, "output.cboBogus"},
      {R"({"version": 1, "output": {"ComboBox_format": ".xyz"}})", {}, 1, "output.ComboBox_format"},
      {R"({"version": 1, "layers": [ )", {}, 1, ""},
      {R"({"version": 1})", {tmp.path() + "/missing.mp4"}, 1, "missing.mp4"},
      {R"({"version": 2, "output": {"frameSize": "1x1"}})", {}, 1, R"(output.frameSize: "1x1")"},
  };
  for (const Case &c : cases) {
    const OptionsRun run = Run(QStringList{WriteTemplate(c.templ), clip} + c.extraSources);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.templ.toStdString();
    // Nothing on stdout for any case, even where the good clip comes before the missing source.
    EXPECT_TRUE(run.lines.isEmpty()) << "nothing printed before the failure";
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
  }
  // No arguments and an unknown option give usage status 2; an unreadable template gives status 1.
  EXPECT_EQ(Run({}).exitCode, 2);
  EXPECT_EQ(Run({"--bogus", tmp.path() + "/template.json", clip}).exitCode, 2);
  EXPECT_EQ(Run({tmp.path() + "/nope.json", clip}).exitCode, 1);
}

} // namespace
} // namespace orv
