#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace orv {

enum class DialogIcon { None, Information, Question, Warning, Critical };
enum class DialogButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class DialogButton { Ok, Cancel, Yes, No };
enum class FileSelection { Single, Multiple };

// The answer a message box gives when it is closed without a choice (Escape, the close box).
DialogButton EscapeAnswer(DialogButtons buttons);
bool Offers(DialogButtons buttons, DialogButton button);

// A file picker's setup. The filter uses the program's own notation, pairs of description
// and patterns separated by "|" ("AVI *.avi|*.avi;*.avm|All Files *.*|*.*"); filterIndex is
// 1-based and picks the pair shown first (out of range: the first).
struct FileRequest {
  QString title;
  QString directory; // starting folder, or a file name to preselect
  QString filter;
  int filterIndex = 1;
};

// One Qt name filter per pair of the program's filter: "AVI *.avi (*.avi *.avm)".
QStringList QtNameFilters(const QString &pipeFilter);

// Every modal question, message and picker of the program goes through this service, so that
// windows can be driven by tests with scripted answers. Main thread only.
class Dialogs {
public:
  static inline const QString TipsTitle = QStringLiteral("Tips");
  static inline const QString WarningTitle = QStringLiteral("Warning");
  static inline const QString AppTitle = QStringLiteral("Orvanel");

  virtual ~Dialogs() = default;

  // A modal message box; returns the button pressed (EscapeAnswer when closed without one).
  virtual DialogButton Message(QWidget *parent, DialogIcon icon, const QString &title,
                               const QString &text, DialogButtons buttons) = 0;
  // A message box with an OK button that waits for nobody: it returns at once, and what runs
  // behind it (a batch, its progress) goes on while it is open.
  virtual void Notice(QWidget *parent, DialogIcon icon, const QString &title,
                      const QString &text) = 0;
  // Chosen files; empty when cancelled. Single selection returns at most one.
  virtual QStringList OpenFiles(QWidget *parent, const FileRequest &request,
                                FileSelection selection) = 0;
  // The file to write; empty when cancelled.
  virtual QString SaveFile(QWidget *parent, const FileRequest &request) = 0;
  // The chosen folder; empty when cancelled.
  virtual QString ChooseFolder(QWidget *parent, const QString &title,
                               const QString &startFolder) = 0;
  // The chosen colour; nothing when cancelled.
  virtual std::optional<QColor> ChooseColor(QWidget *parent, const QColor &initial) = 0;

  // The program's usual boxes.
  DialogButton Tips(QWidget *parent, const QString &text,
                    DialogButtons buttons = DialogButtons::Ok) {
    return Message(parent,
                   buttons == DialogButtons::Ok ? DialogIcon::Information : DialogIcon::Question,
                   TipsTitle, text, buttons);
  }
  DialogButton Warning(QWidget *parent, const QString &text,
                       DialogButtons buttons = DialogButtons::YesNo) {
    return Message(parent, DialogIcon::Warning, WarningTitle, text, buttons);
  }
  DialogButton Error(QWidget *parent, const QString &text) {
    return Message(parent, DialogIcon::Warning, AppTitle, text, DialogButtons::Ok);
  }
  QString OpenFile(QWidget *parent, const FileRequest &request) {
    const QStringList files = OpenFiles(parent, request, FileSelection::Single);
    return files.isEmpty() ? QString() : files.first();
  }
};

// The real dialogs, with Qt's message boxes and pickers.
class QtDialogs : public Dialogs {
public:
  DialogButton Message(QWidget *parent, DialogIcon icon, const QString &title, const QString &text,
                       DialogButtons buttons) override;
  void Notice(QWidget *parent, DialogIcon icon, const QString &title, const QString &text) override;
  QStringList OpenFiles(QWidget *parent, const FileRequest &request,
                        FileSelection selection) override;
  QString SaveFile(QWidget *parent, const FileRequest &request) override;
  QString ChooseFolder(QWidget *parent, const QString &title, const QString &startFolder) override;
  std::optional<QColor> ChooseColor(QWidget *parent, const QColor &initial) override;
};

} // namespace orv
