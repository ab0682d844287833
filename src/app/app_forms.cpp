#include "app/app_forms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "app/about_dialog.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/splash_window.h"
#include "core/version.h"
#include "media/library_check.h"

namespace orv {

AppForms::AppForms(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power) {
  Form1 = new TForm1(state, MainWindowServices{dialogs, desktop, power, CheckMediaLibraries});
  Created("TForm1", nullptr);
  if (!Form1->LibrariesLoaded()) return; // the program ends; nothing else is created

  ADD_TEXT_Form = Placeholder("TADD_TEXT_Form", "Text Watermark");
  TEXT_setup_Form = Placeholder("TTEXT_setup_Form", "Font");
  ADD_IMAGE_FORM = Placeholder("TADD_IMAGE_FORM", "Image Watermark");
  watermark_browse = Placeholder("Twatermark_browse", "Browse");
  ADD_SIGN_FORM = Placeholder("TADD_SIGN_FORM", "Shape");
  OutPut_form = Placeholder("TOutPut_form", "Output Process");
  INFO_form = new TINFO_form(state, Form1->FFDecoder(), Form1);
  Created("TINFO_form", INFO_form);
  Form1->SetInfoWindow(INFO_form);
  effect_form = Placeholder("Teffect_form", "Effect");
  option_form = Placeholder("Toption_form", "Option");
  ABOUT_Form = new TABOUT_Form(Form1->ini(), desktop, Form1);
  Created("TABOUT_Form", ABOUT_Form);
  Form1->SetAboutWindow(ABOUT_Form);
  LOGO_FLASH = new TLOGO_FLASH(nullptr);
  Created("TLOGO_FLASH", LOGO_FLASH);
  Updata_form = Placeholder("TUpdata_form", "Update");
  Form15 = Placeholder("TForm15", "Tips");
  Form_WAVEFILE = Placeholder("TForm_WAVEFILE", kAppTitle);
  Form1->SetStartupFiles(CommandLineFiles(QCoreApplication::arguments().mid(1)));
}

QStringList AppForms::CommandLineFiles(const QStringList &arguments) {
  QStringList files;
  for (const QString &argument : arguments)
    if (!argument.startsWith(QLatin1Char('-'))) files << QFileInfo(argument).absoluteFilePath();
  return files;
}

AppForms::~AppForms() {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (*it != nullptr && (*it)->parent() == nullptr)
      delete *it; // children of the main window go with it
  delete Form1;
}

QDialog *AppForms::Placeholder(const char *className, const QString &caption) {
  auto *dialog = new QDialog(Form1);
  dialog->setWindowTitle(caption);
  Created(className, dialog);
  return dialog;
}

void AppForms::Created(const char *className, QWidget *window) {
  order_ << QString::fromLatin1(className);
  if (window != nullptr) {
    window->setObjectName(QString::fromLatin1(className));
    window->hide();
    windows_.push_back(window);
  }
}

void AppForms::RunSplash() {
  if (LOGO_FLASH == nullptr) return;
  TForm1::CenterOnScreen(LOGO_FLASH);
  LOGO_FLASH->exec();
  delete LOGO_FLASH;
  windows_.erase(std::remove(windows_.begin(), windows_.end(), LOGO_FLASH), windows_.end());
  LOGO_FLASH = nullptr;
}

} // namespace orv
