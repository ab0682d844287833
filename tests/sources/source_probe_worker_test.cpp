#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "media/media_fixture.h"
#include "sources/probe_gate.h"
#include "sources/source_probe_worker.h"

namespace orv::test {
namespace {

using Kind = CandidateResult::Kind;

// A worker's results as they reach the window thread, and how many adds it finished.
struct Received {
  QList<CandidateResult> results;
  int finished = 0;
  void Follow(SourceProbeWorker &worker) {
    QObject::connect(&worker, &SourceProbeWorker::Probed,
                     [this](const CandidateResult &r) { results << r; });
    QObject::connect(&worker, &SourceProbeWorker::Finished, [this] { ++finished; });
  }
};

class SourceProbeWorkerTest : public MediaFixture {
protected:
  void SetUp() override {
    ClipOptions opts;
    opts.frames = 3;
    opts.width = 96;
    opts.height = 64;
    opts.audio = false;
    clip_ = Clip(QStringLiteral("original.avi"), opts);
  }

  // Copies of one small clip: probing them is real but cheap.
  QString Copy(const QString &name) {
    const QString path = PathOf(name);
    EXPECT_TRUE(QFile::copy(clip_, path)) << name.toStdString();
    return path;
  }
  QStringList Copies(int count, const QString &prefix) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths << Copy(prefix + QStringLiteral("%1.avi").arg(i, 3, 10, QLatin1Char('0')));
    return paths;
  }

  QString clip_;
};

TEST_F(SourceProbeWorkerTest, ResultsArriveInOrderWhileTheWindowThreadGoesOn) {
  // Two hundred candidates of every kind, by position: videos, a text and a damaged file the
  // probe rejects, a second naming of an earlier video and a name already listed.
  QStringList candidates, listed;
  QList<Kind> expected;
  for (int i = 0; i < 200; ++i) {
    const QString n = QString::number(i);
    switch (i % 10) {
    case 6:
      candidates << Bytes("notes" + n + ".txt", "not a video");
      expected << Kind::Rejected;
      break;
    case 7:
      candidates << Bytes("broken" + n + ".mkv", RandomBytes(3000, i));
      expected << Kind::Rejected;
      break;
    case 8:
      candidates << candidates[i - 8];
      expected << Kind::Duplicate;
      break;
    case 9:
      candidates << Copy("listed" + n + ".avi");
      listed << candidates.last();
      expected << Kind::Duplicate;
      break;
    default:
      candidates << Copy("video" + n + ".avi");
      expected << Kind::Accepted;
    }
  }
  const int held = 101; // a video, probed only once the gate opens
  auto gate = std::make_shared<ProbeGate>();
  Received got;
  SourceProbeWorker worker(GatedProbe(gate, candidates[held]));
  got.Follow(worker);

  ASSERT_TRUE(worker.Start(candidates, AddMode::Files, listed));
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.Start(candidates, AddMode::Files, {})) << "one add at a time";

  // What comes before the held file arrives through the window thread's own event loop, and
  // a timer queued meanwhile runs, while the worker is still held.
  const bool arrived = QTest::qWaitFor([&] { return got.results.size() == held; }, 60000);
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  const bool ran = QTest::qWaitFor([&] { return timerRan; }, 60000);
  EXPECT_TRUE(worker.Busy());
  EXPECT_EQ(got.results.size(), held);
  EXPECT_EQ(got.finished, 0);
  gate->Open();
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(ran);

  ASSERT_TRUE(QTest::qWaitFor([&] { return got.finished == 1; }, 60000));
  EXPECT_FALSE(worker.Busy());
  ASSERT_EQ(got.results.size(), candidates.size());
  for (int i = 0; i < candidates.size(); ++i) {
    const CandidateResult &r = got.results[i];
    EXPECT_EQ(r.path, candidates[i]) << i;
    EXPECT_EQ(r.kind, expected[i]) << i;
    if (r.kind != Kind::Accepted) continue;
    EXPECT_EQ(r.record.FileName, candidates[i]);
    EXPECT_EQ(r.record.Width, 96);
    EXPECT_EQ(r.record.Thumbnail.size(), QSize(100, 80));
  }
}

TEST_F(SourceProbeWorkerTest, ACancelledAddSaysNothingMoreAndTheNextOneRuns) {
  const QStringList first = Copies(30, QStringLiteral("first"));
  const QStringList second = Copies(3, QStringLiteral("second"));
  auto gate = std::make_shared<ProbeGate>();
  Received got;
  SourceProbeWorker worker(GatedProbe(gate, first[10]));
  got.Follow(worker);

  ASSERT_TRUE(worker.Start(first, AddMode::Files, {}));
  const bool arrived = QTest::qWaitFor([&] { return got.results.size() == 10; }, 60000);
  worker.Cancel();
  EXPECT_FALSE(worker.Busy());
  gate->Open();
  ASSERT_TRUE(arrived);
  // The next add waits for the cancelled thread, whose held result is then already queued:
  // it must be dropped, and nothing after it probed.
  ASSERT_TRUE(worker.Start(second, AddMode::Files, {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.finished == 1; }, 60000));
  QStringList paths;
  for (const CandidateResult &r : got.results) paths << r.path;
  EXPECT_EQ(paths, first.mid(0, 10) + second);
}

TEST_F(SourceProbeWorkerTest, DestroyingItMidAddJoinsItsThreadAndDropsWhatIsQueued) {
  const QStringList candidates = Copies(60, QStringLiteral("clip"));
  auto gate = std::make_shared<ProbeGate>();
  Received got;
  auto worker = std::make_unique<SourceProbeWorker>(GatedProbe(gate, candidates[5]));
  got.Follow(*worker);
  ASSERT_TRUE(worker->Start(candidates, AddMode::Files, {}));
  const bool arrived = QTest::qWaitFor([&] { return got.results.size() == 5; }, 60000);
  gate->Open();
  // The thread goes on probing while the worker is destroyed; the records it queued are
  // freed with the worker (the leak checker would name them) and never delivered.
  worker.reset();
  QCoreApplication::processEvents();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(got.results.size(), 5);
  EXPECT_EQ(got.finished, 0);
}

} // namespace
} // namespace orv::test
