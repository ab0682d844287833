/*
 * Reads the stored options from Setup.ini as plain values, putting the default in place of any
 * out-of-range number.
 */
#include "app/options_choices.h"

#include "core/setup_ini.h"

namespace orv {

OptionsChoices StoredOptionsChoices(const SetupIni &ini) {
  OptionsChoices choices;
  const int priority = ini.ThreadMode();
  // ThreadMode 7 or -1 reads as 3. The range check also keeps the options window's
  // priorityButtons[priority] inside its six entries.
  choices.priority = priority >= 0 && priority <= 5 ? priority : 3;
  choices.soundFile = ini.SoundFile();
  choices.sound = ini.Sound();
  choices.update = ini.Updata();
  const int interval = ini.Autoupdata();
  choices.updateInterval = interval >= 0 && interval <= 2 ? interval : 1;
  return choices;
}

} // namespace orv
