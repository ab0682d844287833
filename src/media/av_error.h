#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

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

} // namespace orv
