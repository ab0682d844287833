/*
 * Tests the source list's pure logic and its add over real files: the wording of the skipped-file
 * messages, the extension rule and the open dialog's filter in Qt form, how TakeCandidate folds
 * one probed result into a list, and AddSources over scanned folders and dropped files. The pure
 * cases build SkippedFiles or CandidateResult by hand; the MediaFixture cases make real clips,
 * text files and random-byte files on disk and probe them with a TFFDecoder. Records AddSources
 * appends are owned by an OwnedList, which deletes them when each test ends.
 */
#include "media/ff_decoder.h"
#include "media/media_fixture.h"
#include "sources/source_list_logic.h"

#include <memory>
#include <sys/stat.h>

namespace orv::test {
namespace {

// Owns the records AddSources appends, as SourceList's owner does.
struct OwnedList {
  // Raw pointers, as AddSources and TakeCandidate take them; the destructor deletes every record,
  // so a test must not delete them itself.
  QList<SourceRecord *> items;
  ~OwnedList() { qDeleteAll(items); }
};

// Fills the pattern's %1 with 1 to count, so Paths(2, "/v/f%1.avi") gives "/v/f1.avi" and
// "/v/f2.avi"; count 0 gives an empty list.
QStringList Paths(int count, const QString &pattern) {
  QStringList paths;
  for (int i = 1; i <= count; ++i) paths << pattern.arg(i);
  return paths;
}

TEST(SourceMessagesTest, OneFileOfEachKind) {
  SkippedFiles one;
  one.Add(QStringLiteral("/v/clip.mp4"));
  // One file uses the singular wording, lines end in "\r", and the duplicate message carries no
  // count while the unrecognised one ends "file: 1".
  EXPECT_EQ(DuplicateMessage(one),
            QStringLiteral("Below file has been added to list, please don't repeat the adding."
                           "\r\r/v/clip.mp4\r"));
  EXPECT_EQ(UnrecognisedMessage(one),
            QStringLiteral("Orvanel Pro does not recognizing file: 1\r\r/v/clip.mp4\r"));
  // An empty SkippedFiles gives an empty message, which lets a caller skip the box.
  const SkippedFiles none;
  EXPECT_TRUE(DuplicateMessage(none).isEmpty());
  EXPECT_TRUE(UnrecognisedMessage(none).isEmpty());
}

TEST(SourceMessagesTest, NineNamesThenDots) {
  struct Case {
    int count;
    bool dots;
  };
  // Nine and ten sit on either side of the cut: nine lists every name without dots; ten lists nine
  // names, then "......", and leaves out the tenth.
  for (const Case c : {Case{2, false}, Case{9, false}, Case{10, true}, Case{12, true}}) {
    SkippedFiles files;
    const QStringList paths = Paths(c.count, QStringLiteral("/v/f%1.avi"));
    for (const QString &p : paths) files.Add(p);
    // The expected tail: two "\r", up to nine paths each followed by "\r", then the dots; for
    // count 12 that is f1 to f9 and "......".
    QString list = QStringLiteral("\r\r");
    for (int i = 0; i < std::min(c.count, 9); ++i) list += paths[i] + QLatin1Char('\r');
    if (c.dots) list += QStringLiteral("......");
    EXPECT_EQ(files.Count(), c.count);
    EXPECT_EQ(UnrecognisedMessage(files),
              QStringLiteral("Orvanel Pro does not recognizing files (%1):").arg(c.count) + list);
    EXPECT_EQ(DuplicateMessage(files),
              QStringLiteral("Below files have been added to list, please don't repeat the "
                             "adding. (%1):")
                      .arg(c.count) +
                  list);
  }
}

TEST(SourceFilterTest, ExtensionRule) {
  struct Case {
    const char *path;
    bool known;
  };
  // Case is ignored ("a.MP4"), a dot in a folder's name does not count ("/v.avi/README"), and a
  // name without any dot is unknown.
  const Case cases[] = {{"/v/a.avi", true},       {"/v/a.MP4", true},     {"/v/a.dvr-ms", true},
                        {"/v/a.m2ts", true},      {"/v/a.txt", false},    {"/v/README", false},
                        {"/v.avi/README", false}, {"/v/a.tar.mkv", true}, {"/v/a.png", false},
                        {"/v/a.m", true}}; // the rule looks for the text anywhere in the filter
  for (const Case &c : cases)
    EXPECT_EQ(ExtensionInSourceFilter(QString::fromLatin1(c.path)), c.known) << c.path;
}

TEST(SourceFilterTest, QtFormOfTheOpenDialogFilter) {
  const SourceFilter filter = SourceOpenFilter();
  // Eleven filters, the selected one the last, index 10, which lets every file through.
  ASSERT_EQ(filter.filters.size(), 11);
  EXPECT_EQ(filter.selectedIndex, 10);
  EXPECT_EQ(filter.Selected(), QStringLiteral("All Files *.* (*)"));
  // The Qt form keeps the label with its patterns, then lists each pattern in lower and upper case
  // inside the parentheses.
  EXPECT_EQ(filter.filters[0],
            QStringLiteral("AVI *.avi;*.avm;*.avs (*.avi *.AVI *.avm *.AVM *.avs *.AVS)"));
  EXPECT_EQ(filter.filters[4], QStringLiteral("MicroSoft TV *.dvr-ms (*.dvr-ms *.DVR-MS)"));
  EXPECT_TRUE(filter.filters[9].startsWith(QStringLiteral("All Supported Video Files  *.AVI;")));
  EXPECT_TRUE(filter.filters[9].contains(QStringLiteral(" *.mp4 *.MP4 ")));
}

// The window folds each probed result into its list on arrival; the list may have changed
// since the probing thread took its names.
TEST(SourceTakeTest, EachResultLandsInTheListOrItsMessage) {
  using Kind = CandidateResult::Kind;
  struct Case {
    Kind kind;
    const char *path;
    bool appended;
    int unrecognised, duplicates;
  };
  // The list holds "/v/listed.avi" at take time, so an Accepted result for that name is counted as
  // a duplicate; a Rejected probe is reported as unrecognised, like a file the extension rule
  // refuses.
  const Case cases[] = {
      {Kind::Accepted, "/v/new.avi", true, 0, 0},
      {Kind::Accepted, "/v/listed.avi", false, 0, 1}, // listed after the probe began
      {Kind::Duplicate, "/v/again.avi", false, 0, 1},
      {Kind::Unrecognised, "/v/notes.txt", false, 1, 0},
      {Kind::Rejected, "/v/broken.avi", false, 1, 0},
  };
  for (const Case &c : cases) {
    OwnedList list;
    list.items << new SourceRecord;
    list.items[0]->FileName = QStringLiteral("/v/listed.avi");
    CandidateResult result;
    result.kind = c.kind;
    result.path = QString::fromLatin1(c.path);
    result.record.FileName = result.path;
    AddOutcome outcome;
    // TakeCandidate returns true only when it appends, and outcome.added counts those appends.
    EXPECT_EQ(TakeCandidate(list.items, result, outcome), c.appended) << c.path;
    EXPECT_EQ(list.items.size(), c.appended ? 2 : 1) << c.path;
    EXPECT_EQ(outcome.added, c.appended ? 1 : 0) << c.path;
    EXPECT_EQ(outcome.unrecognised.Count(), c.unrecognised) << c.path;
    EXPECT_EQ(outcome.duplicates.Count(), c.duplicates) << c.path;
    if (c.appended) {
      EXPECT_EQ(list.items[1]->FileName, result.path);
    }
  }
}

using SourceAddTest = MediaFixture;

TEST_F(SourceAddTest, FolderScanAddsVideosAndNamesTheRest) {
  ClipOptions opts;
  opts.frames = 5;
  opts.width = 160;
  opts.height = 120;
  const QString folder = PathOf(QStringLiteral("batch"));
  const QString clip = Clip(QStringLiteral("batch/holiday.avi"), opts);
  Clip(QStringLiteral("batch/sub/inner.avi"), opts);
  Clip(QStringLiteral("batch/.hidden.avi"), opts);
  const QString text = Bytes(QStringLiteral("batch/notes.txt"), "not a video");
  const QString junk = Bytes(QStringLiteral("batch/junk.mpg"), RandomBytes(5000));
  // A named pipe with a video extension; together with the subfolder's clip and the hidden clip it
  // must stay out of the scan.
  ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.avi")).constData(), 0600), 0);

  const QStringList found = ScanSourceFolder(folder);
  // Name order, with the text file included: the scan leaves the extension rule to AddSources.
  EXPECT_EQ(found, QStringList({clip, junk, text}));

  OwnedList list;
  TFFDecoder decoder;
  int breaths = 0;
  QStringList beeps;
  // The first callback runs once for each of the three scanned names; the second gets only the
  // file whose probe failed, since the text file is turned away by its extension first.
  const AddOutcome outcome = AddSources(
      list.items, found, AddMode::Folder, decoder, [&] { ++breaths; },
      [&](const QString &path) { beeps << path; });
  ASSERT_EQ(list.items.size(), 1);
  EXPECT_EQ(list.items[0]->FileName, clip);
  EXPECT_EQ(outcome.added, 1);
  EXPECT_EQ(breaths, 3);
  EXPECT_EQ(beeps, QStringList{junk}) << "the text file is never probed";
  // Both skipped files share one message, in the scan's order rather than grouped by reason.
  EXPECT_EQ(UnrecognisedMessage(outcome.unrecognised),
            QStringLiteral("Orvanel Pro does not recognizing files (2):\r\r") + junk + "\r" + text +
                "\r");
  EXPECT_EQ(outcome.duplicates.Count(), 0);

  // The same folder again: everything known is a duplicate, before any other test.
  const AddOutcome again = AddSources(list.items, found, AddMode::Folder, decoder);
  EXPECT_EQ(list.items.size(), 1);
  EXPECT_EQ(again.duplicates.Count(), 1);
  EXPECT_EQ(again.unrecognised.Count(), 2);
}

TEST_F(SourceAddTest, AddingAFileTwiceKeepsOneRecord) {
  ClipOptions opts;
  opts.frames = 5;
  const QString clip = Clip(QStringLiteral("clip.avi"), opts);
  OwnedList list;
  TFFDecoder decoder;
  AddSources(list.items, {clip}, AddMode::Files, decoder);
  const AddOutcome second = AddSources(list.items, {clip}, AddMode::Files, decoder);
  EXPECT_EQ(list.items.size(), 1);
  EXPECT_EQ(DuplicateMessage(second.duplicates),
            QStringLiteral("Below file has been added to list, please don't repeat the adding."
                           "\r\r") +
                clip + "\r");
  // Identity is the exact name: another spelling of the same file is another record.
  const AddOutcome upper =
      AddSources(list.items, {PathOf(QStringLiteral("./clip.avi"))}, AddMode::Files, decoder);
  EXPECT_EQ(upper.added, 1);
}

TEST_F(SourceAddTest, TwelveUnreadableDroppedFiles) {
  QStringList dropped;
  for (int i = 1; i <= 12; ++i)
    dropped << Bytes(QStringLiteral("bad%1.mp4").arg(i, 2, 10, QLatin1Char('0')),
                     i % 2 ? QByteArray() : RandomBytes(3000, i));
  OwnedList list;
  TFFDecoder decoder;
  const AddOutcome outcome = AddSources(list.items, dropped, AddMode::Files, decoder);
  EXPECT_TRUE(list.items.isEmpty());
  const QString message = UnrecognisedMessage(outcome.unrecognised);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Orvanel Pro does not recognizing files (12):")));
  // Only bad01 to bad09 appear in the message; bad10 to bad12 are counted, not named.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(message.contains(dropped[i] + "\r"), i < 9) << i;
  EXPECT_TRUE(message.endsWith(QStringLiteral("\r......")));
}

TEST_F(SourceAddTest, FolderOfTwoHundredMostlyOtherFiles) {
  ClipOptions opts;
  opts.frames = 3;
  opts.width = 96;
  opts.height = 64;
  opts.audio = false;
  // Two real clips, 170 text files and 28 random-byte mkv files make 200 names, of which 198 are
  // unrecognised.
  for (int i = 0; i < 2; ++i) Clip(QStringLiteral("many/video%1.avi").arg(i), opts);
  for (int i = 0; i < 170; ++i)
    Bytes(QStringLiteral("many/doc%1.txt").arg(i, 3, 10, QChar('0')), "x");
  for (int i = 0; i < 28; ++i)
    Bytes(QStringLiteral("many/fake%1.mkv").arg(i, 2, 10, QChar('0')), RandomBytes(2000, i));
  const QStringList found = ScanSourceFolder(PathOf(QStringLiteral("many")));
  ASSERT_EQ(found.size(), 200);
  OwnedList list;
  TFFDecoder decoder;
  const AddOutcome outcome = AddSources(list.items, found, AddMode::Folder, decoder);
  EXPECT_EQ(list.items.size(), 2);
  EXPECT_EQ(outcome.unrecognised.Count(), 198);
  EXPECT_TRUE(UnrecognisedMessage(outcome.unrecognised).endsWith(QStringLiteral("\r......")));
}

} // namespace
} // namespace orv::test
