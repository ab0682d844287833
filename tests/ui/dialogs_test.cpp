/*
 * Tests the dialog layer without real windows. It covers the helpers EscapeAnswer, Offers and
 * QtNameFilters, and RecordingDialogs, which logs every dialog call as a DialogCall and answers
 * from a script in order. A DialogCall holds the kind, title, text, buttons, icon, request details
 * and whether a scripted answer was used. With an empty script the cancelling default is returned;
 * in WhenEmpty::Fail mode this is also reported. A scripted answer of the wrong kind, or one the
 * box cannot give, is reported, and the call then returns the default or the nearest usable
 * answer.
 */
#include <gtest/gtest.h>

#include "ui/recording_dialogs.h"

namespace orv {
namespace {

// Each button set escapes to its cancelling choice, and a lone Ok escapes to Ok. Offers must be
// true for exactly the listed buttons, checked against all four buttons.
TEST(Dialogs, EscapeAnswerAndOfferedButtons) {
  struct Case {
    DialogButtons buttons;
    DialogButton escape;
    std::vector<DialogButton> offered;
  } cases[] = {
      {DialogButtons::Ok, DialogButton::Ok, {DialogButton::Ok}},
      {DialogButtons::OkCancel, DialogButton::Cancel, {DialogButton::Ok, DialogButton::Cancel}},
      {DialogButtons::YesNo, DialogButton::No, {DialogButton::Yes, DialogButton::No}},
      {DialogButtons::YesNoCancel,
       DialogButton::Cancel,
       {DialogButton::Yes, DialogButton::No, DialogButton::Cancel}},
  };
  const DialogButton all[] = {DialogButton::Ok, DialogButton::Cancel, DialogButton::Yes,
                              DialogButton::No};
  for (const Case &c : cases) {
    EXPECT_EQ(EscapeAnswer(c.buttons), c.escape) << int(c.buttons);
    for (DialogButton b : all)
      EXPECT_EQ(Offers(c.buttons, b),
                std::find(c.offered.begin(), c.offered.end(), b) != c.offered.end())
          << int(c.buttons) << " " << int(b);
  }
}

// Turns "description|patterns" pairs into Qt's "description (patterns)" form. Semicolons, with or
// without a following space, become single spaces, and a pattern of *.* becomes *. Round brackets
// in a description become square ones, so they are not taken for the pattern list. Empty input
// gives no filters, and text without a pipe passes through unchanged.
TEST(Dialogs, PipeFilterBecomesQtNameFilters) {
  struct Case {
    QString pipe;
    QStringList qt;
  } cases[] = {
      {"AVI *.avi;*.avm;*.avs|*.avi;*.avm;*.avs|All Files *.*|*.*",
       {"AVI *.avi;*.avm;*.avs (*.avi *.avm *.avs)", "All Files *.* (*)"}},
      {"Pictures (all)|*.png; *.jpg", {"Pictures [all] (*.png *.jpg)"}},
      {"", {}},
      {"*.txt", {"*.txt"}}, // not a pair: passed through as Qt's own notation
  };
  for (const Case &c : cases) EXPECT_EQ(QtNameFilters(c.pipe), c.qt) << c.pipe.toStdString();
}

// Each convenience box fixes its own title, icon and buttons. Tips is Information with Ok, but
// Question when buttons are given. Warning offers Yes and No. Error has its own fixed title, a
// Warning icon and Ok.
TEST(RecordingDialogs, ConvenienceBoxesCarryTheirTitlesAndIcons) {
  RecordingDialogs d;
  d.Tips(nullptr, "Saved.");
  d.Tips(nullptr, "Convert?", DialogButtons::OkCancel);
  d.Warning(nullptr, "Stop?");
  d.Error(nullptr, "Task failed");
  ASSERT_EQ(d.Calls().size(), 4);
  EXPECT_EQ(d.Titles(), QStringList({"Tips", "Tips", "Warning", "Orvanel"}));
  EXPECT_EQ(d.Texts(), QStringList({"Saved.", "Convert?", "Stop?", "Task failed"}));
  EXPECT_EQ(d.Calls()[0].icon, DialogIcon::Information);
  EXPECT_EQ(d.Calls()[1].icon, DialogIcon::Question);
  EXPECT_EQ(d.Calls()[1].buttons, DialogButtons::OkCancel);
  EXPECT_EQ(d.Calls()[2].buttons, DialogButtons::YesNo);
  EXPECT_EQ(d.Calls()[3].icon, DialogIcon::Warning);
  EXPECT_EQ(d.Calls()[3].buttons, DialogButtons::Ok);
}

// Answers are used first in, first out, one per call, whichever method asks, as long as the kind
// matches. After six calls nothing is pending and nothing is reported. The log also keeps the
// request details.
TEST(RecordingDialogs, ReplaysTheScriptInOrder) {
  RecordingDialogs d;
  d.Answer(DialogButton::Yes)
      .Answer(DialogAnswer::Files({"/a.avi", "/b.mp4"}))
      .Answer(DialogAnswer::Folder("/out"))
      .Answer(DialogAnswer::Color(QColor(Qt::red)))
      .Answer(DialogAnswer::Save("/x.jpg"))
      .Answer(DialogButton::Cancel);
  EXPECT_EQ(d.Warning(nullptr, "Stop?"), DialogButton::Yes);
  // The fields are title, start folder, pipe filter and filter index, as the recorded call below
  // shows: the start folder ends up in text.
  FileRequest open{"Open", "/videos", "AVI|*.avi|All Files *.*|*.*", 2};
  EXPECT_EQ(d.OpenFiles(nullptr, open, FileSelection::Multiple), QStringList({"/a.avi", "/b.mp4"}));
  EXPECT_EQ(d.ChooseFolder(nullptr, "Folder", "/start"), "/out");
  EXPECT_EQ(d.ChooseColor(nullptr, Qt::blue), QColor(Qt::red));
  EXPECT_EQ(d.SaveFile(nullptr, {"Save", "/pics/shot.jpg", "JPEG|*.jpg", 1}), "/x.jpg");
  EXPECT_EQ(d.Tips(nullptr, "Go on?", DialogButtons::YesNoCancel), DialogButton::Cancel);
  EXPECT_EQ(d.Pending(), 0);
  EXPECT_TRUE(d.Problems().isEmpty());

  const DialogCall &files = d.Calls()[1];
  EXPECT_EQ(files.kind, DialogKind::OpenFiles);
  EXPECT_EQ(files.title, "Open");
  EXPECT_EQ(files.text, "/videos");
  EXPECT_EQ(files.filterIndex, 2);
  EXPECT_EQ(files.selection, FileSelection::Multiple);
  EXPECT_EQ(d.Calls()[3].initialColor, QColor(Qt::blue));
  for (const DialogCall &call : d.Calls()) EXPECT_TRUE(call.scripted);
}

// With nothing scripted, each call returns the cancelling default: No for Yes/No, Cancel for
// OK/Cancel, Ok for a lone Ok, empty strings for files and folders, and no colour. Calls are still
// logged but marked unscripted, and the default mode reports nothing.
TEST(RecordingDialogs, EmptyScriptAnswersTheCancellingDefault) {
  RecordingDialogs d;
  EXPECT_EQ(d.Warning(nullptr, "Stop?"), DialogButton::No);
  EXPECT_EQ(d.Tips(nullptr, "?", DialogButtons::OkCancel), DialogButton::Cancel);
  EXPECT_EQ(d.Tips(nullptr, "Done"), DialogButton::Ok);
  EXPECT_TRUE(d.OpenFile(nullptr, {"Open", {}, {}, 1}).isEmpty());
  EXPECT_TRUE(d.ChooseFolder(nullptr, "F", "/").isEmpty());
  EXPECT_FALSE(d.ChooseColor(nullptr, Qt::white).has_value());
  EXPECT_EQ(d.Calls().size(), 6);
  EXPECT_FALSE(d.Calls()[0].scripted);
  EXPECT_TRUE(d.Problems().isEmpty());
}

// The strict recorder reports an unscripted call, naming its text, and still returns the default
// No. The second recorder checks that a mismatched answer is reported.
TEST(RecordingDialogs, ScriptMismatchesAreReported) {
  QStringList reported;
  auto handler = [&reported](const QString &problem) { reported << problem; };

  RecordingDialogs strict(RecordingDialogs::WhenEmpty::Fail);
  strict.SetFailureHandler(handler);
  EXPECT_EQ(strict.Warning(nullptr, "Stop?"), DialogButton::No);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains("Stop?"));

  RecordingDialogs d;
  d.SetFailureHandler(handler);
  d.Answer(DialogAnswer::Folder("/out"));
  EXPECT_EQ(d.Tips(nullptr, "Hello"), DialogButton::Ok); // wrong kind: default, answer kept
  EXPECT_EQ(d.Pending(), 1);
  EXPECT_EQ(d.ChooseFolder(nullptr, "F", "/"), "/out");

  d.Answer(DialogButton::Yes); // an OK-only box cannot answer Yes
  EXPECT_EQ(d.Tips(nullptr, "Done"), DialogButton::Ok);

  d.Answer(DialogAnswer::Files({"/a", "/b"}));
  // A two-file answer to a single-file request returns the first file, and this also counts as a
  // mismatch.
  EXPECT_EQ(d.OpenFile(nullptr, {"One", {}, {}, 1}), "/a");

  // Four reports reach the handler: one from the strict recorder and three from d, which also
  // keeps its own three in Problems.
  EXPECT_EQ(reported.size(), 4);
  EXPECT_EQ(d.Problems().size(), 3);
}

} // namespace
} // namespace orv
