#include "media/av_error.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace orv {

namespace {

thread_local AvLogCapture *currentCapture = nullptr;

// Lines caught per capture: a damaged file can log one per packet.
constexpr int kMaxLines = 50;
// Lines kept per decoder until taken; the rest are only counted.
constexpr int kMaxComplaintLines = 10;

// The live complaint counters. Held while a line is counted, so that a counter is not freed
// under a decoder thread that logs.
struct ComplaintRegistry {
  std::mutex mutex;
  std::unordered_set<const DecoderComplaints *> live;
};

ComplaintRegistry &Registry() {
  static ComplaintRegistry registry;
  return registry;
}

QString FormatLine(void *avcl, int level, const char *fmt, va_list vl) {
  va_list copy;
  va_copy(copy, vl);
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  return QString::fromUtf8(line).trimmed();
}

} // namespace

struct AvLogSink {
  static void Log(void *avcl, int level, const char *fmt, va_list vl) {
    if (AvLogCapture *capture = currentCapture; capture && level <= AV_LOG_ERROR) {
      const QString text = FormatLine(avcl, level, fmt, vl);
      if (!text.isEmpty() && capture->lines_.size() < kMaxLines) {
        capture->lines_ << text;
        capture->owners_.push_back(avcl);
      }
    }
    if (level <= AV_LOG_ERROR && avcl) CountComplaint(avcl, level, fmt, vl);
    av_log_default_callback(avcl, level, fmt, vl);
  }

  // Every object that logs starts with its class; a codec context's opaque is ours only when
  // it is one of the live counters.
  static void CountComplaint(void *avcl, int level, const char *fmt, va_list vl) {
    if (*static_cast<const AVClass *const *>(avcl) != avcodec_get_class()) return;
    const void *mark = static_cast<const AVCodecContext *>(avcl)->opaque;
    if (!mark) return;
    ComplaintRegistry &registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.live.find(static_cast<const DecoderComplaints *>(mark));
    if (found == registry.live.end()) return;
    auto *complaints = const_cast<DecoderComplaints *>(*found);
    complaints->count_.fetch_add(1);
    std::lock_guard lines(complaints->mutex_);
    if (complaints->lines_.size() < kMaxComplaintLines) {
      QString text = FormatLine(avcl, level, fmt, vl);
      if (text.startsWith(u'[')) text = text.mid(text.indexOf(u']') + 1).trimmed();
      complaints->lines_ << text;
    }
  }
};

namespace {

void InstallLogSink() {
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(&AvLogSink::Log); });
}

} // namespace

QString AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

AvLogCapture::AvLogCapture() : outer_(currentCapture) {
  InstallLogSink();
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

DecoderComplaints::DecoderComplaints() {
  InstallLogSink();
  ComplaintRegistry &registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.live.insert(this);
}

DecoderComplaints::~DecoderComplaints() {
  ComplaintRegistry &registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.live.erase(this);
}

void DecoderComplaints::Attach(AVCodecContext *codec) {
  codec->opaque = this;
}

QStringList DecoderComplaints::TakeLines() {
  std::lock_guard lock(mutex_);
  return std::exchange(lines_, {});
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
