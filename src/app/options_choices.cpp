#include "app/options_choices.h"

#include "core/setup_ini.h"

namespace orv {

OptionsChoices StoredOptionsChoices(const SetupIni &ini) {
  OptionsChoices choices;
  const int priority = ini.threadMode();
  choices.priority = priority >= 0 && priority <= 5 ? priority : 3;
  choices.soundFile = ini.soundFile();
  choices.sound = ini.sound();
  choices.update = ini.updata();
  const int interval = ini.autoupdata();
  choices.updateInterval = interval >= 0 && interval <= 2 ? interval : 1;
  return choices;
}

} // namespace orv
