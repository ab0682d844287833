#include <QDateTime>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "media/output_file.h"
#include "platform/native_name.h"
#include "support/byte_names.h"

namespace orv::test {
namespace {

QString LocalHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return QString::fromLocal8Bit(name);
}

// A pid that surely belongs to no process: a child that has ended and been reaped.
qint64 DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

void SetAge(const QString &path, qint64 seconds) {
  const time_t when = time(nullptr) - time_t(seconds);
  const struct timeval times[2] = {{when, 0}, {when, 0}};
  utimes(NativeName(path).constData(), times);
}

QByteArray Contents(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsLink(const QString &path) {
  struct stat st;
  return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names made by the scheme read back; names not made by it are never taken for temporaries.
TEST(PartFileName, IsRecognisedAndNothingElseIs) {
  const QString made = PartFileName("/out/clip_(new).avi", "0badcafe");
  EXPECT_EQ(QFileInfo(made).path(), "/out");
  QString host;
  qint64 pid = 0;
  ASSERT_TRUE(IsPartFileName(QFileInfo(made).fileName(), &host, &pid));
  EXPECT_EQ(host, LocalHost());
  EXPECT_EQ(pid, getpid());
  EXPECT_TRUE(IsPartFileName(".a-b.mp4.orvanel-node-7.cluster-42-ff.part", &host, &pid));
  EXPECT_EQ(host, "node-7.cluster");
  EXPECT_EQ(pid, 42);
  for (const char *other : {"clip_(new).avi", ".clip.avi.part", ".clip.avi.orvanel-h-x-ff.part",
                            ".clip.avi.orvanel-h-12-.part", "clip.avi.orvanel-h-12-ff.part",
                            ".clip.avi.orvanel-12-ff.part"})
    EXPECT_FALSE(IsPartFileName(other)) << other;
}

// Which temporaries a later run removes: those of ended processes on this host, and any older
// than a day; a live run's, another host's fresh one and other files stay.
TEST(PartFile, StaleTemporariesAreRemovedLiveOnesKept) {
  QTemporaryDir dir;
  const auto cleanup = qScopeGuard([&] { EmptyFolder(dir.path()); });
  const QString host = LocalHost();
  struct Case {
    QString name;
    qint64 ageSecs;
    bool removed;
  } cases[] = {
      {QStringLiteral(".a.avi.orvanel-%1-%2-01.part").arg(host).arg(DeadPid()), 0, true},
      {QStringLiteral(".b.avi.orvanel-%1-%2-02.part").arg(host).arg(getpid()), 0, false},
      {QStringLiteral(".c.avi.orvanel-%1-%2-03.part").arg(host).arg(getpid()), 2 * 86400, true},
      {QStringLiteral(".d.avi.orvanel-elsewhere-%1-04.part").arg(getpid()), 3600, false},
      {QStringLiteral(".e.avi.orvanel-elsewhere-%1-05.part").arg(getpid()), 2 * 86400, true},
      {QStringLiteral("f_(new).avi"), 2 * 86400, false},
      {QStringLiteral(".g.avi.part"), 2 * 86400, false},
      // Its bytes are not UTF-8: it is removed under the name it has, not one Qt makes of it.
      {NameFromNative(".caf\xe9.avi.orvanel-" + host.toUtf8() + '-' +
                      QByteArray::number(DeadPid()) + "-06.part"),
       0, true},
  };
  for (const Case &c : cases) {
    const QByteArray path = NativeName(dir.filePath(c.name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
    SetAge(dir.filePath(c.name), c.ageSecs);
  }
  EXPECT_EQ(RemoveStalePartFiles(dir.path()), 4);
  for (const Case &c : cases)
    EXPECT_EQ(::access(NativeName(dir.filePath(c.name)).constData(), F_OK) == 0, !c.removed)
        << c.name.toStdString();
}

// A legal output name never fails for its temporary's sake. One too long to stand whole
// beside the temporary's marks within NAME_MAX bytes keeps its head, cut between characters,
// and a digest of the whole: still its own, recognised, and the output keeps its full name.
TEST(PartFile, LongOutputNamesGetTemporariesThatFit) {
  QTemporaryDir dir;
  const auto cleanup = qScopeGuard([&] { EmptyFolder(dir.path()); });
  const QString tail = QStringLiteral("_(new).avi");
  const auto repeated = [&](const char *unit, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += unit;
    return NameFromNative(bytes) + tail;
  };
  const struct {
    const char *what;
    QString name; // 250 bytes unless told
  } cases[] = {
      {"ASCII", repeated("a", 240)},
      {"ASCII, 255 bytes", repeated("b", 245)},
      {"two-byte characters", repeated("\xc3\xa9", 120)},
      {"three-byte characters", repeated("\xe6\x97\xa5", 80)},
      {"four-byte characters", repeated("\xf0\x9f\x98\x80", 60)},
      {"bytes that are not UTF-8", repeated("\xff", 240)},
      {"a short name stays whole", repeated("c", 20)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString final = dir.filePath(c.name);
    ASSERT_LE(NativeName(c.name).size(), 255);
    PartFile part;
    QString error;
    ASSERT_TRUE(part.Create(final, false, error)) << error.toStdString();
    const QString partName = part.Path().mid(dir.path().size() + 1);
    EXPECT_LE(NativeName(partName).size(), 255);
    EXPECT_TRUE(IsPartFileName(partName));
    const qsizetype cut = partName.indexOf(u'~');
    const QString head = partName.mid(1, (cut < 0 ? partName.indexOf(".orvanel-") : cut) - 1);
    EXPECT_TRUE(c.name.startsWith(head));
    EXPECT_EQ(cut < 0, head == c.name);
    // Cut between characters: the head's bytes read back as the same characters.
    EXPECT_EQ(NameFromNative(NativeName(head)), head);
    EXPECT_TRUE(OutputNameTaken(final)) << "a run writing it holds the name";
    const qsizetype end = c.name.size() - tail.size();
    const qsizetype width = c.name[end - 1].isLowSurrogate() ? 2 : 1;
    const QString sameHead = dir.filePath(c.name.left(end - width) + u'z' + tail);
    EXPECT_FALSE(OutputNameTaken(sameHead)) << "another name with the same head is free";

    ASSERT_EQ(write(part.Fd(), "whole", 5), 5);
    const QString published = part.Publish(final, false, nullptr, error);
    EXPECT_EQ(published, final) << error.toStdString();
    EXPECT_EQ(::access(NativeName(published).constData(), F_OK), 0);
    EXPECT_EQ(::access(NativeName(part.Path()).constData(), F_OK), -1) << "its temporary is gone";
    EmptyFolder(dir.path());
  }
}

// Brackets, stars and question marks in a name are no wildcards: a run's temporary holds its
// own name only, and nothing warns of a pattern.
TEST(PartFile, NamesWithWildcardsAreTakenByTheirOwnTemporaryOnly) {
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
  QTemporaryDir dir;
  const struct {
    const char *name, *lookalike; // what a pattern made of the name would also match
  } cases[] = {
      {"clip[1]_(new).avi", "clip1_(new).avi"}, {"a*_(new).avi", "abc_(new).avi"},
      {"a?_(new).avi", "ab_(new).avi"},         {"[_(new).avi", "x_(new).avi"},
      {"x]_(new).avi", "y_(new).avi"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = dir.filePath(c.name), lookalike = dir.filePath(c.lookalike);
    QString error;
    {
      PartFile part;
      ASSERT_TRUE(part.Create(name, false, error)) << error.toStdString();
      EXPECT_TRUE(OutputNameTaken(name));
      EXPECT_FALSE(OutputNameTaken(lookalike));
    }
    PartFile other;
    ASSERT_TRUE(other.Create(lookalike, false, error)) << error.toStdString();
    EXPECT_FALSE(OutputNameTaken(name)) << "another name's temporary is not this one's";
    EXPECT_TRUE(OutputNameTaken(lookalike));
  }
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings, QStringList{});
}

QString Numbered(const QString &name) {
  const QString plain = QStringLiteral("_(new).avi");
  if (name.endsWith(plain)) return name.chopped(plain.size()) + "_(new_1).avi";
  return {};
}

// Publishing never replaces what holds the name, a link least of all: it takes the next name,
// or fails when there is none; only overwrite replaces, and then the link itself.
TEST(PartFile, PublishingTakesAFreeNameAndNeverFollowsALink) {
  enum class Holder { Nothing, File, DanglingLink, LinkToFile };
  struct Case {
    const char *name;
    Holder holder;
    bool next;
    bool overwrite;
    const char *published; // empty: publishing fails
  } cases[] = {
      {"free", Holder::Nothing, true, false, "clip_(new).avi"},
      {"file", Holder::File, true, false, "clip_(new_1).avi"},
      {"dangling link", Holder::DanglingLink, true, false, "clip_(new_1).avi"},
      {"link to a file", Holder::LinkToFile, true, false, "clip_(new_1).avi"},
      {"no next name", Holder::File, false, false, ""},
      {"overwrite a link", Holder::DanglingLink, false, true, "clip_(new).avi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString final = dir.filePath("clip_(new).avi");
    const QString target = dir.filePath("elsewhere/target.avi");
    QDir(dir.path()).mkdir("elsewhere");
    if (c.holder == Holder::File) QFile(final).open(QIODevice::WriteOnly);
    if (c.holder == Holder::LinkToFile) QFile(target).open(QIODevice::WriteOnly);
    if (c.holder == Holder::DanglingLink || c.holder == Holder::LinkToFile)
      ASSERT_TRUE(QFile::link(target, final));

    PartFile part;
    QString error;
    ASSERT_TRUE(part.Create(final, false, error)) << error.toStdString();
    const QString partPath = part.Path();
    EXPECT_TRUE(IsPartFileName(QFileInfo(partPath).fileName()));
    EXPECT_EQ(QFileInfo(partPath).path(), dir.path());
    EXPECT_TRUE(OutputNameTaken(final)) << "a run writing it holds the name";
    ASSERT_EQ(write(part.Fd(), "whole", 5), 5);
    const QString published = part.Publish(final, c.overwrite, c.next ? &Numbered : nullptr, error);
    EXPECT_EQ(QFileInfo(published).fileName().toStdString(), c.published);
    if (*c.published) {
      EXPECT_EQ(Contents(published), "whole");
      EXPECT_FALSE(QFileInfo::exists(partPath));
      EXPECT_FALSE(IsLink(published));
    } else {
      EXPECT_TRUE(error.contains("already exists")) << error.toStdString();
      part.Discard();
      EXPECT_FALSE(QFileInfo::exists(partPath));
    }
    // Whatever a link pointed at was neither created nor written.
    if (c.holder == Holder::DanglingLink) {
      EXPECT_FALSE(QFileInfo::exists(target));
    }
    if (c.holder == Holder::LinkToFile) {
      EXPECT_TRUE(Contents(target).isEmpty());
    }
  }
}

TEST(PartFile, AnUnpublishedTemporaryGoesWithItsOwner) {
  QTemporaryDir dir;
  QString path;
  {
    PartFile part;
    QString error;
    ASSERT_TRUE(part.Create(dir.filePath("x_(new).mp4"), false, error));
    path = part.Path();
    EXPECT_TRUE(QFileInfo::exists(path));
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

class OutputPublishTest : public EncoderFixture {
protected:
  QStringList FolderEntries() const {
    return QDir(dir_.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  }
  // Pictures decoded from a file; -1 when it does not open.
  static int DecodedPictures(const QString &file) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(file)) return -1;
    int pictures = 0;
    while (decoder.Decode(-1)) ++pictures;
    return pictures;
  }
};

// While a task runs, only its temporary exists; the final name appears complete, or not at all.
TEST_F(OutputPublishTest, TheFinalNameAppearsOnlyWhenTheFileIsComplete) {
  ClipOptions opts;
  opts.durationSec = 1.0;
  opts.videoCodec = "mpeg4";
  const QString source = Clip("src.mkv", opts);
  const QString output = PathOf("whole.avi");
  std::atomic<int> frames{0};
  std::atomic<bool> finalSeenEarly{false};
  std::atomic<bool> partSeen{false};
  encoder_.OnVideoInputHook = [&](TVideoHookInfo &) {
    if (++frames == 10) {
      finalSeenEarly = QFileInfo::exists(output);
      for (const QString &name : FolderEntries()) partSeen = partSeen || IsPartFileName(name);
    }
  };
  const TTerminateInfo end = Convert(source, output, "", true);
  ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
  EXPECT_EQ(end.FileName, output);
  EXPECT_FALSE(finalSeenEarly);
  EXPECT_TRUE(partSeen);
  EXPECT_EQ(DecodedPictures(output), 25);
  EXPECT_EQ(FolderEntries(), (QStringList{"src.mkv", "whole.avi"}));
}

// Another writer takes the name while the task runs: the task publishes under the next name
// and says so; without a next name it fails and leaves nothing of its own.
TEST_F(OutputPublishTest, ANameTakenMeanwhileMovesToTheNextOrFails) {
  ClipOptions opts;
  opts.durationSec = 0.4;
  opts.videoCodec = "mpeg4";
  const QString source = Clip("src.mkv", opts);
  for (const bool next : {true, false}) {
    SCOPED_TRACE(next ? "next name" : "no next name");
    const QString output = PathOf(next ? "a_(new).avi" : "b_(new).avi");
    encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) {
      if (info.FrameNumber == 2) QFile(output).open(QIODevice::WriteOnly);
    };
    ends_.clear();
    const int task = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
    TOutputOptions out;
    out.VideoInputHook = true;
    if (next) out.NextFileName = &Numbered;
    ASSERT_EQ(encoder_.SetOutput(task, output, out), 0) << encoder_.LastError().toStdString();
    ASSERT_TRUE(encoder_.StartTask());
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(ends_.size(), 2);
    EXPECT_EQ(ends_[0].Completed, next) << ends_[0].ErrorText.toStdString();
    if (next) {
      EXPECT_EQ(ends_[0].FileName, PathOf("a_(new_1).avi"));
      EXPECT_EQ(encoder_.GetOutputOptions(task).FileName, PathOf("a_(new_1).avi"));
      EXPECT_EQ(DecodedPictures(PathOf("a_(new_1).avi")), 10);
    } else {
      EXPECT_TRUE(ends_[0].ErrorText.contains("already exists"))
          << ends_[0].ErrorText.toStdString();
    }
    EXPECT_EQ(QFileInfo(output).size(), 0) << "the other writer's file is left alone";
    ASSERT_TRUE(encoder_.ClearTasks());
  }
  for (const QString &name : FolderEntries())
    EXPECT_FALSE(IsPartFileName(name)) << name.toStdString();
}

// A name held by a link, dangling or not, is taken when the task is set up.
TEST_F(OutputPublishTest, ALinkUnderTheOutputNameIsRefusedOrPassedOver) {
  ClipOptions opts;
  opts.durationSec = 0.2;
  opts.videoCodec = "mpeg4";
  const QString source = Clip("src.mkv", opts);
  const QString output = PathOf("c_(new).avi");
  ASSERT_TRUE(QFile::link(PathOf("nowhere/target.avi"), output));
  EXPECT_LT(Add(source, output, ""), 0);
  EXPECT_TRUE(encoder_.LastError().contains("already exists"))
      << encoder_.LastError().toStdString();

  const int task = encoder_.AddTask(source, TInputOptions{source, QString(), nullptr});
  TOutputOptions out;
  out.NextFileName = &Numbered;
  ASSERT_EQ(encoder_.SetOutput(task, output, out), 0) << encoder_.LastError().toStdString();
  EXPECT_EQ(encoder_.GetOutputOptions(task).FileName, PathOf("c_(new_1).avi"));
  ASSERT_TRUE(encoder_.StartTask());
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(DecodedPictures(PathOf("c_(new_1).avi")), 5);
  EXPECT_TRUE(IsLink(output));
  EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere")));
}

// RealMedia takes no packet over 64 KiB; large pictures at every bit-rate choice (encoder
// default, Smart Fit, the highest, VBR) still convert and decode whole. Pictures of 4096
// blocks and more are beyond RV10, so the default codec gives way to RV20 there.
TEST_F(OutputPublishTest, RealMediaConvertsAtLargeSizesAndEveryRate) {
  struct Size {
    int width, height;
    const char *autoCodec;
  } sizes[] = {{1280, 720, "rv10"}, {1920, 1080, "rv20"}};
  const char *rates[] = {"", " -b:v 1000k", " -b:v 50000k", " -qscale 6", " -c:v rv20 -b:v 50000k"};
  for (const Size &size : sizes) {
    ClipOptions opts;
    opts.width = size.width;
    opts.height = size.height;
    opts.frames = 6;
    opts.gopSize = 3;
    opts.videoBitRate = 20000000;
    opts.videoCodec = "mpeg4";
    const QString source = Clip(QStringLiteral("large%1.mkv").arg(size.height), opts);
    for (const char *rate : rates) {
      SCOPED_TRACE(std::to_string(size.height) + rate);
      const QString output = PathOf(QStringLiteral("out%1.rm").arg(size.height));
      QFile::remove(output);
      const TTerminateInfo end = Convert(source, output, rate);
      ASSERT_TRUE(end.Completed) << end.ErrorText.toStdString();
      const OutputView view = ReadOutput(output);
      EXPECT_EQ(view.format, "rm");
      EXPECT_EQ(view.videoCodec.toStdString(),
                std::string(rate).find("rv20") != std::string::npos ? "rv20" : size.autoCodec);
      EXPECT_EQ(view.width, size.width);
      EXPECT_EQ(view.height, size.height / 16 * 16);
      EXPECT_EQ(DecodedPictures(output), opts.frames);
    }
    if (std::string(size.autoCodec) == "rv20") {
      EXPECT_LT(Add(source, PathOf("asked.rm"), " -c:v rv10"), 0);
      EXPECT_TRUE(encoder_.LastError().contains("choose RV20"))
          << encoder_.LastError().toStdString();
    }
  }
}

} // namespace
} // namespace orv::test
