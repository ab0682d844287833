/*
 * Qt implementation of the program's dialog service, with helpers that describe its button sets
 * and convert its pipe-separated file filters. Message maps the program's icon and button enums
 * onto a modal QMessageBox and maps the pressed button back. The file pickers share
 * PrepareFileDialog, which converts the filter through QtNameFilters, preselects the 1-based
 * filter and opens at a folder or a file. Notice alone is modeless and deletes itself on close.
 */
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace orv {

// Yes/No closes as No, boxes with a Cancel button close as Cancel, and a lone OK closes as OK.
DialogButton EscapeAnswer(DialogButtons buttons) {
  switch (buttons) {
  case DialogButtons::Ok:
    return DialogButton::Ok;
  case DialogButtons::YesNo:
    return DialogButton::No;
  case DialogButtons::OkCancel:
  case DialogButtons::YesNoCancel:
    return DialogButton::Cancel;
  }
  return DialogButton::Cancel;
}

// YesNoCancel has exactly Yes, No and Cancel, so everything but Ok is offered.
bool Offers(DialogButtons buttons, DialogButton button) {
  switch (buttons) {
  case DialogButtons::Ok:
    return button == DialogButton::Ok;
  case DialogButtons::OkCancel:
    return button == DialogButton::Ok || button == DialogButton::Cancel;
  case DialogButtons::YesNo:
    return button == DialogButton::Yes || button == DialogButton::No;
  case DialogButtons::YesNoCancel:
    return button != DialogButton::Ok;
  }
  return false;
}

QStringList QtNameFilters(const QString &pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
    QStringList patterns = parts[k + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
      pattern = pattern.trimmed();
      // "*.*" means every file here, including names without a dot.
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    // Qt reads the patterns from the last parentheses, so none may stay in the description.
    QString description = parts[k].trimmed();
    description.replace(QLatin1Char('('), QLatin1Char('['))
        .replace(QLatin1Char(')'), QLatin1Char(']'));
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  // A filter without "|" forms no pair, so its trimmed text is passed through as one Qt filter; a
  // blank filter gives an empty list.
  if (filters.isEmpty() && !pipeFilter.trimmed().isEmpty()) filters << pipeFilter.trimmed();
  return filters;
}

namespace {

// filterIndex 2 picks filters[1]; 0, a negative index or one past the count falls back to the
// first.
QString SelectedFilter(const QStringList &filters, int filterIndex) {
  if (filters.isEmpty()) return QString();
  if (filterIndex < 1 || filterIndex > filters.size()) return filters.first();
  return filters[filterIndex - 1];
}

void PrepareFileDialog(QFileDialog &dialog, const FileRequest &request) {
  dialog.setWindowTitle(request.title);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(SelectedFilter(filters, request.filterIndex));
  }
  // An existing folder opens the picker there. Any other non-empty path is split, so
  // "C:/out/clip.avi" opens C:/out with clip.avi preselected, even if it does not exist yet.
  const QFileInfo start(request.directory);
  if (!request.directory.isEmpty() && start.isDir()) {
    dialog.setDirectory(request.directory);
  } else if (!request.directory.isEmpty()) {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
}

} // namespace

DialogButton QtDialogs::Message(QWidget *parent, DialogIcon icon, const QString &title,
                                const QString &text, DialogButtons buttons) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  // Texts quote file names and templates' strings: never markup, never links.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (icon) {
  case DialogIcon::None:
    box.setIcon(QMessageBox::NoIcon);
    break;
  case DialogIcon::Information:
    box.setIcon(QMessageBox::Information);
    break;
  case DialogIcon::Question:
    box.setIcon(QMessageBox::Question);
    break;
  case DialogIcon::Warning:
    box.setIcon(QMessageBox::Warning);
    break;
  case DialogIcon::Critical:
    box.setIcon(QMessageBox::Critical);
    break;
  }
  // The escape button matches EscapeAnswer, so Escape and the close box give the same answer.
  QMessageBox::StandardButtons standard;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  switch (buttons) {
  case DialogButtons::Ok:
    standard = QMessageBox::Ok;
    escape = QMessageBox::Ok;
    break;
  case DialogButtons::OkCancel:
    standard = QMessageBox::Ok | QMessageBox::Cancel;
    escape = QMessageBox::Cancel;
    break;
  case DialogButtons::YesNo:
    standard = QMessageBox::Yes | QMessageBox::No;
    escape = QMessageBox::No;
    break;
  case DialogButtons::YesNoCancel:
    standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    escape = QMessageBox::Cancel;
    break;
  }
  box.setStandardButtons(standard);
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons == DialogButtons::YesNo || buttons == DialogButtons::YesNoCancel
                           ? QMessageBox::Yes
                           : QMessageBox::Ok);
  // Any result other than the four standard buttons falls back to EscapeAnswer.
  switch (box.exec()) {
  case QMessageBox::Ok:
    return DialogButton::Ok;
  case QMessageBox::Yes:
    return DialogButton::Yes;
  case QMessageBox::No:
    return DialogButton::No;
  case QMessageBox::Cancel:
    return DialogButton::Cancel;
  default:
    return EscapeAnswer(buttons);
  }
}

void QtDialogs::Notice(QWidget *parent, DialogIcon icon, const QString &title,
                       const QString &text) {
  // Indexed by the DialogIcon value, so this array must keep the enum's order.
  static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                            QMessageBox::Question, QMessageBox::Warning,
                                            QMessageBox::Critical};
  // Shown without exec, so the call returns at once; WA_DeleteOnClose frees the box when it is
  // closed.
  auto *box = new QMessageBox(icons[int(icon)], title, text, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

QStringList QtDialogs::OpenFiles(QWidget *parent, const FileRequest &request,
                                 FileSelection selection) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(selection == FileSelection::Multiple ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
  PrepareFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList files = dialog.selectedFiles();
  // Single selection returns at most one name, even if the picker yields more.
  if (selection == FileSelection::Single && files.size() > 1) files = files.mid(0, 1);
  return files;
}

QString QtDialogs::SaveFile(QWidget *parent, const FileRequest &request) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  PrepareFileDialog(dialog, request);
  // An accepted dialog with no selected file counts as a cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtDialogs::ChooseFolder(QWidget *parent, const QString &title, const QString &startFolder) {
  return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

std::optional<QColor> QtDialogs::ChooseColor(QWidget *parent, const QColor &initial) {
  const QColor chosen = QColorDialog::getColor(initial, parent);
  // An invalid colour means the dialog was cancelled.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

} // namespace orv
