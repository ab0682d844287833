#include <gtest/gtest.h>
#include <thread>

#include "platform/thread_priority.h"

namespace orv {
namespace {

// Runs body on a thread of its own, so that lowering its priority leaves the test's alone.
template <typename Body> void OnNewThread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(ThreadPriorityTest, LevelsBelowNormalLowerTheCallingThreadOnly) {
#if !defined(__linux__)
  GTEST_SKIP() << "levels map to nice values on Linux only";
#endif
  struct Case {
    int level;
    int nice; // what Linux gives the thread
  };
  const Case cases[] = {
      {kIdlePriority, 19}, {1, 15}, {2, 5}, {-4, 19}, // below the range: idle
  };
  const int before = CurrentThreadNice();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    if (c.nice < before) continue; // lowering the nice value needs a right the test lacks
    int got = -100;
    OnNewThread([&] {
      SetCurrentThreadPriority(c.level);
      got = CurrentThreadNice();
    });
    EXPECT_EQ(got, c.nice);
  }
  EXPECT_EQ(CurrentThreadNice(), before);
}

TEST(ThreadPriorityTest, ThreadsStartedLaterInheritTheLevel) {
#if !defined(__linux__)
  GTEST_SKIP() << "levels map to nice values on Linux only";
#endif
  int inner = -100;
  OnNewThread([&] {
    SetCurrentThreadPriority(kIdlePriority);
    OnNewThread([&] { inner = CurrentThreadNice(); });
  });
  EXPECT_EQ(inner, 19);
}

// Raising a thread above normal needs a right most users lack: the call then leaves the thread
// as it was instead of failing loudly, and a level past the top is taken as the highest.
TEST(ThreadPriorityTest, LevelsAboveNormalNeverLowerTheThread) {
  for (int level : {4, kHighestPriority, 9}) {
    SCOPED_TRACE(level);
    int before = 0, after = 100;
    OnNewThread([&] {
      before = CurrentThreadNice();
      SetCurrentThreadPriority(level);
      after = CurrentThreadNice();
    });
    EXPECT_LE(after, before);
  }
}

} // namespace
} // namespace orv
