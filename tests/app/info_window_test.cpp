/*
 * Tests the video information window, which probes the selected source with the given decoder on
 * each activation. It fills twelve read-only fields: file facts first, then the video frame size
 * and rate, then four audio fields. Select() makes a record the single selected and current
 * source, as the main window would. The last test goes through the main window's command. There, a
 * file removed after it was added closes the window with no message.
 */
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/add_wait.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "media/ff_decoder.h"
#include "media/media_fixture.h"
#include "platform/desktop.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv::test {
namespace {

class InfoWindowTest : public MediaFixture {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
  }
  void TearDown() override {
    // QLocale::setDefault is process-wide, so the German locale set by one test is undone here
    // before the next.
    QLocale::setDefault(QLocale::c());
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }

  void Select(const QString &file) {
    auto *item = new SourceRecord;
    item->FileName = file;
    item->Selected = 1;
    // Clearing every other record's flag keeps one record selected, the one CurrentSource points
    // at.
    for (SourceRecord *other : state.SourceList) other->Selected = 0;
    state.SourceList.append(item);
    state.CurrentSource = static_cast<int>(state.SourceList.size()) - 1;
  }

  static QStringList Texts(const InfoWindow &info) {
    QStringList texts;
    for (const QLineEdit *edit : info.Fields()) texts << edit->text();
    return texts;
  }

  QTemporaryDir documents;
  AppState state;
  TFFDecoder decoder;
};

TEST_F(InfoWindowTest, LayoutOfTheWindow) {
  InfoWindow info(state, decoder);
  EXPECT_EQ(info.windowTitle(), "Video Info");
  EXPECT_EQ(info.size(), QSize(444, 510));
  // Each field is 333 x 18 at x 92; the larger gaps, 153 to 216 and 274 to 334, split the fields
  // into groups of five, three and four.
  const int ys[12] = {32, 62, 92, 122, 153, 216, 245, 274, 334, 364, 394, 424};
  const QList<QLineEdit *> fields = info.Fields();
  ASSERT_EQ(fields.size(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(fields[i]->geometry(), QRect(92, ys[i], 333, 18)) << i;
    EXPECT_TRUE(fields[i]->isReadOnly()) << i;
  }
  EXPECT_EQ(info.okButton->pos(), QPoint(351, 481));
}

// Each activation probes the selected file afresh: the second one shows the other clip.
TEST_F(InfoWindowTest, FieldsOfAClipWithSoundAndOfASilentOne) {
  ClipOptions sound;
  sound.durationSec = 1.0;
  const QString withSound = Clip("with sound, #1.mp4", sound);
  ClipOptions silent;
  silent.fpsNum = 30000;
  silent.fpsDen = 1001;
  silent.audio = false;
  silent.width = 176;
  silent.height = 144;
  silent.durationSec = 2.0;
  const QString quiet = Clip("quiet.avi", silent);

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // a comma for decimals
  InfoWindow info(state, decoder);
  Select(withSound);
  info.onActivated();
  QStringList texts = Texts(info);
  EXPECT_EQ(texts[0], "with sound, #1.mp4");
  EXPECT_TRUE(texts[1].startsWith("00:00:01.0")) << texts[1].toStdString();
  EXPECT_TRUE(texts[2].endsWith(" kbps") || texts[2].endsWith(" kb/s")) << texts[2].toStdString();
  EXPECT_FALSE(texts[3].isEmpty());
  EXPECT_EQ(texts[4], QFileInfo(withSound).lastModified().toString("yyyy-MM-dd,HH:mm:ss"));
  EXPECT_FALSE(texts[5].isEmpty());
  EXPECT_FALSE(texts[5].contains(' '));
  EXPECT_EQ(texts[6], "320 X 240 pixels");
  EXPECT_EQ(texts[7], "25 fps");
  EXPECT_EQ(texts[8], "aac");
  EXPECT_TRUE(texts[9].endsWith(" kbps")) << texts[9].toStdString();
  EXPECT_EQ(texts[10], "44100 Hz");
  EXPECT_EQ(texts[11], "2");
  // The decoder is closed again once the fields are filled.
  EXPECT_FALSE(decoder.IsOpen());

  Select(quiet);
  info.onActivated();
  texts = Texts(info);
  EXPECT_EQ(texts[0], "quiet.avi");
  EXPECT_EQ(texts[6], "176 X 144 pixels");
  // 30000/1001 is shown as 29.97 with two decimals and the German comma.
  EXPECT_EQ(texts[7], "29,97 fps");
  // A clip with no audio stream leaves all four audio fields empty.
  EXPECT_EQ(texts.mid(8), (QStringList{"", "", "", ""}));
}

class RecordingDesktop : public Desktop {
public:
  bool OpenUrl(const QUrl &) override { return true; }
};

// Through the main window, as the user opens it: a file deleted after it was added closes the
// window at once, without a message; with nothing selected the command does nothing.
TEST_F(InfoWindowTest, AFileThatIsGoneClosesTheWindowAtOnce) {
  RecordingDialogs dialogs;
  RecordingDesktop desktop;
  FakePower power;
  // The library-problem callback returns an empty string, which the window takes as usable
  // libraries.
  MainWindow form(state, MainWindowServices{dialogs, desktop, power, [] { return QString(); }});
  // The window shares the main window's decoder, so the check at the end reads the same one.
  InfoWindow info(state, form.FFDecoder(), &form);
  form.SetInfoWindow(&info);

  int shown = 0;
  // finished fires each time the dialog ends, so shown counts openings that have closed.
  QObject::connect(&info, &QDialog::finished, [&] { ++shown; });
  form.onFileInformationClicked(); // nothing selected
  EXPECT_EQ(shown, 0);

  ClipOptions opts;
  opts.durationSec = 0.5;
  const QString clip = Clip("soon gone.avi", opts);
  form.AddSourceFiles({clip}, AddMode::Files);
  ASSERT_TRUE(AddEnded(form));
  ASSERT_EQ(state.CurrentSource, 0);
  ASSERT_TRUE(form.fileInformationAction->isEnabled());
  // The record stays in the list; only the file behind it is gone.
  ASSERT_TRUE(QFile::remove(clip));

  // Should the window stay, this closes it and the test fails.
  bool stayed = false;
  QTimer guard;
  guard.setSingleShot(true);
  // After 5 s the timer notes whether the window is still up, and rejects it so the blocking
  // trigger returns.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stayed = info.isVisible();
    info.reject();
  });
  guard.start(5000);
  // The test expects the window to have opened and finished by the time the trigger returns.
  form.fileInformationAction->trigger();
  EXPECT_FALSE(stayed);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(info.result(), QDialog::Rejected);
  EXPECT_TRUE(dialogs.Calls().isEmpty());
  EXPECT_FALSE(form.FFDecoder().IsOpen());
}

} // namespace
} // namespace orv::test
