#pragma once

#include <QString>

#include "ui/dialogs.h"

namespace orv {

// Tells the user once that a choice they made could not be kept in the settings file: the
// choice still holds for this run. Told again only after a write has worked in between, so a
// read-only file does not bring a box with every click.
class SettingsNotice {
public:
  void After(bool saved, const QString &error, Dialogs &dialogs, QWidget *parent) {
    if (saved) {
      told_ = false;
      return;
    }
    if (told_) return;
    told_ = true;
    dialogs.Notice(parent, DialogIcon::Warning, Dialogs::AppTitle,
                   error + QStringLiteral("\nThe choice holds until the program ends."));
  }

private:
  bool told_ = false;
};

} // namespace orv
