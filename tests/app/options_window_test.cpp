#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/options_window.h"
#include "core/setup_ini.h"
#include "ui/recording_dialogs.h"
#include "ui/zem_button.h"

namespace orv {
namespace {

class OptionWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    folders.programFolder = tmp.path() + "/program/";
    folders.userFolder = tmp.path() + "/user/";
    QDir().mkpath(folders.programFolder);
    QDir().mkpath(folders.userFolder);
  }
  // Opens the window as the main window does, and leaves it open.
  void Activate(OptionsWindow &form) {
    form.show();
    QCoreApplication::processEvents();
  }

  QTemporaryDir tmp;
  Folders folders;
  RecordingDialogs dialogs;
};

TEST_F(OptionWindowTest, CreationReadsEverySettingAndWritesItBack) {
  SetupIni ini(folders);
  ini.writeInt("ThreadMode", 1);
  ini.writeBool("Sound", false);
  ini.writeBool("Updata", false);
  ini.writeInt("Autoupdata", 2);
  ini.writeString("SoundFile", "/sounds/ding.wav");
  OptionsWindow form(ini, dialogs);
  EXPECT_EQ(form.AfterDoneIndex(), 2) << "after-done always starts at Open Destination Folder";
  EXPECT_EQ(form.ComboBox1->currentText(), "Open Destination Folder");
  EXPECT_EQ(form.PriorityIndex(), 1);
  EXPECT_EQ(form.SoundFile(), "/sounds/ding.wav");
  EXPECT_FALSE(form.SoundEnabled());
  EXPECT_FALSE(form.Edit3->isEnabled());
  EXPECT_FALSE(form.openfolderbutton->isEnabled());
  EXPECT_FALSE(form.update_check->isChecked());
  EXPECT_FALSE(form.ComboBox3->isEnabled());
  EXPECT_EQ(form.ComboBox3->currentIndex(), 2);

  QFile::remove(ini.path());
  OptionsWindow fresh(ini, dialogs); // defaults, written back
  EXPECT_EQ(fresh.PriorityIndex(), 3);
  EXPECT_EQ(fresh.SoundFile(), folders.programFolder + "Complete.wav");
  EXPECT_EQ(ini.readString("ThreadMode", "absent"), "3");
  EXPECT_EQ(ini.readString("Sound", "absent"), "1");
  EXPECT_EQ(ini.readString("Updata", "absent"), "1");
  EXPECT_EQ(ini.readString("Autoupdata", "absent"), "1");
  EXPECT_EQ(ini.readString("SoundFile", "absent"), folders.programFolder + "Complete.wav");
}

TEST_F(OptionWindowTest, EveryChangeIsWrittenAtOnce) {
  SetupIni ini(folders);
  OptionsWindow form(ini, dialogs);
  form.PriorityButtons[5]->click();
  EXPECT_EQ(ini.threadMode(), 5);
  form.update_check->click();
  EXPECT_EQ(ini.readString("Updata", ""), "0");
  EXPECT_FALSE(form.ComboBox3->isEnabled());
  form.ComboBox3->setCurrentIndex(0);
  EXPECT_EQ(ini.autoupdata(), 0);
  form.Sound_complete->click();
  EXPECT_FALSE(ini.sound());

  dialogs.answer(DialogAnswer::Files({"/sounds/new.wav"}));
  form.Sound_complete->click();
  emit form.openfolderbutton->clicked();
  ASSERT_EQ(dialogs.calls().size(), 1);
  EXPECT_EQ(dialogs.calls()[0].filter, "Wave File *.wav|*.wav");
  EXPECT_EQ(ini.soundFile(), "/sounds/new.wav");
}

TEST_F(OptionWindowTest, CancelPutsBackWhatTheWindowHadWhenItBecameActive) {
  SetupIni ini(folders);
  ini.writeString("SoundFile", "/sounds/old.wav");
  OptionsWindow form(ini, dialogs);
  form.SetAfterDoneIndex(4);
  Activate(form);

  form.Edit3->setText("/sounds/other.wav");
  EXPECT_EQ(ini.soundFile(), "/sounds/other.wav");
  emit form.RESETALL_BUTTON->clicked();
  EXPECT_EQ(form.AfterDoneIndex(), 0);
  EXPECT_EQ(form.SoundFile(), folders.programFolder + "Complete.wav");
  EXPECT_EQ(form.PriorityIndex(), 3);
  EXPECT_TRUE(form.SoundEnabled());

  QSignalSpy mirrored(&form, &OptionsWindow::AfterDoneChanged);
  emit form.CANCEL_BUTTON->clicked();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.AfterDoneIndex(), 4);
  EXPECT_EQ(form.SoundFile(), "/sounds/old.wav");
  EXPECT_EQ(ini.soundFile(), "/sounds/old.wav");
  ASSERT_FALSE(mirrored.isEmpty());
  EXPECT_EQ(mirrored.last().at(0).toInt(), 4) << "the main window's menu follows";
}

TEST_F(OptionWindowTest, DefaultLeavesTheUpdateSettingsAlone) {
  SetupIni ini(folders);
  ini.writeBool("Updata", false);
  ini.writeInt("Autoupdata", 2);
  OptionsWindow form(ini, dialogs);
  Activate(form);
  emit form.RESETALL_BUTTON->clicked();
  EXPECT_FALSE(form.update_check->isChecked());
  EXPECT_EQ(form.ComboBox3->currentIndex(), 2);
  EXPECT_FALSE(ini.updata());
}

} // namespace
} // namespace orv
