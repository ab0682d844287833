#include "core/dot_decimal.h"

#include <QLocale>

namespace orv {

QString DotDecimal(double x) {
  // The C locale never groups digits and always writes a point, so the user's locale cannot
  // leak a comma into an option text.
  return QLocale::c().toString(x, 'g', 15);
}

} // namespace orv
