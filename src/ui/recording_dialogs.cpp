#include "ui/recording_dialogs.h"

#include <QDebug>

namespace orv {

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

RecordingDialogs &RecordingDialogs::answer(DialogAnswer answer) {
  m_script.push_back(std::move(answer));
  return *this;
}

QStringList RecordingDialogs::titles() const {
  QStringList out;
  for (const DialogCall &call : m_calls) out << call.title;
  return out;
}

QStringList RecordingDialogs::texts() const {
  QStringList out;
  for (const DialogCall &call : m_calls) out << call.text;
  return out;
}

void RecordingDialogs::clear() {
  m_script.clear();
  m_calls.clear();
  m_problems.clear();
}

void RecordingDialogs::fail(const QString &problem) {
  m_problems << problem;
  if (m_onFailure)
    m_onFailure(problem);
  else
    qWarning().noquote() << "RecordingDialogs:" << problem;
}

std::optional<DialogAnswer> RecordingDialogs::take(DialogCall call) {
  const QString what = DialogKindName(call.kind) + QStringLiteral(" \"") + call.title +
                       QStringLiteral("\": ") + call.text;
  if (m_script.empty()) {
    m_calls << call;
    if (m_whenEmpty == WhenEmpty::Fail) fail(QStringLiteral("no scripted answer for ") + what);
    return std::nullopt;
  }
  DialogAnswer next = m_script.front();
  if (next.kind != call.kind) {
    // Leave the answer queued: it was meant for a later call.
    m_calls << call;
    fail(QStringLiteral("scripted answer for a ") + DialogKindName(next.kind) +
         QStringLiteral(" met a ") + what);
    return std::nullopt;
  }
  m_script.pop_front();
  if (call.kind == DialogKind::Message && !Offers(call.buttons, next.button)) {
    m_calls << call;
    fail(QStringLiteral("scripted button is not offered by ") + what);
    return std::nullopt;
  }
  call.scripted = true;
  m_calls << call;
  return next;
}

DialogButton RecordingDialogs::message(QWidget *, DialogIcon icon, const QString &title,
                                       const QString &text, DialogButtons buttons) {
  DialogCall call;
  call.kind = DialogKind::Message;
  call.title = title;
  call.text = text;
  call.icon = icon;
  call.buttons = buttons;
  const std::optional<DialogAnswer> answer = take(call);
  return answer ? answer->button : EscapeAnswer(buttons);
}

QStringList RecordingDialogs::openFiles(QWidget *, const FileRequest &request,
                                        FileSelection selection) {
  DialogCall call;
  call.kind = DialogKind::OpenFiles;
  call.title = request.title;
  call.text = request.directory;
  call.filter = request.filter;
  call.filterIndex = request.filterIndex;
  call.selection = selection;
  const std::optional<DialogAnswer> answer = take(call);
  if (!answer) return {};
  if (selection == FileSelection::Single && answer->files.size() > 1) {
    fail(QStringLiteral("several files scripted for a single-file picker \"") + request.title +
         QLatin1Char('"'));
    return answer->files.mid(0, 1);
  }
  return answer->files;
}

QString RecordingDialogs::saveFile(QWidget *, const FileRequest &request) {
  DialogCall call;
  call.kind = DialogKind::SaveFile;
  call.title = request.title;
  call.text = request.directory;
  call.filter = request.filter;
  call.filterIndex = request.filterIndex;
  const std::optional<DialogAnswer> answer = take(call);
  return answer && !answer->files.isEmpty() ? answer->files.first() : QString();
}

QString RecordingDialogs::chooseFolder(QWidget *, const QString &title,
                                       const QString &startFolder) {
  DialogCall call;
  call.kind = DialogKind::Folder;
  call.title = title;
  call.text = startFolder;
  const std::optional<DialogAnswer> answer = take(call);
  return answer && !answer->files.isEmpty() ? answer->files.first() : QString();
}

std::optional<QColor> RecordingDialogs::chooseColor(QWidget *, const QColor &initial) {
  DialogCall call;
  call.kind = DialogKind::Color;
  call.initialColor = initial;
  const std::optional<DialogAnswer> answer = take(call);
  return answer ? answer->color : std::nullopt;
}

} // namespace orv
