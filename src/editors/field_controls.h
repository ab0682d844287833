#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

#include "layers/settings_fields.h"

namespace orv {

// What a control of the field offers, from the field's row: never more than a template holds.
template <auto Member> constexpr FieldRange Offered() {
  return FieldRowOf<Member>().EditorRange();
}

// The same range for a control that shows `mirror - value` (the arc's angles).
template <auto Member> constexpr FieldRange OfferedMirrored(double mirror) {
  const FieldRange r = Offered<Member>();
  return {mirror - r.hi, mirror - r.lo};
}

inline void SetOffered(QSpinBox *spin, FieldRange range) {
  spin->setRange(int(range.lo), int(range.hi));
}
inline void SetOffered(QDoubleSpinBox *spin, FieldRange range) {
  spin->setRange(range.lo, range.hi);
}

} // namespace orv
