#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/app_state.h"
#include "platform/desktop.h"
#include "ui/dialogs.h"

namespace orv {

class TForm1;
class TABOUT_Form;
class TINFO_form;
class TLOGO_FLASH;

// Every window of the program, created hidden in the order the windows rely on: the main
// window first (the others find it in place), the splash near the end. Windows whose work is
// not built yet are empty dialogs with their captions. Destroyed in reverse order.
struct AppForms {
  AppForms(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power);
  ~AppForms();

  TForm1 *Form1 = nullptr;
  QDialog *ADD_TEXT_Form = nullptr;
  QDialog *TEXT_setup_Form = nullptr;
  QDialog *ADD_IMAGE_FORM = nullptr;
  QDialog *watermark_browse = nullptr;
  QDialog *ADD_SIGN_FORM = nullptr;
  QDialog *OutPut_form = nullptr;
  TINFO_form *INFO_form = nullptr;
  QDialog *effect_form = nullptr;
  QDialog *option_form = nullptr;
  TABOUT_Form *ABOUT_Form = nullptr;
  TLOGO_FLASH *LOGO_FLASH = nullptr;
  QDialog *Updata_form = nullptr;
  QDialog *Form15 = nullptr;
  QDialog *Form_WAVEFILE = nullptr;

  // The program's arguments that name files, to be added to the list like dropped files.
  static QStringList CommandLineFiles(const QStringList &arguments);

  // Class names in creation order, for checks and diagnostics.
  QStringList CreationOrder() const { return order_; }

  // Shows the splash centred and modal, then lets it go.
  void RunSplash();

private:
  QDialog *Placeholder(const char *className, const QString &caption);
  void Created(const char *className, QWidget *window);

  QStringList order_;
  std::vector<QWidget *> windows_; // all but the main window, in creation order
};

} // namespace orv
