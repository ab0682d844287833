#include <gtest/gtest.h>
#include <thread>

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

// What a thread of the caller's really gets, level by level.
bool GivenOnANewThread(int level, int nice) {
  bool given = false;
  OnNewThread([&] {
    SetCurrentThreadPriority(level);
    given = CurrentThreadNice() == nice;
  });
  return given;
}

// The answer is what setting the level on a conversion thread would come to, and asking
// changes no thread's priority.
TEST(ThreadPriorityTest, AvailableLevelsAreTheOnesAThreadGets) {
#if !defined(__linux__)
  GTEST_SKIP() << "levels map to nice values on Linux only";
#endif
  const int niceValues[] = {19, 15, 5, 0, -5, -10};
  const int before = CurrentThreadNice();
  for (int level = kIdlePriority; level <= kHighestPriority; ++level) {
    SCOPED_TRACE(level);
    const bool available = PriorityLevelAvailable(level);
    if (niceValues[level] >= before) {
      EXPECT_TRUE(available) << "lowering needs no right";
    }
    EXPECT_EQ(available, GivenOnANewThread(level, niceValues[level]));
  }
  EXPECT_EQ(CurrentThreadNice(), before);
}

#if defined(__linux__)
// Takes the right to raise priorities out of the calling thread's effective set (threads it
// starts inherit that); the process and its other threads keep it.
bool DropNiceRight() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}
#endif

// An ordinary user: above normal is not available unless the nice limit reaches it.
TEST(ThreadPriorityTest, WithoutTheRightOnlyTheNiceLimitRaises) {
#if !defined(__linux__)
  GTEST_SKIP() << "levels map to nice values on Linux only";
#else
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NICE, &limit), 0);
  // Whether the limit lets a thread go down to the nice value.
  const auto reachable = [&](int nice) { return rlim_t(20 - nice) <= limit.rlim_cur; };
  OnNewThread([&] {
    ASSERT_TRUE(DropNiceRight());
    const int own = CurrentThreadNice();
    if (own <= 0) {
      EXPECT_TRUE(PriorityLevelAvailable(kNormalPriority));
    }
    EXPECT_EQ(PriorityLevelAvailable(4), own <= -5 || reachable(-5));
    EXPECT_EQ(PriorityLevelAvailable(kHighestPriority), own <= -10 || reachable(-10));
    EXPECT_EQ(CurrentThreadNice(), own);
  });
#endif
}

} // namespace
} // namespace orv
