#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "sources/source_list_logic.h"

namespace orv {

// Probes the candidates of one add on a thread of its own, with a decoder of its own, and
// hands each result to the thread this object lives on (the window thread) by queued call,
// in candidate order, then Finished. The source list never leaves the window thread: the
// probing thread knows only the names listed when the add began, and the window re-checks
// each record on arrival (TakeCandidate).
//
// Busy() is what "an add is in progress" means to the window: from Start until Finished has
// been emitted, or until Cancel. A probe in progress finishes before the thread sees a
// cancel, so the destructor (which cancels and joins) may wait for one file, at most about
// the probe's budget; results still queued then are dropped with this object's events.
class SourceProbeWorker : public QObject {
  Q_OBJECT
public:
  explicit SourceProbeWorker(SourceProbe probe = {}, QObject *parent = nullptr);
  ~SourceProbeWorker() override;
  SourceProbeWorker(const SourceProbeWorker &) = delete;
  SourceProbeWorker &operator=(const SourceProbeWorker &) = delete;

  // Starts probing candidates; listed are the names the list holds now. False, and nothing
  // starts, while an add is in progress.
  bool Start(const QStringList &candidates, AddMode mode, const QStringList &listed);
  bool Busy() const { return busy_; }
  // Ends the add in progress without waiting: the thread stops after its current file and
  // nothing more of this add is emitted.
  void Cancel();

signals:
  void Probed(const orv::CandidateResult &result);
  void Finished();

private:
  void JoinThread();
  void Deliver(uint64_t add, CandidateResult result);
  void DeliverEnd(uint64_t add);

  const SourceProbe probe_;
  std::thread thread_;
  // Shared with the thread of the current add, which alone reads it after Start; a cancelled
  // thread keeps its own flag, so a new add gets a new one.
  std::shared_ptr<std::atomic<bool>> stop_;
  // Window thread only.
  uint64_t add_ = 0; // which add the queued results belong to; older ones are dropped
  bool busy_ = false;
};

} // namespace orv
