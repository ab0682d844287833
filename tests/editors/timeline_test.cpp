#include <gtest/gtest.h>

#include "editors/timeline.h"

namespace orv {
namespace {

TEST(TimelineGeometryTest, Widths) {
  EXPECT_EQ((TimelineGeometry{3600000000LL, true}.Width()), 3020);
}

} // namespace
} // namespace orv
