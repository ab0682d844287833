/*
 * Stands in for the dialog service in tests and never opens a window. Each request becomes a
 * DialogCall, Take matches it against the front of a queue of scripted answers, and the call is
 * recorded. Answers are queued with Answer in the order the program will ask. A mismatch is added
 * to problems_ and passed to the failure handler, or to qWarning when there is none, and the call
 * gets its default answer. Notice takes no answer and is only recorded. Clear empties the script,
 * the record and the problems together, but keeps the handler and the WhenEmpty mode.
 */
#include "ui/recording_dialogs.h"

#include <QDebug>

namespace orv {

// Used only to build failure texts; the final return covers a value outside the enum.
QString DialogKindName(DialogKind kind) {
  switch (kind) {
  case DialogKind::Message:
    return QStringLiteral("message box");
  case DialogKind::OpenFiles:
    return QStringLiteral("open-file picker");
  case DialogKind::SaveFile:
    return QStringLiteral("save-file picker");
  case DialogKind::Folder:
    return QStringLiteral("folder picker");
  case DialogKind::Color:
    return QStringLiteral("colour chooser");
  }
  return QString();
}

// Returns *this so answers chain in call order, such as
// Answer(Yes).Answer(DialogAnswer::Files(list)).
RecordingDialogs &RecordingDialogs::Answer(DialogAnswer answer) {
  script_.push_back(std::move(answer));
  return *this;
}

QStringList RecordingDialogs::Titles() const {
  QStringList out;
  for (const DialogCall &call : calls_) out << call.title;
  return out;
}

QStringList RecordingDialogs::Texts() const {
  QStringList out;
  for (const DialogCall &call : calls_) out << call.text;
  return out;
}

void RecordingDialogs::Clear() {
  script_.clear();
  calls_.clear();
  problems_.clear();
}

// The problem is stored before the handler runs, so it is in Problems() even if the handler
// throws.
void RecordingDialogs::Fail(const QString &problem) {
  problems_ << problem;
  if (onFailure_)
    onFailure_(problem);
  else
    qWarning().noquote() << "RecordingDialogs:" << problem;
}

std::optional<DialogAnswer> RecordingDialogs::Take(DialogCall call) {
  const QString what = DialogKindName(call.kind) + QStringLiteral(" \"") + call.title +
                       QStringLiteral("\": ") + call.text;
  // With an empty script the call is recorded as unscripted; in AnswerDefault mode this is not a
  // problem.
  if (script_.empty()) {
    calls_ << call;
    if (whenEmpty_ == WhenEmpty::Fail) Fail(QStringLiteral("no scripted answer for ") + what);
    return std::nullopt;
  }
  DialogAnswer next = script_.front();
  // Example: a queued Files answer that meets a Message call stays at the front, ready for the
  // next OpenFiles call.
  if (next.kind != call.kind) {
    // Leave the answer queued: it was meant for a later call.
    calls_ << call;
    Fail(QStringLiteral("scripted answer for a ") + DialogKindName(next.kind) +
         QStringLiteral(" met a ") + what);
    return std::nullopt;
  }
  // Popped before the button check, so an answer whose button the box lacks is used up, and the
  // next call meets the answer after it.
  script_.pop_front();
  if (call.kind == DialogKind::Message && !Offers(call.buttons, next.button)) {
    calls_ << call;
    Fail(QStringLiteral("scripted button is not offered by ") + what);
    return std::nullopt;
  }
  // Only a call answered from the script is marked; every failing path records it unmarked.
  call.scripted = true;
  calls_ << call;
  return next;
}

DialogButton RecordingDialogs::Message(QWidget *, DialogIcon icon, const QString &title,
                                       const QString &text, DialogButtons buttons) {
  DialogCall call;
  call.kind = DialogKind::Message;
  call.title = title;
  call.text = text;
  call.icon = icon;
  call.buttons = buttons;
  const std::optional<DialogAnswer> answer = Take(call);
  return answer ? answer->button : EscapeAnswer(buttons);
}

void RecordingDialogs::Notice(QWidget *, DialogIcon icon, const QString &title,
                              const QString &text) {
  DialogCall call;
  call.kind = DialogKind::Message;
  call.title = title;
  call.text = text;
  call.icon = icon;
  // Notice skips Take, so it neither uses up a scripted answer nor raises a problem when the
  // script is empty.
  call.modal = false;
  calls_ << call;
}

QStringList RecordingDialogs::OpenFiles(QWidget *, const FileRequest &request,
                                        FileSelection selection) {
  DialogCall call;
  call.kind = DialogKind::OpenFiles;
  call.title = request.title;
  call.text = request.directory;
  call.filter = request.filter;
  call.filterIndex = request.filterIndex;
  call.selection = selection;
  const std::optional<DialogAnswer> answer = Take(call);
  if (!answer) return {};
  // The surplus is reported but the first file is still returned: {"a", "b"} yields {"a"}.
  if (selection == FileSelection::Single && answer->files.size() > 1) {
    Fail(QStringLiteral("several files scripted for a single-file picker \"") + request.title +
         QLatin1Char('"'));
    return answer->files.mid(0, 1);
  }
  return answer->files;
}

QString RecordingDialogs::SaveFile(QWidget *, const FileRequest &request) {
  DialogCall call;
  call.kind = DialogKind::SaveFile;
  call.title = request.title;
  call.text = request.directory;
  call.filter = request.filter;
  call.filterIndex = request.filterIndex;
  const std::optional<DialogAnswer> answer = Take(call);
  // An answer built by Save from an empty name has no files, so it reads as a cancel and yields an
  // empty string.
  return answer && !answer->files.isEmpty() ? answer->files.first() : QString();
}

QString RecordingDialogs::ChooseFolder(QWidget *, const QString &title,
                                       const QString &startFolder) {
  DialogCall call;
  call.kind = DialogKind::Folder;
  call.title = title;
  call.text = startFolder;
  const std::optional<DialogAnswer> answer = Take(call);
  return answer && !answer->files.isEmpty() ? answer->files.first() : QString();
}

std::optional<QColor> RecordingDialogs::ChooseColor(QWidget *, const QColor &initial) {
  DialogCall call;
  call.kind = DialogKind::Color;
  call.initialColor = initial;
  const std::optional<DialogAnswer> answer = Take(call);
  // A Color answer without a colour, such as Cancelled(DialogKind::Color), also reads as a cancel.
  return answer ? answer->color : std::nullopt;
}

} // namespace orv
