#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "sources/source_list_logic.h"
#include "sources/source_probe.h"

namespace orv::test {

// Holds the probing thread before one file until the test opens it, so a test can look at an
// add while it is surely in progress. Shared by the test's thread and the probing thread.
class ProbeGate {
public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false; // guarded by mutex_
};

// ProbeSource, held by gate before the file at.
inline SourceProbe GatedProbe(std::shared_ptr<ProbeGate> gate, const QString &at) {
  return [gate = std::move(gate), at](TFFDecoder &decoder, const QString &path, SourceRecord &out) {
    if (path == at) gate->Wait();
    return ProbeSource(decoder, path, out);
  };
}

} // namespace orv::test
