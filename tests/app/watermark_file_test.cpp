/*
 * Runs the Open Watermark and Save Watermark commands on a full set of windows, with
 * RecordingDialogs answering each file dialog and message box in queued order. Each test then
 * reads the written file back with LoadTemplateFile or inspects the state and the output window.
 * The fixture points ORVANEL_DOCUMENTS_DIR at a fresh folder, builds AppWindows after that, and
 * clears the dialog log so index 0 of Calls() is the test's first dialog; TearDown destroys the
 * windows before unsetting the variable. Helpers write templates and raw files, leave a set of
 * output choices as a user would, and compare choices list by list.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/app_windows.h"
#include "app/main_window.h"
#include "batch/output_window.h"
#include "core/setup_ini.h"
#include "output/output_keys.h"
#include "support/clip_maker.h"
#include "ui/recording_dialogs.h"
#include "watermark/template_file.h"

namespace orv {
namespace {

// File > "Open Watermark…" and "Save Watermark…" on the whole program: the layers and effects
// of the state, the choices of the output window.
class WatermarkFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
    // Built only after the variable is set, so the windows resolve their folders inside the
    // temporary directory.
    windows = std::make_unique<AppWindows>(state, dialogs, desktop, power);
    ASSERT_TRUE(windows->mainWindow->LibrariesLoaded());
    dialogs.Clear();
  }
  void TearDown() override {
    // Reset explicitly so the windows go while the temporary folder still exists and the variable
    // still names it.
    windows.reset();
    qunsetenv("ORVANEL_DOCUMENTS_DIR");
  }

  MainWindow &Main() { return *windows->mainWindow; }
  OutputWindow &Output() { return *windows->outputWindow; }
  QString Path(const QString &name) const { return documents.filePath(name); }

  // The caller puts the returned layer into state.LayerList or passes it to WriteTemplate, which
  // disposes it.
  static TLayer *TextLayer(const QString &line, int fontSize) {
    auto *layer = new TTextLayer({line});
    layer->Settings = NewTextLayerSettings();
    layer->Settings.FontSize = fontSize;
    return layer;
  }
  // Writes a template of these layers (owned by the call) and choices.
  void WriteTemplate(const QString &path, QList<TLayer *> layers, const EffectSettings &effects,
                     const OutputChoices &choices) {
    QString error;
    // Replace overwrites an existing file, so the helper can rewrite the same path within one
    // test.
    ASSERT_TRUE(SaveTemplateFile(path, layers, effects, choices, ExistingTemplate::Replace, error))
        << error.toStdString();
    // Each layer is disposed once the file is written; none is used after the call.
    for (TLayer *layer : layers) layer->Dispose();
  }
  void WriteText(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray Read(const QString &path) {
    QFile f(path);
    // Gives empty bytes when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The output window's choices as a user leaves them.
  void ChooseInOutputWindow() {
    Output().formatBox->setCurrentIndex(2); // MP4
    Output().frameSizeBox->setCurrentText("1280x720");
    Output().audioEncoderBox->setCurrentText("AC3");
    // click() toggles the VBR check from whatever it showed, and selecting the original-folder
    // option later shows up as ToNewFolder false.
    Output().vbrCheck->click();
    Output().originalFolderRadio->click();
  }
  void ExpectChoices(const OutputChoices &got, const OutputChoices &want) {
    EXPECT_EQ(got.Format, want.Format);
    // Compares the chosen entry of every choice list and names the list's control when one
    // differs.
    for (ChoiceList list : AllChoiceLists())
      EXPECT_EQ(got.At(list).Entry, want.At(list).Entry) << ControlName(list).toStdString();
    EXPECT_EQ(got.VBR, want.VBR);
    EXPECT_EQ(got.Subtitles, want.Subtitles);
    EXPECT_EQ(got.ToNewFolder, want.ToNewFolder);
    EXPECT_EQ(got.OutputFolder, want.OutputFolder);
  }

  // documents is declared first, so it is destroyed after every member that uses its folder.
  QTemporaryDir documents;
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  std::unique_ptr<AppWindows> windows;
};

TEST_F(WatermarkFileTest, SaveWritesTheWatermarkAndTheOutputWindowsChoices) {
  EXPECT_TRUE(Main().fileMenu->actions().contains(Main().saveWatermarkAction));
  state.LayerList << TextLayer("top", 40) << TextLayer("below", 12);
  // The hidden second layer checks that Visible survives the round trip.
  state.LayerList[1]->Visible = false;
  state.Effects.Brightness = 30;
  ChooseInOutputWindow();

  const QString path = Path("mark.json");
  // Answers are used in the order dialogs open; this one becomes the path chosen in the Save
  // dialog.
  dialogs.Answer(DialogAnswer::Save(path));
  Main().saveWatermarkAction->trigger();
  ASSERT_EQ(dialogs.Calls().size(), 1);
  EXPECT_EQ(dialogs.Calls()[0].kind, DialogKind::SaveFile);
  EXPECT_EQ(dialogs.Calls()[0].title, "Save Watermark");
  EXPECT_TRUE(dialogs.Calls()[0].filter.contains("*.json"));

  const TemplateLoad load = LoadTemplateFile(path);
  ASSERT_TRUE(load.Template) << load.Error.toStdString();
  ASSERT_EQ(load.Template->LayerList.size(), 2);
  EXPECT_EQ(static_cast<TTextLayer *>(load.Template->LayerList[0])->Lines, QStringList{"top"});
  EXPECT_EQ(static_cast<TTextLayer *>(load.Template->LayerList[0])->Settings.FontSize, 40);
  EXPECT_FALSE(load.Template->LayerList[1]->Visible);
  EXPECT_EQ(load.Template->Effects.Brightness, 30);
  // A fresh choice state, given the window's output folder, takes the saved output section; an
  // empty returned string means it applied without an error. Its choices must then equal the
  // window's own.
  OutputChoiceState saved;
  saved.SetOutputFolder(Output().Choices().OutputFolder);
  ASSERT_EQ(SetOutputChoices(saved, load.Template->Output), "");
  ExpectChoices(saved.Choices(), Output().Choices());
  EXPECT_FALSE(saved.Choices().ToNewFolder);

  // Saving over it again (the file dialog asked) replaces it whole.
  state.LayerList.takeLast()->Dispose();
  dialogs.Answer(DialogAnswer::Save(path));
  Main().saveWatermarkAction->trigger();
  const TemplateLoad again = LoadTemplateFile(path);
  ASSERT_TRUE(again.Template) << again.Error.toStdString();
  EXPECT_EQ(again.Template->LayerList.size(), 1);
  // No file whose name contains ".part", hidden ones included, is left in the folder after the
  // saves.
  EXPECT_TRUE(
      QDir(documents.path()).entryList(QDir::Hidden | QDir::Files).filter(".part").isEmpty());
}

TEST_F(WatermarkFileTest, ANameWithoutSuffixGetsOneAndIsAskedAbout) {
  state.LayerList << TextLayer("mark", 20);
  dialogs.Answer(DialogAnswer::Save(Path("plain")));
  Main().saveWatermarkAction->trigger();
  // The command adds .json to a bare name and writes nothing under the bare name.
  ASSERT_TRUE(QFileInfo::exists(Path("plain.json")));
  EXPECT_FALSE(QFileInfo::exists(Path("plain")));
  EXPECT_EQ(dialogs.Calls().size(), 1) << "a new name needs no question";

  // The file dialog asked about "plain", not about "plain.json": the command asks.
  WriteText(Path("plain.json"), "theirs");
  for (DialogButton answer : {DialogButton::No, DialogButton::Yes}) {
    dialogs.Clear();
    // The Save dialog gets the bare name, then the overwrite question gets No in the first round
    // and Yes in the second.
    dialogs.Answer(DialogAnswer::Save(Path("plain"))).Answer(answer);
    Main().saveWatermarkAction->trigger();
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].title, "Tips");
    EXPECT_EQ(dialogs.Calls()[1].buttons, DialogButtons::YesNo);
    EXPECT_TRUE(dialogs.Calls()[1].text.contains("plain.json"));
    // No leaves the other file's bytes as they were; after the Yes round the file loads as a
    // template.
    if (answer == DialogButton::No) EXPECT_EQ(Read(Path("plain.json")), "theirs");
  }
  EXPECT_TRUE(LoadTemplateFile(Path("plain.json")).Template);
}

TEST_F(WatermarkFileTest, OpenAsksBeforeReplacingAndSetsTheOutputWindow) {
  // Format 7 here matches the formatBox index expected after opening.
  OutputChoiceState theirs = StateForFormat(7); // 3GP
  theirs.SetToNewFolder(false);                 // beside each source
  theirs.Select(ChoiceList::FrameSize, "352x288");
  theirs.Select(ChoiceList::AudioVolume, "50");
  // Effects unequal to EffectSettings{}, so a replaced state shows in the comparison.
  const EffectSettings effects{0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0};
  const QString path = Path("theirs.json");
  WriteTemplate(path, {TextLayer("one", 10), TextLayer("two", 11)}, effects, theirs.Choices());

  TLayer *mine = TextLayer("mine", 30);
  state.LayerList << mine;
  // Recorded to show that a template without a folder leaves the field unchanged.
  const QString folderBefore = Output().outputFolderEdit->text();
  const int formatBefore = Output().formatBox->currentIndex();

  // No keeps everything.
  dialogs.Answer(DialogAnswer::Files({path})).Answer(DialogButton::No);
  Main().openWatermarkAction->trigger();
  ASSERT_EQ(dialogs.Calls().size(), 2);
  EXPECT_EQ(dialogs.Calls()[0].kind, DialogKind::OpenFiles);
  EXPECT_EQ(dialogs.Calls()[0].title, "Open Watermark");
  EXPECT_EQ(dialogs.Calls()[1].buttons, DialogButtons::YesNo);
  // The same layer pointer is still the only one, and the effects stay at their defaults.
  EXPECT_EQ(state.LayerList, QList<TLayer *>{mine});
  EXPECT_EQ(state.Effects, EffectSettings{});
  EXPECT_EQ(Output().formatBox->currentIndex(), formatBefore);

  dialogs.Clear();
  dialogs.Answer(DialogAnswer::Files({path})).Answer(DialogButton::Yes);
  Main().openWatermarkAction->trigger();
  // Yes replaces the layers, the effects and every output choice at once.
  ASSERT_EQ(state.LayerList.size(), 2);
  EXPECT_EQ(static_cast<TTextLayer *>(state.LayerList[0])->Lines, QStringList{"one"});
  EXPECT_EQ(state.Effects, effects);
  EXPECT_EQ(Output().formatBox->currentIndex(), 7);
  EXPECT_EQ(Output().frameSizeBox->currentText(), "352x288");
  EXPECT_EQ(Output().frameSizeBox->count(), 4) << "the format's own list";
  EXPECT_EQ(Output().volumeBox->currentText(), "50");
  EXPECT_TRUE(Output().originalFolderRadio->isChecked());
  EXPECT_FALSE(Output().outputFolderEdit->isEnabled());
  EXPECT_EQ(Output().outputFolderEdit->text(), folderBefore) << "a file without a folder";
  // The template had no folder, so the expected choices take the window's kept folder for the full
  // comparison.
  theirs.SetOutputFolder(folderBefore);
  ExpectChoices(Output().Choices(), theirs.Choices());
  // The window keeps them for the next start, as it keeps every choice.
  EXPECT_EQ(Main().Ini().ReadString("OutputFormat", QString()), ".3gp");
  EXPECT_EQ(Main().Ini().ReadString("OutputFrameSize", QString()), "352x288");

  // Without layers nothing is asked; a file with a folder chooses it.
  state.ReleaseLayers();
  theirs.SetToNewFolder(true);
  // This template carries a new-folder choice with its own folder, which the window takes and
  // enables.
  theirs.SetOutputFolder(Path("out"));
  WriteTemplate(path, {TextLayer("three", 12)}, {}, theirs.Choices());
  dialogs.Clear();
  dialogs.Answer(DialogAnswer::Files({path}));
  Main().openWatermarkAction->trigger();
  EXPECT_EQ(dialogs.Calls().size(), 1);
  ASSERT_EQ(state.LayerList.size(), 1);
  EXPECT_TRUE(Output().newFolderRadio->isChecked());
  EXPECT_TRUE(Output().outputFolderEdit->isEnabled());
  EXPECT_EQ(Output().outputFolderEdit->text(), Path("out"));
}

TEST_F(WatermarkFileTest, AFileWithAFaultIsNamedAndChangesNothing) {
  // The cases are truncated JSON, an image layer naming a picture that does not exist, an output
  // value the loader refuses, an output key under a different name, and a path with no file at
  // all.
  const struct {
    const char *name;
    QByteArray json;
  } cases[] = {
      {"broken.json", R"({"version": 2, "layers": [)"},
      {"nopicture.json", R"({"version": 2, "layers": [{"kind": "image", "file": "none.png"}]})"},
      {"badchoice.json", R"({"version": 2, "output": {"format": "mp4", "audioCodec": "FLAC"}})"},
      {"oldname.json", R"({"version": 2, "output": {"cboFrameSize": "640x480"}})"},
      {"missing.json", {}},
  };
  TLayer *mine = TextLayer("mine", 30);
  state.LayerList << mine;
  state.Effects.Blur = 4;
  ChooseInOutputWindow();
  const OutputChoices before = Output().Choices();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case has no bytes, so nothing is written and the path does not exist.
    if (!c.json.isEmpty()) WriteText(Path(c.name), c.json);
    const TemplateLoad load = LoadTemplateFile(Path(c.name));
    // The loader must reject each file on its own first; its error text is then compared with the
    // message box.
    ASSERT_FALSE(load.Template);
    dialogs.Clear();
    dialogs.Answer(DialogAnswer::Files({Path(c.name)}));
    Main().openWatermarkAction->trigger();
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].title, "Orvanel");
    EXPECT_EQ(dialogs.Calls()[1].text, load.Error);
    // The layer, effects and output choices set before the loop stay as they were after every
    // case.
    EXPECT_EQ(state.LayerList, QList<TLayer *>{mine});
    EXPECT_EQ(state.Effects.Blur, 4);
    ExpectChoices(Output().Choices(), before);
  }
}

// A picture outside the template's folder is read only when the user agrees to that file, in
// a box that names it; No changes nothing.
TEST_F(WatermarkFileTest, APictureOutsideTheFolderIsAskedAbout) {
  ASSERT_TRUE(QDir(documents.path()).mkpath("templates"));
  QImage red(6, 4, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(Path("elsewhere.png")));
  const QString file = Path("templates/t.json");
  // The relative path climbs out of the templates folder to the picture saved beside it.
  WriteText(file, R"({"version": 2, "layers": [{"kind": "image", "file": "../elsewhere.png"}]})");
  // The warning names the picture by its canonical path.
  const QString picture = QFileInfo(Path("elsewhere.png")).canonicalFilePath();
  for (const DialogButton answer : {DialogButton::No, DialogButton::Yes}) {
    SCOPED_TRACE(answer == DialogButton::Yes ? "yes" : "no");
    dialogs.Clear();
    dialogs.Answer(DialogAnswer::Files({file})).Answer(answer);
    Main().openWatermarkAction->trigger();
    // At least two calls are needed so the warning can be checked; the exact count then shows no
    // further question followed.
    ASSERT_GE(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].title, "Warning");
    EXPECT_TRUE(dialogs.Calls()[1].text.contains(file + " uses a picture outside its folder:\n" +
                                                 picture + "\n"))
        << dialogs.Calls()[1].text.toStdString();
    ASSERT_EQ(dialogs.Calls().size(), 2) << "nothing else is asked";
    if (answer == DialogButton::No) {
      // With No the picture is not read, and the layer list, empty from the start, stays empty.
      EXPECT_TRUE(state.LayerList.isEmpty());
      continue;
    }
    ASSERT_EQ(state.LayerList.size(), 1);
    // With Yes the one layer holds the red picture read from outside the folder.
    EXPECT_EQ(static_cast<const TImageLayer *>(state.LayerList[0])->Picture.pixel(0, 0),
              qRgb(255, 0, 0));
  }
}

// A pipe or a device chosen in a template's place is refused unread: the program neither blocks
// nor reads without end.
TEST_F(WatermarkFileTest, APipeOrADeviceIsRefusedUnread) {
  const QString fifo = Path("fifo.json");
  // Under POSIX, opening a named pipe that has no writer blocks the reader, so the command must
  // refuse it by its type before reading.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // /dev/zero is a character device that never reaches end of file.
  for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    dialogs.Clear();
    dialogs.Answer(DialogAnswer::Files({path}));
    Main().openWatermarkAction->trigger();
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].text, path + ": not a regular file");
    EXPECT_TRUE(state.LayerList.isEmpty());
  }
}

TEST_F(WatermarkFileTest, ADroppedTemplateOpensAndDroppedVideosAreAdded) {
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.audio = false;
  ASSERT_TRUE(test::MakeClip(Path("clip.avi"), clip));
  // The upper-case .JSON suffix still marks the file as a template.
  WriteTemplate(Path("drop.JSON"), {TextLayer("dropped", 22)}, {}, {});

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Path("drop.JSON")), QUrl::fromLocalFile(Path("clip.avi"))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Main(), &enter); // a drop comes only after the drag entered
  // The drop carries the template and the clip together.
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Main(), &drop);
  // Both arrive by queued calls, the video after its probe on the probing worker.
  QTest::qWaitFor(
      [&] { return !state.SourceList.isEmpty() && !state.LayerList.isEmpty() && !Main().Adding(); },
      60000);

  // On failure, the recorded dialog texts show what the drop reported instead.
  ASSERT_EQ(state.LayerList.size(), 1) << dialogs.Texts().join('\n').toStdString();
  EXPECT_EQ(static_cast<TTextLayer *>(state.LayerList[0])->Lines, QStringList{"dropped"});
  ASSERT_EQ(state.SourceList.size(), 1) << "the template is not a source";
  EXPECT_TRUE(state.SourceList[0]->FileName.endsWith("clip.avi"));
  // No dialog recorded during the drop counts as a problem.
  EXPECT_TRUE(dialogs.Problems().isEmpty()) << dialogs.Problems().join('\n').toStdString();
}

} // namespace
} // namespace orv
