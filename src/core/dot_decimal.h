#pragma once

#include <QString>

namespace orv {

// The shortest general decimal text of x with up to 15 significant digits, always with a
// point as decimal separator whatever the user's locale: 16.0 / 9 gives "1.77777777777778",
// 25.0 gives "25". Option texts for the encoder and file durations are written with it.
QString DotDecimal(double x);

} // namespace orv
