#pragma once

#include <QWidget>

#include "update/update_service.h"
#include "update/update_window.h"

namespace orv {

class Desktop;
class Dialogs;

// The desktop program's answers to the update check: "Tips" boxes through the dialog service,
// pages through the desktop, and the update window. The window setup is complete but for its
// files.
class UpdatePromptsDialog : public UpdatePrompts {
public:
  UpdatePromptsDialog(Dialogs &dialogs, Desktop &desktop, UpdateWindowSetup windowSetup,
                      QWidget *parent = nullptr)
      : dialogs_(dialogs), desktop_(desktop), windowSetup_(std::move(windowSetup)),
        parent_(parent) {}

  void Tell(const QString &text) override;
  bool Ask(const QString &text) override;
  bool OpenPage(const QUrl &url) override;
  void ShowUpdateWindow(const QList<UpdateFile> &files,
                        const SignedUpdateText &signedText) override;

private:
  Dialogs &dialogs_;
  Desktop &desktop_;
  UpdateWindowSetup windowSetup_;
  QWidget *parent_;
};

} // namespace orv
