/*
 * Answers the update prompts through the program's dialog service and desktop; each call goes
 * straight through, except the update window, which is built per call.
 */
#include "update/update_prompts_dialog.h"

#include "platform/desktop.h"
#include "ui/dialogs.h"
#include "ui/window_place.h"

namespace orv {

void UpdatePromptsDialog::Tell(const QString &text) {
  dialogs_.Tips(parent_, text);
}

bool UpdatePromptsDialog::Ask(const QString &text) {
  return dialogs_.Tips(parent_, text, DialogButtons::OkCancel) == DialogButton::Ok;
}

bool UpdatePromptsDialog::OpenPage(const QUrl &url) {
  return desktop_.OpenUrl(url);
}

void UpdatePromptsDialog::ShowUpdateWindow(const QList<UpdateFile> &files,
                                           const SignedUpdateText &signedText) {
  // Copied per call so the stored setup never keeps one check's files; a key the setup lacks is
  // loaded from the ini at show time.
  UpdateWindowSetup setup = windowSetup_;
  setup.files = files;
  setup.signedText = signedText;
  if (!setup.key) setup.key = LoadUpdateKey(setup.ini);
  UpdateWindow window(std::move(setup), dialogs_, parent_);
  CenterOnParent(&window);
  window.exec();
}

} // namespace orv
