/*
 * Formats microseconds as zero-padded hh:mm:ss and drops the fraction: 90061500000 gives
 * "25:01:01".
 */
#include "core/time_text.h"

namespace orv {

QString TimeText(int64_t timeUs) {
  const int64_t seconds = timeUs / 1000000;
  return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                           static_cast<long long>((seconds / 60) % 60),
                           static_cast<long long>(seconds % 60));
}

} // namespace orv
