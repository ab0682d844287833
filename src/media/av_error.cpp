#include "media/av_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace orv {

QString AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

} // namespace orv
