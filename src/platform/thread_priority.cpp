#include "platform/thread_priority.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orv {

#if defined(__linux__)

namespace {

// Nice values of the levels 0 (idle) to 5 (highest).
constexpr int kNiceValues[] = {19, 15, 5, 0, -5, -10};

// Linux keeps a nice value per thread: PRIO_PROCESS with a thread id reaches that thread alone.
id_t CurrentThreadId() {
  return static_cast<id_t>(syscall(SYS_gettid));
}

} // namespace

void SetCurrentThreadPriority(int level) {
  setpriority(PRIO_PROCESS, CurrentThreadId(),
              kNiceValues[std::clamp(level, kIdlePriority, kHighestPriority)]);
}

int CurrentThreadNice() {
  errno = 0; // -1 is a valid answer; only errno tells a failure
  const int value = getpriority(PRIO_PROCESS, CurrentThreadId());
  return errno == 0 ? value : 0;
}

bool PriorityLevelAvailable(int level) {
  const int nice = kNiceValues[std::clamp(level, kIdlePriority, kHighestPriority)];
  if (nice >= CurrentThreadNice()) return true;
  // Linux answers for one thread alone, so the trial thread takes the change with it. It
  // starts at the caller's value, as a conversion thread would.
  bool granted = false;
  std::thread trial(
      [&granted, nice] { granted = setpriority(PRIO_PROCESS, CurrentThreadId(), nice) == 0; });
  trial.join();
  return granted;
}

#else

void SetCurrentThreadPriority(int) {}

int CurrentThreadNice() {
  return 0;
}

bool PriorityLevelAvailable(int level) {
  return level <= kNormalPriority;
}

#endif

} // namespace orv
