#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/single_instance.h"

namespace orv {
namespace {

QString UniqueName() {
  return "OrvanelTest_" + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstanceTest, SecondClaimFailsAndAsksTheFirstToComeForward) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);

  SingleInstance second(name);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 2000));
}

// "orvanel clip.mp4" while the program runs: the running one gets the files, whatever their
// names hold.
TEST(SingleInstanceTest, ALaterStartHandsOverItsFiles) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);
  QSignalSpy handed(&first, &SingleInstance::FilesHanded);
  const QStringList files = {"/videos/a clip.mp4", "/odd/line\nbreak.avi", "/x/100%.mkv",
                             QString::fromUtf8("/\u00e9t\u00e9/file ")};
  SingleInstance second(name);
  EXPECT_FALSE(second.Claim(files));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 3000));
  EXPECT_EQ(handed[0][0].toStringList(), files);
  EXPECT_EQ(activated.count(), 1);

  // Without files only the activation comes.
  SingleInstance third(name);
  EXPECT_FALSE(third.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 2; }, 3000));
  QTest::qWait(100);
  EXPECT_EQ(handed.count(), 1);
}

TEST(SingleInstanceTest, NameIsFreeAgainAfterTheFirstEnds) {
  const QString name = UniqueName();
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
  }
  SingleInstance again(name);
  EXPECT_TRUE(again.Claim());
}

TEST(SingleInstanceTest, DifferentNamesDoNotMeet) {
  SingleInstance a(UniqueName()), b(UniqueName());
  EXPECT_TRUE(a.Claim());
  EXPECT_TRUE(b.Claim());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const QByteArray &value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

private:
  const char *name_;
  bool had_;
  QByteArray old_;
};

constexpr uid_t kOtherUid = 65534; // nobody

bool Lstat(const QString &path, struct stat &st) {
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// What a channel folder must be: ours, a real folder, closed to everyone else.
::testing::AssertionResult IsPrivateFolder(const QString &folder) {
  struct stat st {};
  if (!Lstat(folder, st))
    return ::testing::AssertionFailure() << folder.toStdString() << " is missing";
  if (!S_ISDIR(st.st_mode))
    return ::testing::AssertionFailure() << folder.toStdString() << " is no folder";
  if (st.st_uid != ::geteuid())
    return ::testing::AssertionFailure() << folder.toStdString() << " belongs to uid " << st.st_uid;
  if ((st.st_mode & 077) != 0)
    return ::testing::AssertionFailure()
           << folder.toStdString() << " has mode " << std::oct << st.st_mode;
  return ::testing::AssertionSuccess();
}

// A runtime folder that someone else could reach or replace is refused: each start then runs
// on its own (no channel) and leaves nothing in that folder.
TEST(SingleInstanceTest, ARuntimeFolderOthersCanReachIsNeverUsed) {
  struct Case {
    const char *what;
    bool needsRoot;
    std::function<QString(const QString &base)> make;
  };
  const std::vector<Case> cases = {
      {"open to others", false,
       [](const QString &base) {
         const QString dir = base + "/open";
         QDir().mkpath(dir);
         ::chmod(QFile::encodeName(dir).constData(), 0755);
         return dir;
       }},
      {"a link to a private folder", false,
       [](const QString &base) {
         const QString real = base + "/real";
         QDir().mkpath(real);
         ::chmod(QFile::encodeName(real).constData(), 0700);
         QFile::link(real, base + "/link");
         return base + "/link";
       }},
      {"owned by another user", true,
       [](const QString &base) {
         const QString dir = base + "/theirs";
         QDir().mkpath(dir);
         ::chmod(QFile::encodeName(dir).constData(), 0700);
         if (::chown(QFile::encodeName(dir).constData(), kOtherUid, kOtherUid) != 0)
           return QString();
         return dir;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped (%s): needs root to hand a folder to another user\n", c.what);
      continue;
    }
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString runtime = c.make(base.path());
    ASSERT_FALSE(runtime.isEmpty());
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString name = UniqueName();
    SingleInstance first(name);
    EXPECT_TRUE(first.Claim());
    SingleInstance second(name);
    EXPECT_TRUE(second.Claim({"/videos/a.mp4"})) << "a start without a channel runs by itself";
    EXPECT_TRUE(
        QDir(runtime)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty());
  }
}

// Without XDG_RUNTIME_DIR the channel lives in a folder of our own even when another user has
// been to the shared temporary folder first and taken the names a program would pick there.
TEST(SingleInstanceTest, WithoutARuntimeFolderTheChannelStaysPrivate) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  QTemporaryDir shared;
  ASSERT_TRUE(shared.isValid());
  ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
  // What another user can plant there beforehand: the folders programs fall back to.
  for (const QString &planted : {QStringLiteral("runtime-root"),
                                 QStringLiteral("runtime-") + qEnvironmentVariable("USER")}) {
    const QString dir = shared.path() + "/" + planted;
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), kOtherUid, kOtherUid), 0);
  }
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
  ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));

  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  const QString folder = QFileInfo(first.SocketPath()).path();
  EXPECT_NE(QDir::cleanPath(folder).toStdString(), QDir::cleanPath(shared.path()).toStdString());
  if (QFileInfo::exists(first.SocketPath())) {
    EXPECT_TRUE(IsPrivateFolder(folder));
  }
}

// Runs a short Python program as another user; its standard output comes back.
class ForeignProgram {
public:
  void Start(const QString &code, const QStringList &args = {}) {
    process_.setProgram("setpriv");
    process_.setArguments(QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                      "/usr/bin/python3", "-c", code} +
                          args);
    process_.start();
  }
  bool WaitForLine(const QByteArray &line, int ms) {
    return QTest::qWaitFor(
        [&] {
          process_.waitForReadyRead(10);
          out_ += process_.readAllStandardOutput();
          return out_.contains(line);
        },
        ms);
  }
  QByteArray Finish(int ms) {
    process_.waitForFinished(ms);
    out_ += process_.readAllStandardOutput();
    if (process_.state() != QProcess::NotRunning) process_.kill();
    process_.waitForFinished(1000);
    return out_;
  }
  QProcess &Process() { return process_; }

private:
  QProcess process_;
  QByteArray out_;
};

bool CanActAsAnotherUser(QString &why) {
  if (::geteuid() != 0) {
    why = "needs root to act as another user";
    return false;
  }
  if (QStandardPaths::findExecutable("setpriv").isEmpty() ||
      !QFileInfo::exists("/usr/bin/python3")) {
    why = "needs setpriv and /usr/bin/python3";
    return false;
  }
  return true;
}

// A private runtime folder of our own for one test.
struct PrivateRuntime {
  QTemporaryDir base;
  QString path = base.path() + "/run";
  PrivateRuntime() {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
  }
};

// Should another user reach the socket anyway (here: the test opens it up), what they say is
// not heard.
TEST(SingleInstanceTest, AnotherUsersLaterStartIsNotHeard) {
  QString why;
  if (!CanActAsAnotherUser(why)) GTEST_SKIP() << why.toStdString();
  PrivateRuntime runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path));
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);
  QSignalSpy handed(&first, &SingleInstance::FilesHanded);
  ::chmod(QFile::encodeName(runtime.base.path()).constData(), 0711);
  ::chmod(QFile::encodeName(runtime.path).constData(), 0711);
  ::chmod(QFile::encodeName(first.SocketPath()).constData(), 0777);

  ForeignProgram other;
  other.Start(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
# The first instance may already have cut the connection; what matters is that it hears nothing.
try:
    s.sendall(b"activate\nfile %2Fetc%2Fpasswd\n")
    s.shutdown(socket.SHUT_WR)
except OSError:
    pass
print("sent", flush=True)
s.settimeout(3)
try:
    s.recv(1)
except Exception:
    pass
)",
              {first.SocketPath()});
  ASSERT_TRUE(other.WaitForLine("sent", 5000)) << other.Finish(0).constData();
  QTest::qWait(500);
  other.Finish(3000);
  EXPECT_EQ(activated.count(), 0);
  EXPECT_EQ(handed.count(), 0);
}

// A channel answered by another user (the test moves their socket into our folder) gets no
// file names, and this start runs by itself instead of leaving.
TEST(SingleInstanceTest, ALaterStartTellsNothingToAnotherUser) {
  QString why;
  if (!CanActAsAnotherUser(why)) GTEST_SKIP() << why.toStdString();
  PrivateRuntime runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path));
  const QString name = UniqueName();
  SingleInstance second(name);
  const QString socketPath = second.SocketPath();
  ASSERT_EQ(QDir::cleanPath(QFileInfo(socketPath).path()), QDir::cleanPath(runtime.path));

  QTemporaryDir theirs;
  ASSERT_TRUE(theirs.isValid());
  ASSERT_EQ(::chown(QFile::encodeName(theirs.path()).constData(), kOtherUid, kOtherUid), 0);
  const QString theirSocket = theirs.path() + "/s";
  ForeignProgram other;
  other.Start(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(1)
print("listening", flush=True)
s.settimeout(5)
try:
    c, _ = s.accept()
    c.settimeout(2)
    got = b""
    while True:
        b = c.recv(65536)
        if not b:
            break
        got += b
    print("got", repr(got), flush=True)
except Exception as e:
    print("got nothing", e, flush=True)
)",
              {theirSocket});
  ASSERT_TRUE(other.WaitForLine("listening", 5000)) << other.Finish(0).constData();
  ASSERT_EQ(::rename(QFile::encodeName(theirSocket).constData(),
                     QFile::encodeName(socketPath).constData()),
            0);
  QLockFile held(socketPath + ".lock"); // as if a first instance ran
  ASSERT_TRUE(held.tryLock(0));

  EXPECT_TRUE(second.Claim({"/home/me/secret plans.mp4"}));
  const QByteArray out = other.Finish(8000);
  EXPECT_FALSE(out.contains("secret")) << out.constData();
  EXPECT_FALSE(out.contains("activate")) << out.constData();
}

// A single-use connection: a line longer than any name, more files than a start hands over,
// or a connection left open is cut, and none of its files is taken.
TEST(SingleInstanceTest, AConnectionOutsideTheLimitsIsCut) {
  struct Case {
    const char *what;
    QByteArray sent;
  };
  QByteArray manyFiles = "activate\n";
  for (int i = 0; i <= 10000; ++i) manyFiles += "file %2Fv%2F" + QByteArray::number(i) + ".mp4\n";
  const std::vector<Case> cases = {
      {"a line over 64 KiB", "activate\nfile %2F" + QByteArray(64 * 1024, 'a')},
      {"over 10,000 files", manyFiles},
      {"left open", "activate\nfile %2Fv%2Fa.mp4\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = UniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    QSignalSpy handed(&first, &SingleInstance::FilesHanded);
    QLocalSocket client;
    client.connectToServer(first.SocketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(c.sent);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          client.waitForBytesWritten(10);
          return client.state() == QLocalSocket::UnconnectedState;
        },
        10000))
        << "the connection was not cut";
    client.abort();
    QTest::qWait(100);
    EXPECT_EQ(handed.count(), 0);
  }
}

// Only absolute names are taken; a relative one or one holding a NUL is dropped, the rest stay.
TEST(SingleInstanceTest, OnlyAbsoluteNamesAreTaken) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy handed(&first, &SingleInstance::FilesHanded);
  QLocalSocket client;
  client.connectToServer(first.SocketPath());
  ASSERT_TRUE(client.waitForConnected(2000));
  client.write("activate\n"
               "file clip.mp4\n"
               "file ..%2Fup.mp4\n"
               "file %2Fv%2Fok.mp4\n"
               "file %2Fv%2Fnul%00.mp4\n"
               "file \n"
               "file ~%2Fhome.mp4\n");
  client.waitForBytesWritten(1000);
  client.disconnectFromServer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 3000));
  EXPECT_EQ(handed[0][0].toStringList().join('|').toStdString(), "/v/ok.mp4");
}

// A start with more files than one connection takes hands all of them over, in order. The
// later start runs on a thread of its own, as it would in its own process.
TEST(SingleInstanceTest, ManyFilesAllArrive) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);
  QSignalSpy handed(&first, &SingleInstance::FilesHanded);
  QStringList files;
  for (int i = 0; i < 12345; ++i) files << QStringLiteral("/videos/clip %1.mp4").arg(i);
  std::atomic<int> claimed{-1};
  std::thread later([&] {
    SingleInstance second(name);
    claimed = second.Claim(files) ? 1 : 0;
  });
  QStringList arrived;
  QTest::qWaitFor(
      [&] {
        arrived.clear();
        for (const QList<QVariant> &signal : handed) arrived += signal[0].toStringList();
        return arrived.size() >= files.size() && claimed >= 0;
      },
      20000);
  later.join();
  EXPECT_EQ(claimed, 0);
  ASSERT_EQ(arrived.size(), files.size());
  EXPECT_TRUE(arrived == files);
  EXPECT_GE(activated.count(), 1);
}

} // namespace
} // namespace orv
