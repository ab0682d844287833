#pragma once

#include <QString>

namespace orv {

class SetupIni;

// The options window's standing choices as plain values: what the batch, the completion and
// the update check read, so that none of them needs the window's controls.
struct OptionsChoices {
  int afterDone =
      2;            // 0 no action .. 5 shut down; never stored, starts at "Open Destination Folder"
  int priority = 3; // thread priority, 0 idle .. 5 highest ("ThreadMode")
  bool sound = true;      // play a sound when the conversion finishes ("Sound")
  QString soundFile;      // "SoundFile"
  bool update = true;     // check for updates automatically ("Updata")
  int updateInterval = 1; // 0 every day, 1 every week, 2 every month ("Autoupdata")

  bool operator==(const OptionsChoices &) const = default;
};

// The choices as Setup.ini holds them; a priority or interval out of range takes its default.
OptionsChoices StoredOptionsChoices(const SetupIni &ini);

} // namespace orv
