/*
 * Drives UpdateService end to end against the local HTTPS server. The fixture writes the signer's
 * public key into the program folder, points the ini's UpdateURL at the server, and fixes both
 * today and the user. RecordingPrompts stands in for every dialog and records what the service
 * tells, asks, opens and offers, so each case checks the prompts it saw. Folder digests taken
 * around each check show that a check writes nothing to the program folder.
 */
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/folders.h"
#include "folder_digest.h"
#include "test_https_server.h"
#include "test_signer.h"
#include "update/update_service.h"

namespace orv {
namespace {

using test::Route;

// A digest line; the check only reads it, nothing is downloaded here.
#define D "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 0"

// Each prompt appends its argument to a list; Ask returns answer, and OpenPage reports success
// every time.
struct RecordingPrompts : UpdatePrompts {
  QStringList told;
  QStringList asked;
  QList<QUrl> opened;
  QList<QList<UpdateFile>> windows;
  QList<SignedUpdateText> windowTexts;
  bool answer = true;

  void Tell(const QString &text) override { told << text; }
  bool Ask(const QString &text) override {
    asked << text;
    return answer;
  }
  bool OpenPage(const QUrl &url) override {
    opened << url;
    return true;
  }
  void ShowUpdateWindow(const QList<UpdateFile> &files,
                        const SignedUpdateText &signedText) override {
    windows << files;
    windowTexts << signedText;
  }
};

class UpdateServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(QDir().mkpath(program_ + "Data"));
    ASSERT_TRUE(QDir().mkpath(user_));
    QFile key(program_ + "update-key.pub");
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write(signer_.PublicPem());
    key.close();
    // The address goes into the ini; the ownership set below decides whether the service uses it.
    ASSERT_TRUE(ini_.WriteString("UpdateURL", server_.Url("/up.txt").toString()));
    // The address setting counts only for the owner of the program folder, never for root:
    // as root the checks are made for nobody, who then owns it.
    if (geteuid() == 0)
      ASSERT_EQ(::chown(QFile::encodeName(program_).constData(), kNobody, kNobody), 0);
    service_.SetUser(geteuid() == 0 ? kNobody : geteuid());
    UpdateNetworkSettings network;
    network.ssl = server_.ClientConfiguration();
    network.stallTimeoutMs = 400;
    service_.SetNetworkSettings(network);
    // A fixed today keeps expiry and day-counter results independent of the clock.
    service_.SetToday([] { return QDate(2026, 12, 17); });
  }

  void ServeText(const QByteArray &text) {
    server_.Set("/up.txt", Route{text});
    server_.Set("/up.txt.sig", Route{signer_.Sign(text)});
  }

  void Check(CheckMode mode) {
    QSignalSpy finished(&service_, &UpdateService::CheckFinished);
    // Check returns only after CheckFinished, so all prompts are recorded by the time a case
    // inspects them.
    ASSERT_TRUE(service_.CheckForUpdate(mode));
    ASSERT_TRUE(finished.wait(10000));
  }

  test::TestHttpsServer server_;
  test::TestSigner signer_;
  QTemporaryDir dir_;
  const QString program_ = dir_.path() + "/program/";
  const QString user_ = dir_.path() + "/user/";
  const SetupIni ini_{Folders{program_, user_}};
  static constexpr uid_t kNobody = 65534;
  RecordingPrompts prompts_;
  // ini_ needs program_ and user_, and service_ needs ini_ and prompts_, so these members must
  // keep this order.
  UpdateService service_{ini_, prompts_};
};

TEST_F(UpdateServiceTest, OutcomesOfTheCheck) {
  const QString link = QStringLiteral("https://orvanel.example/new.html");
  // The program is 5.1, so an equal or older text is no update, and the user is told only when the
  // check was asked for. The part before <link> is asked, and the link is opened only on OK and
  // only for a web address. A text without <download> gives no prompt. Files or folders that
  // cannot be used give kUnavailableMessage along with the question. A text with carriage returns
  // is refused before any question, and a missing text is silent unless the check was asked for.
  const struct {
    const char *name;
    QByteArray text; // empty: the server has no update text
    CheckMode mode;
    bool answer;
    QStringList told;
    QStringList asked;
    QList<QUrl> opened;
    QStringList destinations; // of the one update window shown; empty: none shown
  } cases[] = {
      {"equal version, automatic",
       "5.1\nexpires 2027-01-31\nM\n<download>\n<end>\n",
       CheckMode::Automatic,
       true,
       {},
       {},
       {},
       {}},
      {"equal version, asked",
       "5.1\nexpires 2027-01-31\nM\n<download>\n<end>\n",
       CheckMode::Interactive,
       true,
       {kNoUpdateMessage},
       {},
       {},
       {}},
      {"older text replayed",
       "4.9\nexpires 2027-01-31\nM\n<download>\nhttps://h/orvanel\n12345678\n" D "\n<end>\n",
       CheckMode::Interactive,
       true,
       {kNoUpdateMessage},
       {},
       {},
       {}},
      {"link, OK",
       "5.2\nexpires 2027-01-31\nSee the "
       "page.<link>https://orvanel.example/new.html\n<download>\n<end>\n",
       CheckMode::Automatic,
       true,
       {},
       {"See the page."},
       {QUrl(link)},
       {}},
      {"link, Cancel",
       "5.2\nexpires 2027-01-31\nSee the "
       "page.<link>https://orvanel.example/new.html\n<download>\n<end>\n",
       CheckMode::Interactive,
       false,
       {},
       {"See the page."},
       {},
       {}},
      {"link that is no web address",
       "5.2\nexpires 2027-01-31\nM<link>file:///etc/passwd\n<download>\n<end>\n",
       CheckMode::Interactive,
       true,
       {},
       {"M"},
       {},
       {}},
      {"no download tag, asked",
       "5.2\nexpires 2027-01-31\nNews only.\n",
       CheckMode::Interactive,
       true,
       {},
       {},
       {},
       {}},
      {"two files",
       "5.2\nexpires 2027-01-31\nNew.\n<download>\nhttps://h/u/orvanel\n12345678\n" D
       "\nhttps://h/u/a.bin\n12345678\\Data\n" D "\n<"
       "end>\n",
       CheckMode::Automatic,
       true,
       {},
       {"New.\n"},
       {},
       {"orvanel", "Data/a.bin"}},
      {"eight-character destination",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n",
       CheckMode::Interactive,
       true,
       {},
       {"M\n"},
       {},
       {"x.bin"}},
      {"new folder",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGHnew\\sub\n" D "\n<end>\n",
       CheckMode::Interactive,
       true,
       {},
       {"M\n"},
       {},
       {"new/sub/x.bin"}},
      {"user declines",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n",
       CheckMode::Interactive,
       false,
       {},
       {"M\n"},
       {},
       {}},
      {"carriage returns",
       "5.2\r\nexpires 2027-01-31\r\nM\r\n<download>\r\nhttps://h/x.bin\r\nABCDEFGH\r\n<end>\r\n",
       CheckMode::Interactive,
       true,
       {kUnavailableMessage},
       {},
       {},
       {}},
      {"parent folder",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH..\\..\\bin\n" D
       "\n<end>\n",
       CheckMode::Automatic,
       true,
       {kUnavailableMessage},
       {"M\n"},
       {},
       {}},
      {"absolute folder",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\\\\usr\\bin\n" D
       "\n<end>\n",
       CheckMode::Automatic,
       true,
       {kUnavailableMessage},
       {"M\n"},
       {},
       {}},
      {"file without its digest",
       "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n<end>\n",
       CheckMode::Interactive,
       true,
       {kUnavailableMessage},
       {"M\n"},
       {},
       {}},
      {"no text, automatic", "", CheckMode::Automatic, true, {}, {}, {}, {}},
      {"no text, asked", "", CheckMode::Interactive, true, {kNetworkMessage}, {}, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Reset by assignment, so the object service_ was given keeps recording.
    prompts_ = RecordingPrompts();
    prompts_.answer = c.answer;
    if (c.text.isEmpty()) {
      server_.Set("/up.txt", Route{{}, 404});
    } else {
      ServeText(c.text);
    }
    const QByteArray digest = test::FolderDigest(program_);
    Check(c.mode);
    EXPECT_EQ(prompts_.told, c.told);
    EXPECT_EQ(prompts_.asked, c.asked);
    EXPECT_EQ(prompts_.opened, c.opened);
    if (c.destinations.isEmpty()) {
      EXPECT_TRUE(prompts_.windows.isEmpty());
    } else {
      ASSERT_EQ(prompts_.windows.size(), 1);
      QStringList destinations;
      for (const UpdateFile &file : prompts_.windows[0])
        destinations << file.destination.mid(program_.size());
      EXPECT_EQ(destinations, c.destinations);
      EXPECT_EQ(prompts_.windowTexts[0].text, c.text) << "handed on for the updater";
      // Ed25519 signatures are deterministic, so signing the text again must give the same bytes
      // the service kept.
      EXPECT_EQ(prompts_.windowTexts[0].signature, signer_.Sign(c.text));
      for (const UpdateFile &file : prompts_.windows[0]) {
        // D's first 64 characters are the digest and its last field is the size, 0, so every
        // listed file carries both as read.
        EXPECT_EQ(file.sha256.toHex(), QByteArray(D).left(64));
        EXPECT_EQ(file.size, 0);
      }
    }
    EXPECT_EQ(test::FolderDigest(program_), digest) << "the check itself writes nothing there";
  }
}

TEST_F(UpdateServiceTest, OnlyWellFormedNewerTextsBeforeTheirExpiryAreOffered) {
  // Today is 2026-12-17 and the program is 5.1.
  const QByteArray files = "M\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n";
  const QByteArray fresh = "\nexpires 2027-01-31\n";
  // Versions compare part by part as numbers, so 5.10 and 5.1.1 both beat 5.1, and an expiry on
  // the fixed today still counts. Only plain dot-separated digits make a version: exponents,
  // signs, commas, spaces, trailing letters and empty parts each cause a refusal.
  const struct {
    const char *name;
    QByteArray text;
    bool offered;
  } cases[] = {
      {"5.10 after 5.1", "5.10" + fresh + files, true},
      {"5.1.1 after 5.1", "5.1.1" + fresh + files, true},
      {"6 after 5.1", "6" + fresh + files, true},
      {"expires today", "5.2\nexpires 2026-12-17\n" + files, true},
      {"expired yesterday", "5.2\nexpires 2026-12-16\n" + files, false},
      {"no expiry", "5.2\n" + files, false},
      {"expiry not a date", "5.2\nexpires 2026-13-01\n" + files, false},
      {"1e9", "1e9" + fresh + files, false},
      {"+7", "+7" + fresh + files, false},
      {"5,2", "5,2" + fresh + files, false},
      {"leading space", " 5.2" + fresh + files, false},
      {"5.2x", "5.2x" + fresh + files, false},
      {"empty part", "5..2" + fresh + files, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prompts_ = RecordingPrompts();
    ServeText(c.text);
    Check(CheckMode::Interactive);
    EXPECT_EQ(prompts_.windows.size(), c.offered ? 1 : 0);
    EXPECT_EQ(prompts_.asked, c.offered ? QStringList{"M\n"} : QStringList());
    // A refused text is neither asked about nor shown; the user is told it is unavailable.
    EXPECT_EQ(prompts_.told, c.offered ? QStringList() : QStringList{kUnavailableMessage});
  }
}

TEST_F(UpdateServiceTest, AddressSettingCountsOnlyForTheOwnerOfTheProgramFolder) {
  // SetUp made this user the folder's owner: the test user, or kNobody when run as root.
  const uid_t owner = geteuid() == 0 ? kNobody : geteuid();
  EXPECT_EQ(service_.UpdateUrl(), server_.Url("/up.txt"));
  // Root and any other user get kDefaultUpdateUrl whatever the ini says.
  service_.SetUser(0);
  EXPECT_EQ(service_.UpdateUrl(), QUrl(kDefaultUpdateUrl)) << "never for root";
  service_.SetUser(owner + 1);
  EXPECT_EQ(service_.UpdateUrl(), QUrl(kDefaultUpdateUrl)) << "never for another user";
}

TEST_F(UpdateServiceTest, UntrustedTextIsNeverOffered) {
  const QByteArray text =
      "5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n";
  // Changing one word of the text breaks its signature, and even an automatic check then reports
  // it unavailable.
  server_.Set("/up.txt", Route{QByteArray(text).replace("x.bin", "y.bin")});
  server_.Set("/up.txt.sig", Route{signer_.Sign(text)});
  Check(CheckMode::Automatic);
  EXPECT_EQ(prompts_.told, QStringList{kUnavailableMessage});
  EXPECT_TRUE(prompts_.asked.isEmpty());

  prompts_ = RecordingPrompts();
  ServeText(text);
  // Plain http to the loopback address is refused because these settings never set
  // allowLoopbackHttp, so a check that was asked for reports a network failure.
  ASSERT_TRUE(ini_.WriteString("UpdateURL", "http://127.0.0.1:1/up.txt"));
  Check(CheckMode::Interactive);
  EXPECT_EQ(prompts_.told, QStringList{kNetworkMessage});
}

TEST_F(UpdateServiceTest, BusyWhileFetchingAndOnlyAskedChecksShowTheHourglass) {
  ServeText("5.1\nexpires 2027-01-31\n");
  QSignalSpy busy(&service_, &UpdateService::BusyChanged);
  for (const CheckMode mode : {CheckMode::Automatic, CheckMode::Interactive}) {
    // Clears the spy so that each mode's two changes are counted alone.
    busy.clear();
    QSignalSpy finished(&service_, &UpdateService::CheckFinished);
    ASSERT_TRUE(service_.CheckForUpdate(mode));
    EXPECT_TRUE(service_.Busy());
    // A second request is turned down while a check is busy.
    EXPECT_FALSE(service_.CheckForUpdate(mode)) << "one check at a time";
    // The override cursor is set only for a check that was asked for, and it is cleared when the
    // check finishes.
    EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr, mode == CheckMode::Interactive);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(service_.Busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(busy.size(), 2);
    EXPECT_TRUE(busy[0][0].toBool());
    EXPECT_FALSE(busy[1][0].toBool());
  }
}

TEST_F(UpdateServiceTest, DayCounterStartsTheAutomaticCheckWhenDue) {
  ServeText("5.1\nexpires 2027-01-31\n");
  const struct {
    int autoupdata;
    bool updata;
    int requests;
  } cases[] = {{0, true, 1}, {0, false, 0}, {1, true, 0}};
  // before holds the running request total, since the server counts across cases.
  int before = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoupdata << " " << c.updata);
    ASSERT_TRUE(ini_.WriteInt("Autoupdata", c.autoupdata));
    ASSERT_TRUE(ini_.WriteBool("Updata", c.updata));
    ASSERT_TRUE(ini_.WriteString("Date", "2010-02-02"));
    ASSERT_TRUE(ini_.WriteInt("Date_count", 0));
    QSignalSpy finished(&service_, &UpdateService::CheckFinished);
    service_.RunDayCounter();
    // Only a started check emits CheckFinished, so no wait is made when none is expected.
    if (c.requests > 0) ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server_.Requests("/up.txt") - before, c.requests);
    before = server_.Requests("/up.txt");
    EXPECT_TRUE(prompts_.told.isEmpty()) << "an automatic check says nothing about no update";
    // Every case stores the fixed today, whether or not a check ran.
    EXPECT_EQ(ini_.Date(), "2026-12-17");
  }
}

TEST_F(UpdateServiceTest, ReadOnlyProgramFolderOffersTheProductPage) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ServeText("5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n");
  // A program folder this user cannot write gets the product page instead of an update window.
  ASSERT_TRUE(QFile::setPermissions(program_, QFile::ReadOwner | QFile::ExeOwner));
  Check(CheckMode::Interactive);
  // Write permission comes back before the expectations, so QTemporaryDir can remove the folder
  // even if one of them fails.
  QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_TRUE(prompts_.windows.isEmpty());
  EXPECT_EQ(prompts_.opened, QList<QUrl>{QUrl(ini_.LatestVersionPage())});
}

// An installed layout belongs to whoever installed it, even where this user could write.
TEST_F(UpdateServiceTest, AnInstalledLayoutOffersTheProductPage) {
  ServeText("5.2\nexpires 2027-01-31\nM\n<download>\nhttps://h/x.bin\nABCDEFGH\n" D "\n<end>\n");
  // An empty marker file is enough: its presence alone marks the layout as installed.
  QFile marker(program_ + kInstalledLayoutMarker);
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  Check(CheckMode::Interactive);
  EXPECT_TRUE(prompts_.windows.isEmpty()) << "no update window: nothing is downloaded";
  EXPECT_EQ(prompts_.opened, QList<QUrl>{QUrl(ini_.LatestVersionPage())});
}

} // namespace
} // namespace orv
