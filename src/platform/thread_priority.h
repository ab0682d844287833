#pragma once

namespace orv {

// Priority levels of a conversion's threads, as the encoder offers them: 0 idle, 1 lowest,
// 2 below normal, 3 normal, 4 above normal, 5 highest.
constexpr int kIdlePriority = 0;
constexpr int kNormalPriority = 3;
constexpr int kHighestPriority = 5;

// Gives the calling thread (only it, and threads it starts later) the priority level, clamped
// to the range above. Raising a thread above normal needs a right most users lack; the thread
// then stays as it was. On Linux a level is a nice value; on other systems this does nothing.
void SetCurrentThreadPriority(int level);

// The calling thread's nice value (-20 to 19); 0 on systems without one.
int CurrentThreadNice();

// True when a thread the calling thread starts can be given the level. A lower priority is
// always granted; a higher one than the caller's only with the right to raise priorities
// (CAP_SYS_NICE, or an RLIMIT_NICE that reaches it). Found by a trial on a short-lived thread
// of its own, so no thread of the program changes. On other systems, where the levels do
// nothing, only the levels up to normal count as granted.
bool PriorityLevelAvailable(int level);

} // namespace orv
