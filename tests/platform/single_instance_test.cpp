#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include "platform/single_instance.h"

namespace orv {
namespace {

QString UniqueName() {
  return "OrvanelTest_" + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstanceTest, SecondClaimFailsAndAsksTheFirstToComeForward) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);

  SingleInstance second(name);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 2000));
}

TEST(SingleInstanceTest, NameIsFreeAgainAfterTheFirstEnds) {
  const QString name = UniqueName();
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
  }
  SingleInstance again(name);
  EXPECT_TRUE(again.Claim());
}

TEST(SingleInstanceTest, DifferentNamesDoNotMeet) {
  SingleInstance a(UniqueName()), b(UniqueName());
  EXPECT_TRUE(a.Claim());
  EXPECT_TRUE(b.Claim());
}

} // namespace
} // namespace orv
