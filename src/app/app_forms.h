#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/app_state.h"
#include "platform/desktop.h"
#include "ui/dialogs.h"

namespace orv {

class EditorState;
class TADD_TEXT_Form;
class TBatchEvents;
class TFFEncoder;
class TForm1;
class TForm_WAVEFILE;
class TOutPut_form;
class TTEXT_setup_Form;
class TTrayView;
class Toption_form;
struct EffectContext;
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
  TADD_TEXT_Form *ADD_TEXT_Form = nullptr;
  TTEXT_setup_Form *TEXT_setup_Form = nullptr;
  QDialog *ADD_IMAGE_FORM = nullptr;
  QDialog *watermark_browse = nullptr;
  QDialog *ADD_SIGN_FORM = nullptr;
  TOutPut_form *OutPut_form = nullptr;
  TINFO_form *INFO_form = nullptr;
  QDialog *effect_form = nullptr;
  Toption_form *option_form = nullptr;
  TABOUT_Form *ABOUT_Form = nullptr;
  TLOGO_FLASH *LOGO_FLASH = nullptr;
  QDialog *Updata_form = nullptr;
  QDialog *Form15 = nullptr;
  std::unique_ptr<TForm_WAVEFILE> Form_WAVEFILE;

  // What the main window owns besides its windows: the encoder, with the old film's state
  // that its frame hook uses, the editors' shared state, the tray and the batch events.
  std::unique_ptr<TFFEncoder> FFEncoder;
  std::unique_ptr<EffectContext> Effects;
  std::unique_ptr<EditorState> Editor;
  TTrayView *Tray = nullptr;
  std::unique_ptr<TBatchEvents> BatchEvents;

  // The program's arguments that name files, to be added to the list like dropped files.
  static QStringList CommandLineFiles(const QStringList &arguments);

  // Class names in creation order, for checks and diagnostics.
  QStringList CreationOrder() const { return order_; }

  // Shows the splash centred and modal, then lets it go.
  void RunSplash();

  // The run command: checks that something would change, then opens the output window.
  void RunCommand();

private:
  QDialog *Placeholder(const char *className, const QString &caption);
  void Created(const char *className, QWidget *window);

  void WireBatch(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power);

  AppState *state_ = nullptr;
  Dialogs *dialogs_ = nullptr;
  QStringList order_;
  std::vector<QWidget *> windows_; // all but the main window, in creation order
};

} // namespace orv
