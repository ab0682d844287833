#pragma once

#include <QString>
#include <cstdint>

namespace orv {

// "hh:mm:ss" of a time in microseconds; hours are not wrapped at 24.
QString TimeText(int64_t timeUs);

} // namespace orv
