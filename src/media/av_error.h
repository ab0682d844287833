#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

struct AVCodecContext;

namespace orv {

// The media libraries' text for one of their error codes ("No such file or directory").
QString AvError(int code);

// Keeps the error lines the media libraries log on this thread while it lives ("moov atom not
// found"): their return codes often say only "Invalid data". Every line still reaches the
// libraries' own log. One capture per thread at a time; the innermost one wins.
class AvLogCapture {
public:
  AvLogCapture();
  ~AvLogCapture();
  AvLogCapture(const AvLogCapture &) = delete;
  AvLogCapture &operator=(const AvLogCapture &) = delete;

  const QStringList &Lines() const { return lines_; }
  // Lines caught since the last call; they are forgotten.
  QStringList TakeLines() {
    owners_.clear();
    return std::exchange(lines_, {});
  }
  // Lines logged by one object of the libraries (a demuxer's format context, say).
  QStringList LinesFrom(const void *owner) const;
  // "reason: last line caught", or the reason alone.
  QString Explain(const QString &reason) const;

private:
  friend struct AvLogSink;
  AvLogCapture *outer_;
  QStringList lines_;
  std::vector<const void *> owners_; // who logged each line
};

// Counts the error lines one decoder logs, on whichever thread it logs them: a decoder with
// threads of its own reports concealed damage from those, where no capture of the caller sees
// it. Attach before the decoder opens; it must outlive the decoder.
class DecoderComplaints {
public:
  DecoderComplaints();
  ~DecoderComplaints();
  DecoderComplaints(const DecoderComplaints &) = delete;
  DecoderComplaints &operator=(const DecoderComplaints &) = delete;

  // The decoder's copies for its threads inherit the mark.
  void Attach(AVCodecContext *codec);
  // Lines logged since the last call.
  int64_t Take() { return count_.exchange(0); }
  // The first lines kept since the last call, for the log.
  QStringList TakeLines();

private:
  friend struct AvLogSink;
  std::atomic<int64_t> count_{0};
  std::mutex mutex_;
  QStringList lines_;
};

} // namespace orv
