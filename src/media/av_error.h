#pragma once

#include <QString>

namespace orv {

// The media libraries' text for one of their error codes ("No such file or directory").
QString AvError(int code);

} // namespace orv
