/*
 * Runs the main window's watermark Save and Open commands. Save asks for a path, adds ".json" when
 * the name has no suffix (asking about replacement itself), and writes the layers, effects and
 * current output choices. Open loads the file, asks once for each picture outside its folder and
 * reloads, checks the output choices, and confirms before replacing existing layers. Only then
 * does it call beforeReplace_, install the template and apply the choices. lastFolder_ records the
 * folder of the last successful save or usable open and is where the next dialog starts.
 */
#include "app/watermark_file_commands.h"

#include <QFileInfo>

#include "core/app_state.h"
#include "ui/dialogs.h"
#include "watermark/template_file.h"

namespace orv {

namespace {

const QString kFilter = QStringLiteral("Watermark Files *.json|*.json|All Files *.*|*.*");

} // namespace

WatermarkFileCommands::WatermarkFileCommands(AppState &state, Dialogs &dialogs, QWidget *parent)
    : state_(state), dialogs_(dialogs), parent_(parent) {}

void WatermarkFileCommands::SetOutputChoiceAccess(
    std::function<OutputChoices()> current, std::function<void(const OutputChoiceState &)> apply) {
  currentChoices_ = std::move(current);
  applyChoices_ = std::move(apply);
}

// suffix is the part after the last dot: "logo.JSON" matches, "logo.json.bak" does not.
bool WatermarkFileCommands::IsWatermarkFile(const QString &path) {
  return QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

QString WatermarkFileCommands::StartFolder() const {
  // Until a save or open succeeds, dialogs start in the user folder.
  return lastFolder_.isEmpty() ? state_.folders.userFolder : lastFolder_;
}

void WatermarkFileCommands::onSaveWatermarkClicked() {
  FileRequest request;
  request.title = QStringLiteral("Save Watermark");
  request.directory = StartFolder();
  request.filter = kFilter;
  QString path = dialogs_.SaveFile(parent_, request);
  if (path.isEmpty()) return;
  // The file dialog asked about the name it was given; a name that gains its suffix here was
  // not asked about.
  bool replace = QFileInfo::exists(path);
  if (QFileInfo(path).suffix().isEmpty()) {
    path += QStringLiteral(".json");
    // For example, "logo" becomes "logo.json". If that exists, the question below decides, and
    // anything but Yes leaves without writing.
    replace = QFileInfo::exists(path);
    if (replace && dialogs_.Tips(parent_,
                                 QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(path).fileName()),
                                 DialogButtons::YesNo) != DialogButton::Yes)
      return;
  }
  Save(path, replace);
}

bool WatermarkFileCommands::Save(const QString &path, bool replace) {
  // Without output access set, the default OutputChoices are written.
  const OutputChoices choices = currentChoices_ ? currentChoices_() : OutputChoices{};
  QString error;
  if (!SaveTemplateFile(path, state_.LayerList, state_.Effects, choices,
                        replace ? ExistingTemplate::Replace : ExistingTemplate::Keep, error)) {
    dialogs_.Error(parent_, QStringLiteral("Can not save the watermark file:\n") + error);
    return false;
  }
  // The folder is remembered only after a successful write.
  lastFolder_ = QFileInfo(path).absolutePath();
  return true;
}

void WatermarkFileCommands::onOpenWatermarkClicked() {
  FileRequest request;
  request.title = QStringLiteral("Open Watermark");
  request.directory = StartFolder();
  request.filter = kFilter;
  const QString path = dialogs_.OpenFile(parent_, request);
  if (!path.isEmpty()) Open(path);
}

bool WatermarkFileCommands::Open(const QString &path) {
  // A template may come from anyone: each picture it names outside its folder is read only
  // once the user agreed to that file.
  TemplateReadOptions options;
  TemplateLoad load = LoadTemplateFile(path, options);
  // Each round allows one more picture and reloads: pictures A and B take two questions and three
  // loads. A picture the loader names again after it was allowed ends the loop, and its error is
  // shown below.
  while (!load.Template && !load.OutsidePicture.isEmpty() &&
         !options.allowedPictures.contains(load.OutsidePicture)) {
    const QString question =
        QStringLiteral("The watermark file %1 uses a picture outside its folder:\n%2\n\n"
                       "Only open it if you trust where the file came from. Use this picture?")
            .arg(path, load.OutsidePicture);
    if (dialogs_.Warning(parent_, question) != DialogButton::Yes) return false;
    options.allowedPictures << load.OutsidePicture;
    load = LoadTemplateFile(path, options);
  }
  if (!load.Template) {
    dialogs_.Error(parent_, load.Error);
    return false;
  }
  // The file's choices over the window's start values; a file without a folder leaves the
  // window's folder text as it was.
  OutputChoiceState choices;
  // The choices start from the window's current folder, so a file with no folder keeps it.
  if (currentChoices_) choices.SetOutputFolder(currentChoices_().OutputFolder);
  const QString choiceError = SetOutputChoices(choices, load.Template->Output);
  // A bad choice is reported before anything has changed.
  if (!choiceError.isEmpty()) {
    dialogs_.Error(parent_, choiceError);
    return false;
  }
  lastFolder_ = QFileInfo(path).absolutePath();
  // The folder is remembered once the file read cleanly, even if the user then declines. An empty
  // layer list is replaced without asking.
  if (!state_.LayerList.isEmpty() &&
      dialogs_.Tips(parent_,
                    QStringLiteral("The watermark in this file replaces the current layers, "
                                   "effects and output settings.\nDo you want to open it?"),
                    DialogButtons::YesNo) != DialogButton::Yes)
    return false;

  // Runs before the install, so nothing reads the layers while they are replaced.
  if (beforeReplace_) beforeReplace_();
  load.Template->InstallInto(state_);
  if (applyChoices_) applyChoices_(choices);
  // The loader's warnings are shown after the install, one per line.
  if (!load.Warnings.isEmpty()) dialogs_.Tips(parent_, load.Warnings.join(QLatin1Char('\n')));
  return true;
}

} // namespace orv
