#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>

#include "ui/dialogs.h"

namespace orv {

enum class DialogKind { Message, OpenFiles, SaveFile, Folder, Color };
QString DialogKindName(DialogKind kind);

// One dialog the program asked for, with everything it showed.
struct DialogCall {
  DialogKind kind = DialogKind::Message;
  QString title;
  QString text; // message text; for pickers the starting folder or file
  DialogIcon icon = DialogIcon::None;
  DialogButtons buttons = DialogButtons::Ok;
  QString filter;
  int filterIndex = 0;
  FileSelection selection = FileSelection::Single;
  QColor initialColor;
  bool scripted = false; // answered from the script rather than by default
  bool modal = true;     // false: a notice, which takes no answer
};

// A scripted answer. Build with the helpers; each must meet a call of its own kind.
struct DialogAnswer {
  DialogKind kind = DialogKind::Message;
  DialogButton button = DialogButton::Ok;
  QStringList files; // OpenFiles; SaveFile and Folder use the first (none: cancelled)
  std::optional<QColor> color;

  static DialogAnswer Button(DialogButton button) { return {DialogKind::Message, button, {}, {}}; }
  static DialogAnswer Files(const QStringList &files) {
    return {DialogKind::OpenFiles, {}, files, {}};
  }
  static DialogAnswer Save(const QString &file) {
    return {DialogKind::SaveFile, {}, file.isEmpty() ? QStringList() : QStringList{file}, {}};
  }
  static DialogAnswer Folder(const QString &folder) {
    return {DialogKind::Folder, {}, folder.isEmpty() ? QStringList() : QStringList{folder}, {}};
  }
  static DialogAnswer Color(std::optional<QColor> color) {
    return {DialogKind::Color, {}, {}, color};
  }
  static DialogAnswer Cancelled(DialogKind kind) { return {kind, DialogButton::Cancel, {}, {}}; }
};

// The dialog service for tests: answers from a queue and records every call, so that no
// modal box ever blocks. A mismatch between script and call (wrong kind, a button the box
// does not offer, an empty script in strict mode) is reported to the failure handler (tests
// hook it to their framework's failure) and kept in Problems(); the call then gets its
// default answer: the box's escape answer, or a cancelled picker.
class RecordingDialogs : public Dialogs {
public:
  enum class WhenEmpty { AnswerDefault, Fail };

  explicit RecordingDialogs(WhenEmpty whenEmpty = WhenEmpty::AnswerDefault)
      : whenEmpty_(whenEmpty) {}

  RecordingDialogs &Answer(DialogAnswer answer);
  RecordingDialogs &Answer(DialogButton button) { return Answer(DialogAnswer::Button(button)); }
  void SetWhenEmpty(WhenEmpty whenEmpty) { whenEmpty_ = whenEmpty; }
  void SetFailureHandler(std::function<void(const QString &)> handler) {
    onFailure_ = std::move(handler);
  }

  const QList<DialogCall> &Calls() const { return calls_; }
  const QStringList &Problems() const { return problems_; }
  qsizetype Pending() const { return qsizetype(script_.size()); }
  QStringList Titles() const;
  QStringList Texts() const;
  void Clear();

  DialogButton Message(QWidget *parent, DialogIcon icon, const QString &title, const QString &text,
                       DialogButtons buttons) override;
  void Notice(QWidget *parent, DialogIcon icon, const QString &title, const QString &text) override;
  QStringList OpenFiles(QWidget *parent, const FileRequest &request,
                        FileSelection selection) override;
  QString SaveFile(QWidget *parent, const FileRequest &request) override;
  QString ChooseFolder(QWidget *parent, const QString &title, const QString &startFolder) override;
  std::optional<QColor> ChooseColor(QWidget *parent, const QColor &initial) override;

private:
  // Records the call and takes the next answer for it, if the script has a fitting one.
  std::optional<DialogAnswer> Take(DialogCall call);
  void Fail(const QString &problem);

  WhenEmpty whenEmpty_;
  std::deque<DialogAnswer> script_;
  QList<DialogCall> calls_;
  QStringList problems_;
  std::function<void(const QString &)> onFailure_;
};

} // namespace orv
