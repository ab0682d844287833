/*
 * Tests the options window against a real settings file in a fresh temporary folder, with a
 * recording dialog service standing in for the user's answers. Building the window reads every
 * stored choice, and writes it or its default back. Each control writes its value as soon as it
 * changes, and a failed write is reported only once until a write succeeds again. Cancel restores
 * what the window showed when it became active, Default leaves the update settings alone, and an
 * injected check decides whether a raised priority is noted beside the choice.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/options_window.h"
#include "core/setup_ini.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv {

// gtest calls this to print an OptionsChoices in failure messages, such as the EXPECT_EQ on
// Choices(), so a mismatch shows each field and not raw bytes.
void PrintTo(const OptionsChoices &c, std::ostream *os) {
  *os << "{afterDone " << c.afterDone << ", priority " << c.priority << ", sound " << c.sound
      << ", soundFile \"" << c.soundFile.toStdString() << "\", update " << c.update
      << ", updateInterval " << c.updateInterval << "}";
}

namespace {

// Each test gets its own temporary tree with a program folder and a user folder, so no settings
// file carries over between tests.
class OptionWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both folders end in a slash because the tests build paths by plain concatenation, as in
    // programFolder + "Complete.wav" and userFolder + "Setup.ini".
    folders.programFolder = tmp.path() + "/program/";
    folders.userFolder = tmp.path() + "/user/";
    // The settings file is written under the user folder, so that folder must exist before any
    // SetupIni write; one test removes it to make writes fail.
    QDir().mkpath(folders.programFolder);
    QDir().mkpath(folders.userFolder);
  }
  // Opens the window as the main window does, and leaves it open.
  void Activate(OptionsWindow &form) {
    form.show();
    // Running the pending events lets the show take effect, so the window records the choices it
    // has on becoming active, which Cancel later restores.
    QCoreApplication::processEvents();
  }

  // tmp is declared first, so it is built before SetUp reads its path and destroyed after the
  // members that follow it.
  QTemporaryDir tmp;
  Folders folders;
  RecordingDialogs dialogs;
};

TEST_F(OptionWindowTest, CreationReadsEverySettingAndWritesItBack) {
  SetupIni ini(folders);
  ini.WriteInt("ThreadMode", 1);
  ini.WriteBool("Sound", false);
  ini.WriteBool("Updata", false);
  ini.WriteInt("Autoupdata", 2);
  ini.WriteString("SoundFile", "/sounds/ding.wav");
  OptionsWindow form(ini, dialogs);
  // After-done starts at index 2 whatever was stored, so this test writes no key for it.
  EXPECT_EQ(form.AfterDoneIndex(), 2) << "after-done always starts at Open Destination Folder";
  EXPECT_EQ(form.afterDoneBox->currentText(), "Open Destination Folder");
  EXPECT_EQ(form.PriorityIndex(), 1);
  EXPECT_EQ(form.SoundFile(), "/sounds/ding.wav");
  EXPECT_FALSE(form.SoundEnabled());
  EXPECT_FALSE(form.soundFileEdit->isEnabled());
  EXPECT_FALSE(form.soundFileButton->isEnabled());
  EXPECT_FALSE(form.updateCheck->isChecked());
  EXPECT_FALSE(form.updateIntervalBox->isEnabled());
  // The interval box keeps the stored index 2 even though it is disabled because update is off.
  EXPECT_EQ(form.updateIntervalBox->currentIndex(), 2);

  // With the file gone every read misses, so the second window uses the defaults: priority 3,
  // sound and update on, interval 1, and the sound file programFolder + "Complete.wav".
  QFile::remove(ini.Path());
  OptionsWindow fresh(ini, dialogs); // defaults, written back
  EXPECT_EQ(fresh.PriorityIndex(), 3);
  EXPECT_EQ(fresh.SoundFile(), folders.programFolder + "Complete.wav");
  // The "absent" fallback proves the window wrote each default back; booleans are stored as "1"
  // and "0".
  EXPECT_EQ(ini.ReadString("ThreadMode", "absent"), "3");
  EXPECT_EQ(ini.ReadString("Sound", "absent"), "1");
  EXPECT_EQ(ini.ReadString("Updata", "absent"), "1");
  EXPECT_EQ(ini.ReadString("Autoupdata", "absent"), "1");
  EXPECT_EQ(ini.ReadString("SoundFile", "absent"), folders.programFolder + "Complete.wav");
}

TEST_F(OptionWindowTest, EveryChangeIsWrittenAtOnce) {
  SetupIni ini(folders);
  OptionsWindow form(ini, dialogs);
  // priorityButtons is indexed by level, here 0 to 5, and a click writes ThreadMode at once.
  form.priorityButtons[5]->click();
  EXPECT_EQ(ini.ThreadMode(), 5);
  form.updateCheck->click();
  EXPECT_EQ(ini.ReadString("Updata", ""), "0");
  EXPECT_FALSE(form.updateIntervalBox->isEnabled());
  // The interval box is disabled after update is cleared, yet a programmatic change still reaches
  // the settings file.
  form.updateIntervalBox->setCurrentIndex(0);
  EXPECT_EQ(ini.Autoupdata(), 0);
  form.soundCheck->click();
  EXPECT_FALSE(ini.Sound());

  EXPECT_FALSE(form.SoundEnabled());

  // The answer is queued before the button fires, since the file dialog takes the next recorded
  // answer.
  dialogs.Answer(DialogAnswer::Files({"/sounds/new.wav"}));
  // Sound goes back on before the pick, so the expected choices below have sound = true.
  form.soundCheck->click();
  // PictureButton reports clicks through its own Clicked signal, so the test emits it directly.
  emit form.soundFileButton->Clicked();
  ASSERT_EQ(dialogs.Calls().size(), 1);
  EXPECT_EQ(dialogs.Calls()[0].filter, "Wave File *.wav|*.wav");
  // The picker starts from the current sound file, still the default here because nothing changed
  // it.
  EXPECT_EQ(dialogs.Calls()[0].text, folders.programFolder + "Complete.wav");
  EXPECT_EQ(ini.SoundFile(), "/sounds/new.wav");
  // setCurrentIndex fires the same handler as a user's choice, so after-done 5 appears in
  // Choices().
  form.afterDoneBox->setCurrentIndex(5);

  // The values other code reads follow every control.
  OptionsChoices expected;
  expected.afterDone = 5;
  expected.priority = 5;
  expected.sound = true;
  expected.soundFile = "/sounds/new.wav";
  expected.update = false;
  expected.updateInterval = 0;
  EXPECT_EQ(form.Choices(), expected);
  EXPECT_EQ(form.AfterDoneIndex(), 5);
  EXPECT_EQ(form.PriorityIndex(), 5);
  EXPECT_EQ(form.SoundFile(), "/sounds/new.wav");
  EXPECT_TRUE(form.SoundEnabled());
}

// A settings file that cannot be written: the choice holds for this run, and the user hears it
// once, not with every click, until a write works again.
TEST_F(OptionWindowTest, AChoiceThatCannotBeSavedIsToldOnce) {
  // Removing the user folder makes every write to Setup.ini fail; two failed writes in a row must
  // produce a single message.
  SetupIni ini(folders);
  OptionsWindow form(ini, dialogs);
  ASSERT_TRUE(dialogs.Texts().isEmpty());
  QDir(folders.userFolder).removeRecursively();
  form.priorityButtons[4]->click();
  form.soundCheck->click();
  ASSERT_EQ(dialogs.Texts().size(), 1);
  EXPECT_TRUE(dialogs.Texts()[0].startsWith("Cannot save the settings to '" + folders.userFolder +
                                            "Setup.ini': "))
      << dialogs.Texts()[0].toStdString();
  // The window keeps each choice in memory even though it was not saved.
  EXPECT_EQ(form.PriorityIndex(), 4);
  EXPECT_FALSE(form.SoundEnabled());
  // With the folder back the next write succeeds, so the following failure is reported again.
  QDir().mkpath(folders.userFolder);
  form.soundCheck->click();
  EXPECT_TRUE(ini.Sound());
  QDir(folders.userFolder).removeRecursively();
  form.updateCheck->click();
  EXPECT_EQ(dialogs.Texts().size(), 2) << "told again after a write worked";
}

// Out-of-range numbers take the defaults, and the window writes the default back.
TEST_F(OptionWindowTest, StoredChoicesOutOfRangeTakeTheirDefaults) {
  // Each case stores raw ThreadMode and Autoupdata text and gives the priority and interval
  // expected after reading; "6", "3" and "-1" fall back to 3 and 1, while "0", "5" and "2" are
  // kept.
  struct Case {
    const char *threadMode; // nullptr: absent
    const char *interval;
    int priority;
    int updateInterval;
  } cases[] = {
      {nullptr, nullptr, 3, 1}, {"0", "0", 0, 0},   {"5", "2", 5, 2},
      {"6", "3", 3, 1},         {"-1", "-1", 3, 1},
  };
  for (const Case &c : cases) {
    SetupIni ini(folders);
    // The file is removed so each case starts empty and holds only the keys it writes.
    QFile::remove(ini.Path());
    if (c.threadMode) ini.WriteString("ThreadMode", c.threadMode);
    if (c.interval) ini.WriteString("Autoupdata", c.interval);
    const std::string label = std::string(c.threadMode ? c.threadMode : "absent") + " / " +
                              (c.interval ? c.interval : "absent");
    // StoredOptionsChoices reads the settings without a window; the window built next must show
    // the same values.
    const OptionsChoices stored = StoredOptionsChoices(ini);
    EXPECT_EQ(stored.priority, c.priority) << label;
    EXPECT_EQ(stored.updateInterval, c.updateInterval) << label;
    EXPECT_EQ(stored.afterDone, 2) << label;

    OptionsWindow form(ini, dialogs);
    EXPECT_EQ(form.Choices(), stored) << label;
    EXPECT_TRUE(form.priorityButtons[c.priority]->isChecked()) << label;
    EXPECT_EQ(form.updateIntervalBox->currentIndex(), c.updateInterval) << label;
    // Building the window has written the checked value back, replacing an out-of-range text.
    EXPECT_EQ(ini.ThreadMode(), c.priority) << label;
    EXPECT_EQ(ini.Autoupdata(), c.updateInterval) << label;
  }
}

TEST_F(OptionWindowTest, CancelPutsBackWhatTheWindowHadWhenItBecameActive) {
  SetupIni ini(folders);
  ini.WriteString("SoundFile", "/sounds/old.wav");
  OptionsWindow form(ini, dialogs);
  // After-done is set before activation, so 4 is part of what Cancel restores.
  form.SetAfterDoneIndex(4);
  Activate(form);
  const OptionsChoices shown = form.Choices();
  EXPECT_EQ(shown.afterDone, 4);

  // Editing the text writes the sound file at once, like every other control.
  form.soundFileEdit->setText("/sounds/other.wav");
  EXPECT_EQ(ini.SoundFile(), "/sounds/other.wav");
  // Default sets after-done 0, the default sound file, priority 3 and sound on.
  emit form.resetAllButton->Clicked();
  EXPECT_EQ(form.AfterDoneIndex(), 0);
  EXPECT_EQ(form.SoundFile(), folders.programFolder + "Complete.wav");
  EXPECT_EQ(form.PriorityIndex(), 3);
  EXPECT_TRUE(form.SoundEnabled());

  // The spy starts just before Cancel, so it holds only the signals that Cancel sends.
  QSignalSpy mirrored(&form, &OptionsWindow::AfterDoneChanged);
  emit form.cancelButton->Clicked();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Choices(), shown);
  EXPECT_EQ(form.AfterDoneIndex(), 4);
  EXPECT_EQ(form.SoundFile(), "/sounds/old.wav");
  EXPECT_EQ(ini.SoundFile(), "/sounds/old.wav");
  ASSERT_FALSE(mirrored.isEmpty());
  // AfterDoneChanged carries the restored index, so the main window's menu shows it too.
  EXPECT_EQ(mirrored.last().at(0).toInt(), 4) << "the main window's menu follows";
}

TEST_F(OptionWindowTest, DefaultLeavesTheUpdateSettingsAlone) {
  SetupIni ini(folders);
  ini.WriteBool("Updata", false);
  ini.WriteInt("Autoupdata", 2);
  // Update is off and the interval is 2 before Default is pressed; both must survive it.
  OptionsWindow form(ini, dialogs);
  Activate(form);
  emit form.resetAllButton->Clicked();
  EXPECT_FALSE(form.updateCheck->isChecked());
  EXPECT_EQ(form.updateIntervalBox->currentIndex(), 2);
  EXPECT_FALSE(ini.Updata());
}

// A level above normal that the system would not grant is noted beside the choice, never in a
// box; the choice itself is kept as made.
TEST_F(OptionWindowTest, APriorityTheSystemWouldNotGrantIsNotedBesideTheChoice) {
  SetupIni ini(folders);
  ini.WriteInt("ThreadMode", 5);
  QList<int> asked;
  // The injected check stands for what the system would grant: it records each level asked and
  // allows only levels up to kNormalPriority.
  OptionsWindow form(ini, dialogs, nullptr, [&](int level) {
    asked << level;
    return level <= kNormalPriority;
  });
  Activate(form);
  QLabel *note = form.priorityNoteLabel;
  // isVisibleTo(&form) judges the note against the window, not the screen.
  EXPECT_TRUE(note->isVisibleTo(&form)) << "the stored choice is noted as the window opens";
  EXPECT_TRUE(note->text().contains("Normal")) << note->text().toStdString();
  const struct {
    int level;
    bool noted;
  } clicks[] = {{4, true}, {3, false}, {0, false}, {5, true}, {2, false}};
  for (const auto &c : clicks) {
    SCOPED_TRACE(c.level);
    form.priorityButtons[c.level]->click();
    EXPECT_EQ(note->isVisibleTo(&form), c.noted);
    EXPECT_EQ(ini.ThreadMode(), c.level);
  }
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int level) { return level > 3; }))
      << "only levels above normal are asked about";
  // A refused level is shown only in the label, so no dialog call is recorded.
  EXPECT_TRUE(dialogs.Calls().isEmpty());

  // A check that grants every level leaves no note even for level 5.
  OptionsWindow granted(ini, dialogs, nullptr, [](int) { return true; });
  Activate(granted);
  granted.priorityButtons[5]->click();
  EXPECT_FALSE(granted.priorityNoteLabel->isVisibleTo(&granted));
}

} // namespace
} // namespace orv
