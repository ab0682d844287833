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

// "orvanel clip.mp4" while the program runs: the running one gets the files, whatever their
// names hold.
TEST(SingleInstanceTest, ALaterStartHandsOverItsFiles) {
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.Claim());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);
  QSignalSpy handed(&first, &SingleInstance::FilesHanded);
  const QStringList files = {"/videos/a clip.mp4", "/odd/line\nbreak.avi", "/x/100%.mkv",
                             QString::fromUtf8("/\u00e9t\u00e9/file ")};
  SingleInstance second(name);
  EXPECT_FALSE(second.Claim(files));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 3000));
  EXPECT_EQ(handed[0][0].toStringList(), files);
  EXPECT_EQ(activated.count(), 1);

  // Without files only the activation comes.
  SingleInstance third(name);
  EXPECT_FALSE(third.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 2; }, 3000));
  QTest::qWait(100);
  EXPECT_EQ(handed.count(), 1);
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
