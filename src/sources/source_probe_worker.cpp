#include "sources/source_probe_worker.h"

#include "media/ff_decoder.h"

#include <QMetaObject>
#include <QSet>
#include <utility>

namespace orv {

SourceProbeWorker::SourceProbeWorker(SourceProbe probe, QObject *parent)
    : QObject(parent), probe_(std::move(probe)) {}

SourceProbeWorker::~SourceProbeWorker() {
  Cancel();
  // After the join no call is queued to this object any more; those queued before go with it.
  JoinThread();
}

bool SourceProbeWorker::Start(const QStringList &candidates, AddMode mode,
                              const QStringList &listed) {
  if (busy_) return false;
  // A cancelled add's thread may still finish its last probe; it reports nothing more.
  JoinThread();
  busy_ = true;
  const uint64_t add = ++add_;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, add, candidates, mode, listed, probe = probe_, stop = stop_] {
    // Everything here belongs to this thread: its decoder, the names, the candidates.
    TFFDecoder decoder;
    QSet<QString> known(listed.cbegin(), listed.cend());
    for (const QString &path : candidates) {
      if (stop->load()) return;
      CandidateResult result = ProbeCandidate(path, mode, known, decoder, probe);
      if (result.kind == CandidateResult::Kind::Accepted) known.insert(path);
      QMetaObject::invokeMethod(
          this,
          [this, add, result = std::move(result)]() mutable { Deliver(add, std::move(result)); },
          Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        this, [this, add] { DeliverEnd(add); }, Qt::QueuedConnection);
  });
  return true;
}

void SourceProbeWorker::Cancel() {
  if (stop_) stop_->store(true);
  busy_ = false;
  ++add_;
}

void SourceProbeWorker::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

void SourceProbeWorker::Deliver(uint64_t add, CandidateResult result) {
  if (add != add_) return;
  emit Probed(result);
}

void SourceProbeWorker::DeliverEnd(uint64_t add) {
  if (add != add_) return;
  busy_ = false;
  emit Finished();
}

} // namespace orv
