/*
 * Makes short H.264 clips with the ffmpeg tool, converts them with `orvanel-cli run` and a
 * brightness template, and decodes the outputs with TFFDecoder to compare frame rate and picture
 * count against the sources. SetUp prepares the temporary folder and writes t.json; MakeSource
 * creates each source, optionally reshaping its timing with a filter; Run starts the tool with its
 * documents folder and TMPDIR inside the test folder; Read reports a file's rate and how many
 * pictures decode. Outputs are found by the name `<base>_(new).<format>` in the out folder.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/ff_decoder.h"
#include "support/ffmpeg_tool.h"

namespace orv {
namespace {

// Clips at today's rates through `orvanel-cli run` with "Keep Original": each keeps its rate
// and every picture, and clips from one camera whose rate wanders come out alike.
class FrameRateRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // "out" takes the converted files; "tmpdir" is handed to the tool as TMPDIR in Run, so its
    // temporaries stay inside the test folder.
    QDir(tmp.path()).mkpath("out");
    QDir(tmp.path()).mkpath("tmpdir");
    QFile t(tmp.path() + "/t.json");
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // An effect so that the pictures are encoded, never copied.
    t.write(R"({"version": 1, "layers": [], "effects": {"Brightness": 20}})");
  }

  // Makes a one-second 160x90 testsrc2 clip at the given rate, encoded with libx264 at the
  // ultrafast preset; returns the path even when ffmpeg fails, so later reads fail instead.
  QString MakeSource(const QString &name, const QString &rate, const QString &filter = {}) {
    const QString path = tmp.path() + "/" + name;
    QStringList args{"-f", "lavfi", "-i", "testsrc2=s=160x90:d=1:r=" + rate};
    // With a filter, -fps_mode passthrough keeps each picture's own timestamp, so uneven timing
    // set by the filter reaches the file instead of being evened out.
    if (!filter.isEmpty())
      args << "-vf" << filter << "-fps_mode"
           << "passthrough";
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast" << path;
    QString error;
    EXPECT_TRUE(test::RunFfmpegTool(args, &error)) << error.toStdString();
    return path;
  }

  // Converts all sources in one run and returns its exit status; a non-zero status also fails the
  // test with the tool's stderr.
  int Run(const QString &format, const QStringList &sources) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
    env.insert("TMPDIR", tmp.path() + "/tmpdir");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli",
            QStringList{"run", "--format", format, "--output-dir", tmp.path() + "/out",
                        tmp.path() + "/t.json"} +
                sources);
    // Up to two minutes, since every picture is decoded and encoded again.
    EXPECT_TRUE(p.waitForFinished(120000));
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString();
    return p.exitCode();
  }

  // Defaults mark a failure: pictures stays -1 when the file does not load, and rate stays 0 when
  // the stream gives no positive denominator.
  struct Stream {
    double rate = 0;
    int pictures = -1;
  };
  static Stream Read(const QString &file) {
    Stream s;
    TFFDecoder decoder;
    if (!decoder.LoadFile(file)) return s;
    const TVideoStreamInfo video = decoder.VideoStreamInfo();
    // For example 60000/1001 gives about 59.94.
    if (video.FrameRateDen > 0) s.rate = double(video.FrameRateNum) / video.FrameRateDen;
    s.pictures = 0;
    while (decoder.Decode(-1)) ++s.pictures;
    return s;
  }

  QTemporaryDir tmp;
};

TEST_F(FrameRateRunTest, ConstantRatesAreKeptWithEveryPicture) {
  const struct {
    const char *rate;
    double expected;
  } rates[] = {{"30", 30}, {"50", 50}, {"60000/1001", 60000.0 / 1001}, {"60", 60}};
  QStringList sources;
  for (const auto &r : rates)
    sources << MakeSource(QString("r%1.mp4").arg(QString(r.rate).replace('/', '_')), r.rate);
  for (const char *format : {"mp4", "avi"}) {
    ASSERT_EQ(Run(format, sources), 0) << format;
    for (int i = 0; i < sources.size(); ++i) {
      // For example source r30.mp4 and format avi give out/r30_(new).avi.
      const QString output =
          tmp.path() + "/out/" + QFileInfo(sources[i]).completeBaseName() + "_(new)." + format;
      const Stream in = Read(sources[i]), out = Read(output);
      EXPECT_NEAR(out.rate, rates[i].expected, 0.001) << format << " " << rates[i].rate;
      // The picture count may differ from the source's by one at most.
      EXPECT_NEAR(out.pictures, in.pictures, 1) << format << " " << rates[i].rate;
    }
    // The out folder is emptied so the next format's run starts from an empty folder.
    for (const QString &f : QDir(tmp.path() + "/out").entryList(QDir::Files))
      QFile::remove(tmp.path() + "/out/" + f);
  }
}

TEST_F(FrameRateRunTest, WanderingRatesFromOneCameraComeOutAlike) {
  // Pictures at uneven times, averaging a little under and a little over 30 a second.
  const QString slow = MakeSource(
      "slow.mp4", "120", "select='not(mod(n\\,4))',setpts='N/(29.9*TB)+0.006*mod(N\\,3)/TB'");
  const QString fast = MakeSource(
      "fast.mp4", "120", "select='not(mod(n\\,4))',setpts='N/(30.2*TB)+0.006*mod(N\\,3)/TB'");
  ASSERT_EQ(Run("mp4", {slow, fast}), 0);
  const Stream a = Read(tmp.path() + "/out/slow_(new).mp4");
  const Stream b = Read(tmp.path() + "/out/fast_(new).mp4");
  // Both wandering sources must come out at exactly 30 pictures a second, not at 29.9 and 30.2.
  EXPECT_DOUBLE_EQ(a.rate, 30);
  EXPECT_DOUBLE_EQ(b.rate, 30);
}

} // namespace
} // namespace orv
