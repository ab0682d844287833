#include "media/av_error.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace orv {

namespace {

thread_local AvLogCapture *currentCapture = nullptr;

// Lines caught per capture: a damaged file can log one per packet.
constexpr int kMaxLines = 50;

} // namespace

struct AvLogSink {
  static void Log(void *avcl, int level, const char *fmt, va_list vl) {
    if (AvLogCapture *capture = currentCapture; capture && level <= AV_LOG_ERROR) {
      va_list copy;
      va_copy(copy, vl);
      char line[1024];
      int printPrefix = 1;
      av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
      va_end(copy);
      const QString text = QString::fromUtf8(line).trimmed();
      if (!text.isEmpty() && capture->lines_.size() < kMaxLines) {
        capture->lines_ << text;
        capture->owners_.push_back(avcl);
      }
    }
    av_log_default_callback(avcl, level, fmt, vl);
  }
};

QString AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

AvLogCapture::AvLogCapture() : outer_(currentCapture) {
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(&AvLogSink::Log); });
  currentCapture = this;
}

AvLogCapture::~AvLogCapture() {
  currentCapture = outer_;
}

QStringList AvLogCapture::LinesFrom(const void *owner) const {
  QStringList lines;
  for (size_t i = 0; i < owners_.size(); ++i)
    if (owners_[i] == owner) lines << lines_[int(i)];
  return lines;
}

QString AvLogCapture::Explain(const QString &reason) const {
  if (lines_.isEmpty()) return reason;
  QString last = lines_.last();
  // "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0] moov atom not found": the library's words only.
  if (last.startsWith(u'[')) last = last.mid(last.indexOf(u']') + 1).trimmed();
  return reason.isEmpty() || last.contains(reason) ? last
                                                   : reason + QStringLiteral(" (") + last + u')';
}

} // namespace orv
