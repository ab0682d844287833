#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace orv {

// Stop and pause shared by every thread of one task. Stop wins over pause: a paused task that
// is stopped wakes up and ends.
class TaskControl {
public:
  void RequestStop() {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
  }
  bool StopRequested() const { return m_stop.load(); }
  void SetPaused(bool paused) {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    m_wake.notify_all();
  }
  // Holds the calling thread while paused; false when the task should stop.
  bool WaitWhilePaused() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_paused || m_stop; });
    return !m_stop;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_paused = false;
  std::atomic<bool> m_stop{false};
};

// A first-in first-out queue of at most Capacity items between two threads. Push blocks while
// full and Pop while empty; Close wakes both and makes Push refuse and Pop drain what is left.
template <typename T> class TBoundedQueue {
public:
  explicit TBoundedQueue(size_t capacity) : m_capacity(capacity) {}

  bool Push(T item) {
    std::unique_lock lock(m_mutex);
    m_notFull.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_notEmpty.notify_one();
    return true;
  }
  std::optional<T> Pop() {
    std::unique_lock lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return m_closed || !m_items.empty(); });
    if (m_items.empty()) return std::nullopt;
    T item = std::move(m_items.front());
    m_items.pop_front();
    m_notFull.notify_one();
    return item;
  }
  void Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_notFull.notify_all();
    m_notEmpty.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_notFull;
  std::condition_variable m_notEmpty;
  std::deque<T> m_items;
  size_t m_capacity;
  bool m_closed = false;
};

} // namespace orv
