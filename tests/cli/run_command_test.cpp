#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/ff_decoder.h"
#include "media/hardware_encoders.h"
#include "platform/native_name.h"
#include "support/byte_names.h"
#include "support/clip_maker.h"
#include "support/ffmpeg_tool.h"
#include "support/full_folder.h"
#include "support/gif_maker.h"
#include "support/turned_clip.h"

extern char **environ;

namespace orv {
namespace {

struct BatchRun {
  int exitCode;
  QStringList lines;
  QString err;
};

class RunCommandTest : public ::testing::Test {
protected:
  // A whole 4 s clip with sound, read back for damaged copies; empty when it could not be made.
  QByteArray WholeClipBytes() {
    test::ClipOptions clip;
    clip.width = 160;
    clip.height = 120;
    clip.durationSec = 4;
    clip.audioCodec = "mp2";
    const QString whole = tmp.path() + "/whole.avi";
    QFile in(whole);
    if (!test::MakeClip(whole, clip) || !in.open(QIODevice::ReadOnly)) return {};
    return in.readAll();
  }
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkpath("out");
    out = tmp.path() + "/out/";
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 5;
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/a.mp4", clip));
    clip.audio = false;
    ASSERT_TRUE(test::MakeClip(tmp.path() + "/b.avi", clip));
    QFile f(tmp.path() + "/t.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Full brightness turns every converted pixel white: proof the frame hook ran.
    f.write(QString(R"({"version": 1, "layers": [], "effects": {"Brightness": 255},
                       "output": {"RadioButton2": true, "Edit1": "%1"}})")
                .arg(out)
                .toUtf8());
  }
  // Starts orvanel-cli COMMAND ARGS in the test's folder, with its own temporary folder.
  std::unique_ptr<QProcess> Start(const QStringList &args, const QString &command = "run") {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
    QDir(tmp.path()).mkpath("tmpdir");
    env.insert("TMPDIR", tmp.path() + "/tmpdir");
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(tmp.path());
    p->start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli", QStringList{command} + args);
    EXPECT_TRUE(p->waitForStarted());
    return p;
  }
  static BatchRun Finish(QProcess &p) {
    EXPECT_TRUE(p.waitForFinished(120000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return {p.exitCode(), lines, QString::fromUtf8(p.readAllStandardError())};
  }
  BatchRun Run(const QStringList &args, const QString &command = "run") {
    return Finish(*Start(args, command));
  }
  static QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
  }
  // What the runs left in the system's temporary folder.
  QStringList OurTemporaries() const {
    return Entries(tmp.path() + "/tmpdir").filter(QStringLiteral("orvanel"));
  }
  // Pictures decoded from a file; -1 when it does not open.
  static int DecodedPictures(const QString &file) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(file)) return -1;
    int pictures = 0;
    while (decoder.Decode(-1)) ++pictures;
    return pictures;
  }
  static QRgb MiddlePixel(const QString &file) {
    TFFDecoder decoder;
    QImage picture;
    if (!decoder.LoadFile(file) || !decoder.Decode(-1) || !decoder.CopyPicture(picture)) return 0;
    return picture.pixel(picture.width() / 2, picture.height() / 2);
  }
  // Runs orvanel-cli WORDS in the test's folder, the words given as bytes: QProcess would change
  // a name that is not UTF-8 before the program saw it.
  struct ByteRun {
    int exitCode = -1;
    QByteArray out, err;
  };
  ByteRun RunWords(const QList<QByteArray> &words) {
    QDir(tmp.path()).mkpath("tmpdir");
    const QByteArray program =
        QFile::encodeName(qEnvironmentVariable("ORVANEL_BIN_DIR")) + "/orvanel-cli";
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e)
      if (!QByteArray(*e).startsWith("ORVANEL_DOCUMENTS_DIR=") &&
          !QByteArray(*e).startsWith("TMPDIR="))
        env.emplace_back(*e);
    env.push_back("ORVANEL_DOCUMENTS_DIR=" + QFile::encodeName(tmp.path()) + "/docs");
    env.push_back("TMPDIR=" + QFile::encodeName(tmp.path()) + "/tmpdir");
    std::vector<char *> argv{const_cast<char *>(program.constData())}, envp;
    for (const QByteArray &word : words) argv.push_back(const_cast<char *>(word.constData()));
    argv.push_back(nullptr);
    for (const QByteArray &e : env) envp.push_back(const_cast<char *>(e.constData()));
    envp.push_back(nullptr);
    const QByteArray outFile = QFile::encodeName(tmp.path()) + "/stdout.txt";
    const QByteArray errFile = QFile::encodeName(tmp.path()) + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(tmp.path()).constData());
    ByteRun run;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      run.exitCode = WEXITSTATUS(status);
    QFile o(QFile::decodeName(outFile)), e(QFile::decodeName(errFile));
    if (o.open(QIODevice::ReadOnly)) run.out = o.readAll();
    if (e.open(QIODevice::ReadOnly)) run.err = e.readAll();
    o.remove();
    e.remove();
    return run;
  }
  // Writes bytes to a file of the test's folder named by raw bytes.
  QByteArray WriteUnder(const QByteArray &name, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(tmp.path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << path.toStdString();
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    return path;
  }
  QTemporaryDir tmp;
  QString out;
};

TEST_F(RunCommandTest, ConvertsEveryFileThroughTheFrameHook) {
  const BatchRun run = Run({tmp.path() + "/t.json", tmp.path() + "/a.mp4", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, (QStringList{out + "a_(new).avi", out + "b_(new).avi"}));
  for (const QString &file : run.lines) {
    SCOPED_TRACE(file.toStdString());
    const QRgb pixel = MiddlePixel(file);
    EXPECT_GT(qRed(pixel), 230);
    EXPECT_GT(qGreen(pixel), 230);
    EXPECT_GT(qBlue(pixel), 230);
  }
  EXPECT_FALSE(run.err.contains("[1/2]")) << "no progress lines where no one watches them";
}

// A template names its own output folder; the run says where it writes before converting,
// and --output-dir always wins over the template.
TEST_F(RunCommandTest, TheOutputFolderIsToldAndTheCommandLineWins) {
  const QString mine = tmp.path() + "/mine";
  ASSERT_TRUE(QDir().mkpath(mine));
  const BatchRun own = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
  EXPECT_TRUE(own.err.contains(QStringLiteral("writing into '%1'").arg(out)))
      << own.err.toStdString();
  const BatchRun chosen =
      Run({"--output-dir", mine, tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
  EXPECT_EQ(chosen.lines, QStringList{mine + "/b_(new).avi"});
  EXPECT_TRUE(chosen.err.contains(QStringLiteral("writing into '%1'").arg(mine)))
      << chosen.err.toStdString();
}

// A pipe, a device or a big file (a video) named in the template's place is bad usage: refused
// without reading it, nothing converted.
TEST_F(RunCommandTest, OnlyARegularFileOfAtMost16MiBIsATemplate) {
  const QString fifo = tmp.path() + "/fifo.json";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString video = tmp.path() + "/big.mp4";
  {
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(17 * 1024 * 1024));
  }
  const struct {
    QString path;
    const char *why;
  } cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {video, "larger than 16 MiB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    auto p = Start({"--output-dir", out, c.path, tmp.path() + "/a.mp4"});
    if (!p->waitForFinished(60000)) {
      p->kill();
      p->waitForFinished();
      ADD_FAILURE() << "still reading the template after a minute";
      continue;
    }
    const QString err = QString::fromUtf8(p->readAllStandardError());
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(err.contains(c.path + ": " + c.why)) << err.toStdString();
    EXPECT_TRUE(Entries(out).isEmpty());
  }
}

TEST_F(RunCommandTest, AFailedFileFailsTheRunButNotTheOthers) {
  const BatchRun run =
      Run({tmp.path() + "/t.json", tmp.path() + "/gone.mp4", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"});
  EXPECT_TRUE(run.err.contains("gone.mp4")) << run.err.toStdString();

  EXPECT_EQ(Run({tmp.path() + "/t.json"}).exitCode, 2);
  QDir(out).removeRecursively();
  const BatchRun noFolder = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(noFolder.exitCode, 2);
  EXPECT_TRUE(noFolder.err.contains("Can not find the output folder"))
      << noFolder.err.toStdString();
}

// The mean colour of a 10 x 10 square about (x, y).
QRgb MeanAround(const QImage &picture, int x, int y) {
  int r = 0, g = 0, b = 0;
  for (int dy = -5; dy < 5; ++dy)
    for (int dx = -5; dx < 5; ++dx) {
      const QRgb p = picture.pixel(x + dx, y + dy);
      r += qRed(p), g += qGreen(p), b += qBlue(p);
    }
  return qRgb(r / 100, g / 100, b / 100);
}

bool Near(QRgb a, QRgb b) {
  constexpr int kTolerance = 40; // lossy coding of small pictures
  return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
         std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// The folder and the format given on the command line win over the template's; what they
// cannot be is a usage error that converts nothing.
TEST_F(RunCommandTest, OutputFolderAndFormatOptions) {
  QDir(tmp.path()).mkpath("elsewhere");
  const QString elsewhere = tmp.path() + "/elsewhere/";
  const QString t = tmp.path() + "/t.json";
  const QString a = tmp.path() + "/a.mp4";
  struct Case {
    const char *name;
    QStringList args;
    int exitCode;
    QString output; // the one file made
    const char *said;
  } cases[] = {
      {"folder", {"--output-dir", elsewhere, t, a}, 0, elsewhere + "a_(new).avi", ""},
      {"relative folder after =",
       {"--output-dir=elsewhere", t, a},
       0,
       elsewhere + "a_(new).avi",
       ""},
      {"format by extension", {"--format", "mp4", t, a}, 0, out + "a_(new).mp4", ""},
      {"format with dot, any case", {t, "--format=.MKV", a}, 0, out + "a_(new).mkv", ""},
      {"both",
       {"--format", "mov", "--output-dir", elsewhere, t, a},
       0,
       elsewhere + "a_(new).mov",
       ""},
      {"missing folder", {"--output-dir", tmp.path() + "/gone", t, a}, 2, "", "is not a folder"},
      {"a file for a folder", {"--output-dir", a, t, a}, 2, "", "is not a folder"},
      {"unknown format",
       {"--format", "xyz", t, a},
       2,
       "",
       "unknown format 'xyz' (one of avi, mpg, mp4"},
      {"no value", {t, a, "--format"}, 2, "", "--format needs a value"},
      {"empty value", {"--output-dir=", t, a}, 2, "", "--output-dir needs a value"},
      {"unknown option", {"--fast", t, a}, 2, "", "unknown option '--fast'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BatchRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    if (c.output.isEmpty()) {
      EXPECT_TRUE(run.lines.isEmpty());
    } else {
      EXPECT_EQ(run.lines, QStringList{c.output});
      EXPECT_EQ(DecodedPictures(c.output), 5);
    }
    QStringList made = Entries(out) + Entries(elsewhere);
    EXPECT_EQ(made.size(), c.output.isEmpty() ? 0 : 1) << made.join(' ').toStdString();
    QDir(out).removeRecursively();
    QDir(elsewhere).removeRecursively();
    QDir().mkpath(out);
    QDir().mkpath(elsewhere);
  }
}

// Another format keeps the template's choices its lists offer; the others fall back to the
// list's first entry, with a warning each.
TEST_F(RunCommandTest, AnotherFormatKeepsWhatItOffersAndWarnsOfTheRest) {
  QFile f(tmp.path() + "/choices.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QString(R"({"version": 1, "layers": [], "effects": {"Brightness": 255},
                     "output": {"ComboBox_format": ".avi", "Video_Encoder": "XviD",
                                "cboFrameSize": "160x120", "RadioButton2": true,
                                "Edit1": "%1"}})")
              .arg(out)
              .toUtf8());
  f.close();
  const BatchRun run =
      Run({"--format", "mp4", tmp.path() + "/choices.json", tmp.path() + "/a.mp4"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines, QStringList{out + "a_(new).mp4"});
  const QStringList warnings = run.err.split('\n').filter("warning: ");
  ASSERT_EQ(warnings.size(), 1) << run.err.toStdString();
  EXPECT_TRUE(warnings[0].contains(".mp4 has no Video_Encoder \"XviD\": \"Auto\" is used"))
      << warnings[0].toStdString();
  TFFDecoder decoder;
  QImage picture;
  ASSERT_TRUE(decoder.LoadFile(run.lines[0]) && decoder.Decode(-1) && decoder.CopyPicture(picture));
  EXPECT_EQ(picture.size(), QSize(160, 120)) << "the frame size the format also offers is kept";
}

// --json tells how every source ended, one object a line: converted, damaged (with its
// damaged frames), failed (with why), skipped (named twice).
TEST_F(RunCommandTest, JsonReportsOneLinePerSource) {
  const QByteArray bytes = WholeClipBytes();
  ASSERT_FALSE(bytes.isEmpty());
  QByteArray zeroed = bytes;
  zeroed.replace(bytes.size() / 2, 32 * 1024, QByteArray(32 * 1024, '\0'));
  QFile damagedFile(tmp.path() + "/zeroed.avi");
  ASSERT_TRUE(damagedFile.open(QIODevice::WriteOnly));
  damagedFile.write(zeroed);
  damagedFile.close();

  const QString b = tmp.path() + "/b.avi", gone = tmp.path() + "/gone.mp4";
  const BatchRun run =
      Run({"--json", tmp.path() + "/t.json", b, gone, damagedFile.fileName(), "b.avi"});
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  QHash<QString, QJsonObject> byStatus;
  for (const QString &line : run.lines) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    ASSERT_TRUE(doc.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_TRUE(o["seconds"].isDouble() && o["seconds"].toDouble() >= 0) << line.toStdString();
    EXPECT_TRUE(o["damagedFrames"].isDouble()) << line.toStdString();
    EXPECT_EQ(o.contains("error"), o["status"] == "failed") << line.toStdString();
    byStatus.insert(o["status"].toString(), o);
  }
  ASSERT_EQ(run.lines.size(), 4) << run.lines.join('\n').toStdString();
  EXPECT_EQ(byStatus["converted"]["source"].toString(), b);
  EXPECT_EQ(byStatus["converted"]["output"].toString(), out + "b_(new).avi");
  EXPECT_EQ(byStatus["failed"]["source"].toString(), gone);
  EXPECT_TRUE(byStatus["failed"]["output"].isNull());
  EXPECT_TRUE(byStatus["failed"]["error"].toString().contains("cannot open"))
      << byStatus["failed"]["error"].toString().toStdString();
  EXPECT_EQ(byStatus["skipped"]["source"].toString(), b);
  const QJsonObject damaged = byStatus["damaged"];
  EXPECT_EQ(damaged["source"].toString(), damagedFile.fileName());
  EXPECT_EQ(damaged["output"].toString(), out + "zeroed_(new).avi");
  EXPECT_TRUE(QFileInfo(damaged["output"].toString()).size() > 0);
  // The count is the one the damage text gives.
  const QRegularExpression said("zeroed.avi' is damaged: [^\n]*, (\\d+) damaged frames");
  const QRegularExpressionMatch match = said.match(run.err);
  EXPECT_EQ(damaged["damagedFrames"].toInt(), match.hasMatch() ? match.captured(1).toInt() : 0)
      << run.err.toStdString();
}

// A single "-" reads the sources from standard input, one a line.
TEST_F(RunCommandTest, SourcesFromStandardInput) {
  auto p = Start({tmp.path() + "/t.json", "-"});
  p->write(QString("a.mp4\n\n%1/b.avi\n").arg(tmp.path()).toUtf8());
  p->closeWriteChannel();
  const BatchRun run = Finish(*p);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, (QStringList{out + "a_(new).avi", out + "b_(new).avi"}));

  auto none = Start({tmp.path() + "/t.json", "-"});
  none->closeWriteChannel();
  const BatchRun empty = Finish(*none);
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_TRUE(empty.err.contains("no sources on standard input")) << empty.err.toStdString();
}

// Progress lines go to stderr when it is a terminal that someone watches.
TEST_F(RunCommandTest, ProgressShowsOnATerminal) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANEL_DOCUMENTS_DIR", tmp.path() + "/docs");
  p.setProcessEnvironment(env);
  p.setStandardErrorFile(QString::fromLocal8Bit(::ptsname(terminal)));
  p.start(qEnvironmentVariable("ORVANEL_BIN_DIR") + "/orvanel-cli",
          {"run", tmp.path() + "/t.json", tmp.path() + "/a.mp4"});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray shown;
  const auto drain = [&] {
    pollfd ready{terminal, POLLIN, 0};
    char buffer[4096];
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, n);
    }
  };
  while (!p.waitForFinished(50)) drain();
  drain();
  ::close(terminal);
  EXPECT_EQ(p.exitCode(), 0) << shown.toStdString();
  EXPECT_TRUE(shown.contains("[1/1]")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(" % " + (out + "a_(new).avi").toUtf8())) << shown.toStdString();
}

class RunPictureTest : public RunCommandTest {
protected:
  // A yellow logo at (8, 12) and a red, green, blue animation (a tenth of a second each) at
  // (96, 12), both 40 x 40 on a 160 x 120 frame.
  void WriteTemplate(const QString &logo, const QString &animation) {
    QImage yellow(40, 40, QImage::Format_ARGB32);
    yellow.fill(qRgba(255, 255, 0, 255));
    ASSERT_TRUE(yellow.save(tmp.filePath("logo.png")));
    QFile gif(tmp.filePath("anim.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(test::MakeGif(QSize(40, 40), kColours, 10));
    gif.close();
    QFile f(tmp.filePath("pictures.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(R"({"version": 1, "layers": [
        {"kind": "image", "file": "%1", "settings": {"PosX": 5, "PosY": 10}},
        {"kind": "image", "file": "%2", "settings": {"PosX": 60, "PosY": 10}}],
        "output": {"RadioButton2": true, "Edit1": "%3"}})")
                .arg(logo, animation, out)
                .toUtf8());
  }
  const QList<QRgb> kColours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
};

TEST_F(RunPictureTest, PicturesShowInEveryFormatAndAnimationsMove) {
  WriteTemplate("logo.png", "anim.gif");
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.durationSec = 0.6;
  const struct {
    const char *name;
    const char *codec;
  } sources[] = {{"h264.mp4", "libx264"}, {"mpeg4.avi", "mpeg4"}, {"asf.wmv", ""}};
  QStringList args = {tmp.filePath("pictures.json")};
  for (const auto &source : sources) {
    clip.videoCodec = test::HasEncoder(source.codec) ? source.codec : "";
    QString error;
    ASSERT_TRUE(test::MakeClip(tmp.filePath(source.name), clip, &error)) << error.toStdString();
    args << tmp.filePath(source.name);
  }
  const BatchRun run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 3) << run.err.toStdString();
  for (const QString &file : run.lines) {
    SCOPED_TRACE(file.toStdString());
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(file));
    QList<int> shown; // the animation's colour in each frame, as an index of kColours
    QImage picture;
    while (decoder.Decode(-1) && decoder.CopyPicture(picture)) {
      ASSERT_EQ(picture.size(), QSize(160, 120));
      EXPECT_TRUE(Near(MeanAround(picture, 28, 32), qRgb(255, 255, 0)))
          << "logo at " << decoder.FrameTime() << ": " << std::hex << MeanAround(picture, 28, 32);
      const QRgb animation = MeanAround(picture, 116, 32);
      const auto colour = std::find_if(kColours.begin(), kColours.end(),
                                       [&](QRgb c) { return Near(animation, c); });
      ASSERT_NE(colour, kColours.end())
          << "animation at " << decoder.FrameTime() << ": " << std::hex << animation;
      shown << int(colour - kColours.begin());
    }
    ASSERT_GE(shown.size(), 10);
    EXPECT_EQ(shown.first(), 0) << "the animation starts on its first frame";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(shown.contains(i)) << "colour " << i << " shows";
  }
  EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
}

// A DVD 16:9 source stores 720 pixels that players show 853 wide: the logo keeps its square
// shape on the screen, so it is 27/32 as wide in the stored pixels, where it was placed.
TEST_F(RunPictureTest, ALogoKeepsItsShapeOnWidePixels) {
  WriteTemplate("logo.png", "anim.gif");
  QString error;
  const QString source = tmp.filePath("wide.mpg");
  ASSERT_TRUE(test::RunFfmpegTool({"-f", "lavfi", "-i", "color=c=black:s=720x480:r=25:d=0.4", "-vf",
                                   "setsar=32/27", "-c:v", "mpeg2video", "-q:v", "2", source},
                                  &error))
      << error.toStdString();
  const BatchRun run = Run({tmp.filePath("pictures.json"), source});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 1) << run.err.toStdString();
  TFFDecoder decoder;
  QImage picture;
  ASSERT_TRUE(decoder.LoadFile(run.lines[0]) && decoder.Decode(-1) && decoder.CopyPicture(picture));
  ASSERT_EQ(picture.size(), QSize(720, 480));
  EXPECT_NEAR(decoder.VideoStreamInfo().DisplayAspectRatio, 16.0 / 9, 0.01);
  QRect yellow;
  for (int y = 0; y < picture.height() / 2; ++y)
    for (int x = 0; x < picture.width() / 2; ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80) yellow |= QRect(x, y, 1, 1);
    }
  EXPECT_NEAR(yellow.width(), 40 * 27.0 / 32, 2.0);
  EXPECT_NEAR(yellow.height(), 40, 2.0);
  EXPECT_NEAR(yellow.left(), 720 * 0.05, 2.0);
  EXPECT_NEAR(yellow.top(), 480 * 0.10, 2.0);
}

TEST_F(RunPictureTest, AMissingPictureConvertsNothing) {
  WriteTemplate("logo.png", "gone.gif");
  const BatchRun run = Run({tmp.filePath("pictures.json"), tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.lines.isEmpty());
  EXPECT_TRUE(run.err.contains("layers[1].file: cannot read 'gone.gif': no such file"))
      << run.err.toStdString();
  EXPECT_TRUE(QDir(out).isEmpty()) << "nothing is written";
}

// A template's picture outside its folder converts nothing, unless the run is told it may read
// it; a picture in another format never converts.
TEST_F(RunPictureTest, PicturesOutsideTheFolderNeedTheFlag) {
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.durationSec = 0.2;
  QString error;
  ASSERT_TRUE(test::MakeClip(tmp.filePath("a.avi"), clip, &error)) << error.toStdString();
  QFile svg(tmp.filePath("drawing.gif"));
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
  svg.close();
  const QString allow = "--allow-outside-pictures";
  const struct {
    QString logo, animation;
    bool allowed;
    int exitCode;
    QString message;
  } cases[] = {
      {tmp.filePath("logo.png"), "anim.gif", false, 2,
       "layers[0].file: '" + tmp.filePath("logo.png") +
           "' lies outside the template's folder (it is an absolute path); a template reads "
           "pictures from its own folder (orvanel-cli run " +
           allow + " reads it)"},
      {"logo.png", "drawing.gif", true, 2,
       "layers[1].file: cannot read 'drawing.gif': not a PNG, JPEG, GIF, WebP or BMP picture"},
      {tmp.filePath("logo.png"), "anim.gif", true, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.logo.toStdString() + " " + c.animation.toStdString());
    WriteTemplate(c.logo, c.animation);
    QStringList args = {tmp.filePath("pictures.json"), tmp.filePath("a.avi")};
    if (c.allowed) args.prepend(allow);
    const BatchRun run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    if (c.exitCode != 0) {
      EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
      EXPECT_TRUE(QDir(out).isEmpty()) << "nothing is written";
    } else {
      EXPECT_EQ(run.lines.size(), 1) << run.err.toStdString();
    }
  }
}

TEST_F(RunPictureTest, ADamagedAnimationWarnsAndStillConverts) {
  WriteTemplate("logo.png", "anim.gif");
  QFile gif(tmp.filePath("anim.gif"));
  ASSERT_TRUE(gif.open(QIODevice::ReadWrite));
  QByteArray bytes = gif.readAll();
  // Garbage codes in the last frame's picture data.
  const qsizetype last = bytes.lastIndexOf(QByteArray::fromHex("21f904"));
  bytes.replace(last + 20, 40, QByteArray(40, char(0xFF)));
  gif.seek(0);
  gif.write(bytes);
  gif.close();
  const BatchRun run = Run({tmp.filePath("pictures.json"), tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"});
  EXPECT_TRUE(run.err.contains("warning: layers[1].file: 'anim.gif' is damaged: only 2 of 3"))
      << run.err.toStdString();
}

// Runs started at once into one folder on sources of one base name, some without audio, as
// a job array would start them: every run gets its own name, every output is its own source's
// whole, and nothing temporary is left anywhere.
TEST_F(RunCommandTest, TwelveRunsAtOnceIntoOneFolderLoseNothing) {
  constexpr int kRuns = 12;
  QStringList sources;
  for (int i = 0; i < kRuns; ++i) {
    test::ClipOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 3 + i; // each output tells which source it came from
    clip.audio = i % 3 != 0;
    const QString source = tmp.path() + QStringLiteral("/s%1/clip.avi").arg(i);
    QDir().mkpath(QFileInfo(source).path());
    ASSERT_TRUE(test::MakeClip(source, clip));
    sources << source;
  }
  std::vector<std::unique_ptr<QProcess>> runs;
  for (const QString &source : sources) runs.push_back(Start({tmp.path() + "/t.json", source}));
  std::set<QString> printed;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const BatchRun run = Finish(*runs[i]);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(printed.insert(run.lines[0]).second)
        << "printed twice: " << run.lines[0].toStdString();
    EXPECT_EQ(DecodedPictures(run.lines[0]), 3 + i) << run.lines[0].toStdString();
  }
  std::set<QString> expected;
  expected.insert(out + "clip_(new).avi");
  for (int n = 1; n < kRuns; ++n) expected.insert(out + QStringLiteral("clip_(new_%1).avi").arg(n));
  EXPECT_EQ(printed, expected);
  QStringList files = Entries(out);
  for (QString &file : files) file = out + file;
  EXPECT_EQ(std::set<QString>(files.begin(), files.end()), expected) << "and nothing else";
  EXPECT_EQ(OurTemporaries(), QStringList{}) << "silent tracks are removed";
  EXPECT_EQ(Entries(tmp.path() + "/docs/Quillmere/Orvanel").filter(".wav"), QStringList{})
      << "no wave goes to the user folder";
}

class InterruptedRunTest : public RunCommandTest {
protected:
  // A silent source long enough to be caught converting.
  QString LongSource() {
    test::ClipOptions clip;
    clip.width = 640;
    clip.height = 480;
    clip.frames = 400;
    clip.audio = false;
    const QString source = tmp.path() + "/long.avi";
    EXPECT_TRUE(QFileInfo::exists(source) || test::MakeClip(source, clip));
    return source;
  }
  // Waits until the run writes its temporary in the output folder.
  bool WaitForTemporary(QProcess &p) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && p.state() == QProcess::Running) {
      for (const QString &name : Entries(out))
        if (name.startsWith('.') && name.endsWith(".part")) return true;
      QThread::msleep(5);
    }
    return false;
  }
};

// Killed outright, a run leaves only a recognisable temporary, never a file under a final
// name; the next run into the folder removes that temporary.
TEST_F(InterruptedRunTest, AKilledRunLeavesNoFinalNameAndTheNextRunClearsItsTemporary) {
  auto p = Start({tmp.path() + "/t.json", LongSource()});
  ASSERT_TRUE(WaitForTemporary(*p));
  ::kill(pid_t(p->processId()), SIGKILL);
  ASSERT_TRUE(p->waitForFinished(30000));
  const QStringList left = Entries(out);
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
  EXPECT_TRUE(left[0].startsWith(".long_(new).avi.orvanel-")) << left[0].toStdString();

  const BatchRun next = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_EQ(Entries(out), QStringList{"b_(new).avi"});
}

// SIGINT and SIGTERM stop a run as the Stop button does: the partial output and the silent
// tracks are removed, and the exit status is 128 + the signal.
TEST_F(InterruptedRunTest, SigintAndSigtermStopLikeTheStopButton) {
  const QString source = LongSource();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    auto p = Start({"--json", tmp.path() + "/t.json", source, tmp.path() + "/b.avi"});
    ASSERT_TRUE(WaitForTemporary(*p));
    ::kill(pid_t(p->processId()), signal);
    const BatchRun run = Finish(*p);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
    const QJsonObject stopped = QJsonDocument::fromJson(run.lines[0].toUtf8()).object();
    EXPECT_EQ(stopped["source"].toString(), source);
    EXPECT_EQ(stopped["status"].toString(), "stopped");
    EXPECT_TRUE(stopped["output"].isNull());
    EXPECT_EQ(QJsonDocument::fromJson(run.lines[1].toUtf8()).object()["status"].toString(),
              "skipped");
    EXPECT_TRUE(run.err.contains("stopped by signal")) << run.err.toStdString();
    EXPECT_EQ(Entries(out), QStringList{});
    EXPECT_EQ(OurTemporaries(), QStringList{});
  }
}

// A Linux name is bytes: a source whose name is not UTF-8, is long (its output name still
// fits), or holds wildcard characters converts under a name of its own, printed as it is, and
// again under the next name; nothing warns; a missing one is named with the system's reason.
TEST_F(RunCommandTest, AnyLegalNameConverts) {
  const auto cleanup = qScopeGuard([this] { test::EmptyFolder(tmp.path()); });
  QFile clip(tmp.path() + "/b.avi");
  ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
  const QByteArray bytes = clip.readAll();
  const QByteArray t = QFile::encodeName(tmp.path() + "/t.json");
  QByteArray wide;
  for (int i = 0; i < 73; ++i) wide += "\xe6\x97\xa5";
  const struct {
    const char *what;
    QByteArray stem; // of the source and of its output
  } cases[] = {
      {"Latin-1", "caf\xe9"},
      {"bytes that start nothing", "\xff\xfe clip"},
      {"224 bytes", QByteArray(220, 'n')},
      {"223 bytes of three-byte characters", wide},
      {"wildcards", "[x]*?"},
  };
  const QByteArray outBytes = QFile::encodeName(out);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteUnder(c.stem + ".avi", bytes);
    for (const QByteArray &made : {c.stem + "_(new).avi", c.stem + "_(new_1).avi"}) {
      const ByteRun run = RunWords({"run", t, c.stem + ".avi"});
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      EXPECT_EQ(run.out, outBytes + made + '\n');
      EXPECT_EQ(::access((outBytes + made).constData(), F_OK), 0);
      EXPECT_FALSE(run.err.contains("warning") || run.err.contains("QRegularExpression"))
          << run.err.toStdString();
    }
    const ByteRun probe = RunWords({"probe", c.stem + ".avi"});
    EXPECT_EQ(probe.exitCode, 0) << probe.err.toStdString();
  }
  // One a line on standard input, as bytes too.
  auto p = Start({tmp.path() + "/t.json", "-"});
  p->write(cases[1].stem + ".avi\n");
  p->closeWriteChannel();
  EXPECT_EQ(Finish(*p).exitCode, 0);
  EXPECT_EQ(::access((outBytes + cases[1].stem + "_(new_2).avi").constData(), F_OK), 0);

  for (const char *command : {"run", "probe"}) {
    SCOPED_TRACE(command);
    const QList<QByteArray> words = {command, "gone\xff.avi"};
    const ByteRun missing =
        RunWords(QByteArrayView(command) == "run" ? QList{words[0], t, words[1]} : words);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("gone\xff.avi: cannot open: No such file or directory"))
        << missing.err.toStdString();
  }
}

// One file named twice, directly or through a link of either kind, converts once and the run
// succeeds; "--" lets both commands take a file whose name starts with a dash.
TEST_F(RunCommandTest, RepeatedFilesConvertOnceAndDashNamesFollowDoubleDash) {
  ASSERT_TRUE(QFile::link(tmp.path() + "/a.mp4", tmp.path() + "/link.mp4"));
  ASSERT_EQ(::link(QFile::encodeName(tmp.path() + "/a.mp4").constData(),
                   QFile::encodeName(tmp.path() + "/hard.mp4").constData()),
            0);
  ASSERT_TRUE(QFile::copy(tmp.path() + "/b.avi", tmp.path() + "/-dash.avi"));
  const QString t = tmp.path() + "/t.json";
  struct Case {
    const char *name;
    QStringList args;
    int exitCode;
    QStringList outputs;
    const char *said;
  } cases[] = {
      {"twice", {t, "a.mp4", tmp.path() + "/a.mp4"}, 0, {"a_(new).avi"}, "already listed"},
      {"through a link", {t, "a.mp4", "link.mp4"}, 0, {"a_(new).avi"}, "already listed"},
      {"through a hard link", {t, "a.mp4", "hard.mp4"}, 0, {"a_(new).avi"}, "already listed"},
      {"dash after --", {"--", t, "-dash.avi"}, 0, {"-dash_(new).avi"}, ""},
      {"dash without --", {t, "-dash.avi"}, 2, {}, "unknown option '-dash.avi'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BatchRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_EQ(Entries(out), c.outputs);
    EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    for (const QString &file : Entries(out)) QFile::remove(out + file);
  }
  EXPECT_EQ(Run({"--", "-dash.avi"}, "probe").exitCode, 0);
  const BatchRun probe = Run({"-dash.avi"}, "probe");
  EXPECT_EQ(probe.exitCode, 2);
  EXPECT_TRUE(probe.err.contains("unknown option '-dash.avi'")) << probe.err.toStdString();
}

// A phone's portrait clip (a landscape picture and a matrix that turns it) converts upright:
// a text placed top-left lands top-left of what the viewer sees, and nothing turns it again.
TEST_F(RunCommandTest, TurnedClipsConvertUprightWithTheWatermarkWhereItWasPlaced) {
  QFile t(tmp.path() + "/text.json");
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(QString(R"({"version": 2, "layers": [{"kind": "text", "visible": true,
      "lines": ["\u2588\u2588"], "settings": {"PosX": 0, "PosY": 0, "FontSize": 30,
      "Color": "#00FF00", "Opacity": 255}}], "effects": {},
      "output": {"format": ".mp4", "folder": "%1"}})")
              .arg(out)
              .toUtf8());
  t.close();
  QStringList args{t.fileName()};
  for (const test::ClipTurn &turn : test::kClipTurns) {
    QString error;
    args << tmp.path() + "/" + turn.name + ".mp4";
    ASSERT_TRUE(test::MakeTurnedClip(args.last(), turn, 1.0, &error)) << error.toStdString();
  }
  const BatchRun run = Run(args);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const test::ClipTurn &turn = test::kClipTurns[i];
    SCOPED_TRACE(turn.name);
    TFFDecoder decoder;
    QImage picture;
    ASSERT_TRUE(decoder.LoadFile(run.lines[i]) && decoder.Decode(-1) &&
                decoder.CopyPicture(picture));
    EXPECT_TRUE(decoder.Turn().IsNone()) << "the output carries no matrix";
    EXPECT_EQ(picture.size(), turn.portrait ? QSize(180, 320) : QSize(320, 180));
    EXPECT_TRUE(test::MarkerOnlyAt(picture, turn.marker));
    const auto greenIn = [&](QRect area) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QRgb p = picture.pixel(x, y);
          n += qGreen(p) > 180 && qRed(p) < 100 && qBlue(p) < 100;
        }
      return n;
    };
    const int w = picture.width(), h = picture.height();
    EXPECT_GT(greenIn(QRect(0, 0, w / 2, h / 2)), 100);
    EXPECT_EQ(greenIn(QRect(0, h / 2, w, h / 2)) + greenIn(QRect(w / 2, 0, w / 2, h / 2)), 0);
  }
}

TEST_F(RunCommandTest, AnOutputFolderThatTakesNoFilesConvertsNothing) {
  const BatchRun run =
      Run({"--output-dir", "/proc", tmp.path() + "/t.json", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.lines.isEmpty());
  EXPECT_TRUE(run.err.contains("Can not write into the output folder '/proc' ("))
      << run.err.toStdString();
}

// Nobody can make room during a run from the command line: a disk that fills up with the first
// output stops the run there, instead of failing every next file in turn.
TEST_F(RunCommandTest, AFullOutputDiskStopsTheRunAtTheFirstFile) {
  const test::FullFolder full(test::FullFolder::Room::ForEmptyFiles);
  FULL_FOLDER_OR_SKIP(full);
  const BatchRun run = Run({"--json", "--output-dir", full.Path(), tmp.path() + "/t.json",
                            tmp.path() + "/a.mp4", tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("stopping: every next file would fail the same way"))
      << run.err.toStdString();
  EXPECT_EQ(run.err.count("can not be convert"), 1) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 2) << run.err.toStdString();
  EXPECT_TRUE(run.lines[0].contains("\"status\":\"failed\"")) << run.lines[0].toStdString();
  // Held before it opened anything: never failed, never converted.
  EXPECT_TRUE(run.lines[1].contains("\"status\":\"stopped\"") ||
              run.lines[1].contains("\"status\":\"skipped\""))
      << run.lines[1].toStdString();
}

// No graphics device here: a hardware encoder refuses the run before anything is written.
TEST_F(RunCommandTest, AHardwareEncoderWithoutItsDeviceConvertsNothing) {
  QString deviceError;
  if (OpenHardwareDevice("h264_nvenc", deviceError)) GTEST_SKIP() << "this machine has the device";
  QFile t(tmp.path() + "/hw.json");
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(QString(R"({"version": 2, "layers": [], "effects": {},
      "output": {"format": "mp4-h264", "videoEncoder": "NVENC", "folder": "%1"}})")
              .arg(out)
              .toUtf8());
  t.close();
  const BatchRun run = Run({t.fileName(), tmp.path() + "/b.avi"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.lines.isEmpty());
  EXPECT_TRUE(run.err.contains("The hardware encoder NVENC (h264_nvenc) cannot be used"))
      << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("Choose \"Auto\" to encode with libx264.")) << run.err.toStdString();
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

// A file trimmed without converting (an MP4 edit list, as a phone's gallery or "ffmpeg -ss
// -c copy" makes) keeps every stored picture but shows only the edited part: that part is its
// length, and sound and pictures start together where the edit starts.
TEST_F(RunCommandTest, ALosslesslyTrimmedFileIsWholeAndInStep) {
  // Black, silent for 3 s, then white and a tone; one key picture, so the trim at 2.5 s must
  // keep the pictures before it.
  const QString whole = tmp.path() + "/whole.mp4", cut = tmp.path() + "/trimmed.mp4";
  QString error;
  ASSERT_TRUE(test::RunFfmpegTool(
      {"-f", "lavfi", "-i",
       "color=c=black:s=160x120:r=25:d=8,drawbox=c=white:t=fill:enable='gte(t,3)'", "-f", "lavfi",
       "-i", "aevalsrc='if(gte(t,3),sin(2*PI*440*t),0)':s=44100:d=8", "-c:v", "mpeg4", "-g", "300",
       "-q:v", "3", "-c:a", "aac", "-shortest", whole},
      &error))
      << error.toStdString();
  ASSERT_TRUE(test::RunFfmpegTool({"-ss", "2.5", "-i", whole, "-c", "copy", cut}, &error))
      << error.toStdString();
  QFile t(tmp.path() + "/plain.json");
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(QString(R"({"version": 2, "layers": [], "effects": {},
      "output": {"format": ".mp4", "folder": "%1"}})")
              .arg(out)
              .toUtf8());
  t.close();
  const BatchRun run = Run({"--json", t.fileName(), cut});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  const QJsonObject report = QJsonDocument::fromJson(run.lines[0].toUtf8()).object();
  EXPECT_EQ(report["status"].toString(), "converted") << run.err.toStdString();
  const QString output = report["output"].toString();

  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(output));
  EXPECT_NEAR(decoder.FileStreamInfo().Duration / 1e6, 5.5, 0.1);
  // Where the pictures turn white and the tone starts: 0.5 s in, each within a picture.
  double whiteAt = -1;
  QImage picture;
  while (whiteAt < 0 && decoder.Decode(-1) && decoder.CopyPicture(picture))
    if (qGray(picture.pixel(80, 60)) > 128) whiteAt = decoder.FrameTime() / 1e6;
  EXPECT_NEAR(whiteAt, 0.5, 0.041);
  const QString samples = tmp.path() + "/sound.raw";
  ASSERT_TRUE(test::RunFfmpegTool(
      {"-i", output, "-map", "0:a", "-ac", "1", "-ar", "8000", "-f", "s16le", samples}, &error))
      << error.toStdString();
  QFile raw(samples);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  const auto *sample = reinterpret_cast<const int16_t *>(bytes.constData());
  const qsizetype count = bytes.size() / 2;
  qsizetype loud = 0;
  while (loud < count && std::abs(sample[loud]) < 3000) ++loud;
  EXPECT_NEAR(loud / 8000.0, 0.5, 0.041);
  EXPECT_NEAR(count / 8000.0, decoder.FileStreamInfo().Duration / 1e6, 0.07)
      << "the sound ends with the pictures";
}

// A source cut short or damaged in its middle converts as far as it can: its output is kept and
// named on stderr with what was lost, and the run ends with its own status.
TEST_F(RunCommandTest, DamagedSourcesKeepTheirOutputAndEndTheRunWithStatusThree) {
  const QByteArray bytes = WholeClipBytes();
  ASSERT_FALSE(bytes.isEmpty());
  const auto write = [&](const QString &name, const QByteArray &data) {
    QFile f(tmp.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  };
  QByteArray zeroed = bytes;
  zeroed.replace(bytes.size() / 2, 32 * 1024, QByteArray(32 * 1024, '\0'));
  const struct {
    QString source;
    const char *lost; // the stated length the text compares with
  } cases[] = {
      {write("cut.avi", bytes.left(bytes.size() / 2)), " of 4.0 s"},
      {write("zeroed.avi", zeroed), " of 4.0 s"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    QDir(out).removeRecursively(); // the outputs of the last round would take the names
    QDir().mkpath(out);
    const QString output = out + QFileInfo(c.source).completeBaseName() + "_(new).avi";
    const BatchRun run = Run({tmp.path() + "/t.json", tmp.path() + "/b.avi", c.source});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.lines, QStringList{out + "b_(new).avi"}) << "stdout lists whole conversions";
    EXPECT_TRUE(run.err.contains(output + ": '" + c.source + "' is damaged: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.lost)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("; output kept")) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(output).size() > 0) << "the output is kept";
  }
  // A failure elsewhere in the run outweighs the damage.
  const BatchRun mixed = Run({tmp.path() + "/t.json", tmp.path() + "/gone.mp4", cases[0].source});
  EXPECT_EQ(mixed.exitCode, 1);

  // A source that cannot be opened is named with the library's reason.
  const QString noIndex = write("no index.mp4", ([&] {
                                  QFile f(tmp.path() + "/a.mp4");
                                  f.open(QIODevice::ReadOnly);
                                  const QByteArray all = f.readAll();
                                  return all.left(all.size() / 2);
                                })());
  const BatchRun refused = Run({tmp.path() + "/t.json", noIndex});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(noIndex + ": cannot open: ")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("(moov atom not found)")) << refused.err.toStdString();
}

// Subtitles a format cannot hold are left out with a line in the file's report, never
// silently; the output still counts as converted.
TEST_F(RunCommandTest, SubtitlesLeftOutAreSaid) {
  const QString srt = tmp.path() + "/cues.srt";
  QFile cues(srt);
  ASSERT_TRUE(cues.open(QIODevice::WriteOnly));
  cues.write("1\n00:00:00,500 --> 00:00:01,200\nHello there\n\n");
  cues.close();
  const QString source = tmp.path() + "/subtitled.mkv";
  QString error;
  ASSERT_TRUE(test::RunFfmpegTool({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=2", "-i", srt,
                                   "-c:v", "mpeg4", "-c:s", "srt", source},
                                  &error))
      << error.toStdString();
  QFile t(tmp.path() + "/plain.json");
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(QString(R"({"version": 2, "layers": [], "effects": {},
      "output": {"format": ".avi", "folder": "%1"}})")
              .arg(out)
              .toUtf8());
  t.close();
  const QString warning = "subtitles left out: AVI cannot hold text subtitles";
  const BatchRun plain = Run({t.fileName(), source});
  EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  ASSERT_EQ(plain.lines.size(), 1);
  EXPECT_TRUE(plain.err.contains(plain.lines[0] + ": " + warning)) << plain.err.toStdString();
  const BatchRun json = Run({"--json", t.fileName(), source});
  ASSERT_EQ(json.lines.size(), 1);
  const QJsonObject report = QJsonDocument::fromJson(json.lines[0].toUtf8()).object();
  EXPECT_EQ(report["status"].toString(), "converted");
  EXPECT_EQ(report["warnings"].toArray(), QJsonArray{warning});
}

} // namespace
} // namespace orv
