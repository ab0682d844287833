/*
 * Creates every window of the program hidden, in the order their constructors rely on, records
 * each class name in creation order, and wires the encoder, the tray and the batch events
 * together. The main window comes first; if its media libraries fail to load, construction stops
 * there and every other pointer stays null. Windows whose work is not built are plain dialogs with
 * captions. Every window created after the main one is kept in a list, and the destructor deletes
 * the parentless ones in reverse order; the rest go with the main window, which is deleted last.
 */
#include "app/app_forms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "app/about_dialog.h"
#include "app/batch_events.h"
#include "app/compose_frame.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/splash_window.h"
#include "app/tray_view.h"
#include "core/version.h"
#include "editors/text_editor.h"
#include "editors/text_style_dialog.h"
#include "editors/timeline.h"
#include "effects/old_film.h"
#include "media/ff_encoder.h"
#include "media/library_check.h"
#include "output/batch_wave_file.h"
#include "output/output_window.h"
#include "services/option_window.h"

namespace orv {

AppForms::AppForms(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power)
    : state_(&state), dialogs_(&dialogs) {
  // The library check is handed in as a service; LibrariesLoaded below reports its outcome.
  Form1 = new TForm1(state, MainWindowServices{dialogs, desktop, power, CheckMediaLibraries});
  // Recorded without a window, so the main window is not in windows_ and the destructor deletes it
  // on its own, after the others.
  Created("TForm1", nullptr);
  if (!Form1->LibrariesLoaded()) return; // the program ends; nothing else is created

  FFEncoder = std::make_unique<TFFEncoder>();
  Effects = std::make_unique<EffectContext>();
  Editor = std::make_unique<EditorState>();

  // The text editor keeps a reference to its style dialog, so the dialog comes first.
  TEXT_setup_Form = new TTEXT_setup_Form(*Editor, dialogs, Form1);
  Created("TTEXT_setup_Form", TEXT_setup_Form);
  ADD_TEXT_Form = new TADD_TEXT_Form(state, *Editor, dialogs, Form1->FFDecoder(), Form1->ini(),
                                     *TEXT_setup_Form, Form1);
  Created("TADD_TEXT_Form", ADD_TEXT_Form);
  Form1->SetTextEditor(ADD_TEXT_Form);
  ADD_IMAGE_FORM = Placeholder("TADD_IMAGE_FORM", "Image Watermark");
  watermark_browse = Placeholder("Twatermark_browse", "Browse");
  ADD_SIGN_FORM = Placeholder("TADD_SIGN_FORM", "Shape");
  // The output window queues silent waves through the silent-track writer, so it comes first.
  Form_WAVEFILE = std::make_unique<TForm_WAVEFILE>(state);
  Created("TForm_WAVEFILE", nullptr);
  // The after-done callback dereferences option_form when it is called, and option_form is made
  // further down, so the output window must not call it during construction.
  OutPut_form =
      new TOutPut_form(state,
                       TOutPut_form::Services{Form1->ini(), dialogs, *FFEncoder, *Form_WAVEFILE,
                                              [this] { return option_form->AfterDoneIndex(); }},
                       Form1);
  Created("TOutPut_form", OutPut_form);
  INFO_form = new TINFO_form(state, Form1->FFDecoder(), Form1);
  Created("TINFO_form", INFO_form);
  Form1->SetInfoWindow(INFO_form);
  effect_form = Placeholder("Teffect_form", "Effect");
  option_form = new Toption_form(Form1->ini(), dialogs, Form1);
  Created("Toption_form", option_form);
  Form1->SetOptionWindow(option_form);
  ABOUT_Form = new TABOUT_Form(Form1->ini(), desktop, Form1);
  Created("TABOUT_Form", ABOUT_Form);
  Form1->SetAboutWindow(ABOUT_Form);
  // Made without a parent, so the destructor deletes it itself unless RunSplash already has.
  LOGO_FLASH = new TLOGO_FLASH(nullptr);
  Created("TLOGO_FLASH", LOGO_FLASH);
  Updata_form = Placeholder("TUpdata_form", "Update");
  Form15 = Placeholder("TForm15", "Tips");
  // WireBatch uses option_form, OutPut_form and FFEncoder, so it runs only after all of them
  // exist.
  WireBatch(state, dialogs, desktop, power);
  // mid(1) drops the program's own name before the file arguments are picked out.
  Form1->SetStartupFiles(CommandLineFiles(QCoreApplication::arguments().mid(1)));
}

void AppForms::WireBatch(AppState &state, Dialogs &dialogs, Desktop &desktop, Power &power) {
  // The "After Done" menu and the options window's list mirror each other.
  QObject::connect(option_form, &Toption_form::AfterDoneChanged, Form1, [this](int index) {
    // An index outside the menu's range leaves the menu as it is.
    const QList<QAction *> items = Form1->AfterDoneGroup->actions();
    if (index >= 0 && index < items.size()) items[index]->setChecked(true);
  });
  for (QAction *item : Form1->AfterDoneGroup->actions())
    QObject::connect(item, &QAction::triggered, option_form,
                     [this, item] { option_form->SetAfterDoneIndex(item->data().toInt()); });

  // When the encoder calls this hook, the frame in info is composed with the watermark and
  // effects, and the area ComposeFrame reports is stored as the changed area.
  FFEncoder->OnVideoInputHook = [&state, this](TVideoHookInfo &info) {
    info.ChangedArea = ComposeFrame(state, *Effects, info.Bitmap, info.PTS, FrameHook::Encoder);
  };

  Tray = new TTrayView(Form1, dialogs, Form1);
  Tray->SetOutputWindow(OutPut_form);
  BatchEvents = std::make_unique<TBatchEvents>(
      state, *FFEncoder, *OutPut_form, *Tray,
      TBatchEvents::Services{Form1->ini(),
                             desktop,
                             power,
                             [this] {
                               // The choices are read from the options window at each call, so
                               // changes made after startup apply to the next completion.
                               return CompletionChoices{option_form->AfterDoneIndex(),
                                                        option_form->SoundEnabled(),
                                                        option_form->SoundFile()};
                             },
                             {}});
  Tray->SetBatchEvents(BatchEvents.get());
  // Attached only after the tray knows the batch events, so events the tray forwards have a
  // receiver.
  BatchEvents->Attach();
  QObject::connect(OutPut_form, &TOutPut_form::PauseCaptionChanged, Tray,
                   &TTrayView::SetPauseCaption);
  QObject::connect(OutPut_form, &TOutPut_form::ToTrayRequested, Tray, &TTrayView::MinimizeToTray);
  QObject::connect(OutPut_form, &TOutPut_form::RestoreRequested, Tray, &TTrayView::RestoreFromTray);

  Form1->SetBatchCommands([this] { RunCommand(); }, [this] { BatchEvents->OpenDestination(); });
}

void AppForms::RunCommand() {
  // RunCommandChecks asks its questions through this callback; only OK lets the run go on.
  const bool go = RunCommandChecks(*state_, [this](const QString &question) {
    return dialogs_->tips(Form1, question, DialogButtons::OkCancel) == DialogButton::Ok;
  });
  if (!go) return;
  // The preview player is stopped here once it exists.
  FFEncoder->SetThreadPriority(option_form->PriorityIndex());
  Form1->ShowModal(OutPut_form);
}

QStringList AppForms::CommandLineFiles(const QStringList &arguments) {
  QStringList files;
  for (const QString &argument : arguments)
    if (!argument.startsWith(QLatin1Char('-'))) files << QFileInfo(argument).absoluteFilePath();
  return files;
}

AppForms::~AppForms() {
  // No event of the encoder may reach a window being destroyed, and no task may outlive it.
  if (BatchEvents) BatchEvents->Detach();
  if (FFEncoder) {
    FFEncoder->Stop(1);
    FFEncoder->OnVideoInputHook = nullptr;
  }
  BatchEvents.reset();
  // Reverse creation order; windows with a parent are left to their parent.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (*it != nullptr && (*it)->parent() == nullptr)
      delete *it; // children of the main window go with it
  // Deleted last, taking with it every window parented to it.
  delete Form1;
}

QDialog *AppForms::Placeholder(const char *className, const QString &caption) {
  auto *dialog = new QDialog(Form1);
  dialog->setWindowTitle(caption);
  Created(className, dialog);
  return dialog;
}

// The class name is recorded even when window is null; a real window is named, hidden and kept for
// deletion.
void AppForms::Created(const char *className, QWidget *window) {
  order_ << QString::fromLatin1(className);
  if (window != nullptr) {
    window->setObjectName(QString::fromLatin1(className));
    window->hide();
    windows_.push_back(window);
  }
}

// exec blocks until the splash closes; it is then deleted and dropped from windows_ so the
// destructor cannot delete it again, and a second call does nothing.
void AppForms::RunSplash() {
  if (LOGO_FLASH == nullptr) return;
  TForm1::CenterOnScreen(LOGO_FLASH);
  LOGO_FLASH->exec();
  delete LOGO_FLASH;
  windows_.erase(std::remove(windows_.begin(), windows_.end(), LOGO_FLASH), windows_.end());
  LOGO_FLASH = nullptr;
}

} // namespace orv
