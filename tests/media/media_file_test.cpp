#include "media/media_file.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "media/ff_player.h"
#include "platform/native_name.h"
#include "support/byte_names.h"

namespace orv::test {
namespace {

// Sanitizer builds decode slowly; waits are long, and nothing asserts on speed.
constexpr int kWaitMs = 20000;

// Relative names are read against the working folder; the test's own, while it lives.
class WorkingFolder {
public:
  explicit WorkingFolder(const QString &path) : previous_(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(path));
  }
  ~WorkingFolder() { QDir::setCurrent(previous_); }
  WorkingFolder(const WorkingFolder &) = delete;
  WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
  QString previous_;
};

class MediaFileTest : public EncoderFixture {};

// A name with a colon is a file name to every way into a file, also where it reads like a
// protocol and also when it is relative to the working folder; so is a name whose bytes are
// not UTF-8 (Linux names are bytes), which Qt's own conversions would change.
TEST_F(MediaFileTest, NamesWithAColonAreFilesToProbingConversionAndPlayer) {
  ClipOptions opts;
  opts.frames = 5;
  opts.audio = false;
  opts.videoCodec = "mpeg4";
  const struct {
    const char *name;
    bool relative;
  } cases[] = {
      {"a:b.mp4", false},   {"a:b.mp4", true},           {"http:x.mp4", false},
      {"http:x.mp4", true}, {"caf\xe9 \xff.mp4", false}, {"caf\xe9 \xff.mp4", true},
  };
  WorkingFolder working(dir_.path());
  const auto cleanup = qScopeGuard([this] { EmptyFolder(dir_.path()); });
  TFFPlayer player;
  int output = 0;
  for (const auto &c : cases) {
    const QString name = NameFromNative(c.name);
    SCOPED_TRACE(std::string(c.name) + (c.relative ? " (relative)" : " (absolute)"));
    // Made under a plain name, then given its own, byte for byte.
    const QString path = PathOf(name);
    if (::access(NativeName(path).constData(), F_OK) != 0)
      ASSERT_EQ(
          ::rename(NativeName(Clip("made.mp4", opts)).constData(), NativeName(path).constData()),
          0);
    const QString given = c.relative ? name : path;

    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(given)) << decoder.LastError().toStdString();
    EXPECT_EQ(decoder.VideoStreamInfo().Width, 320);
    EXPECT_TRUE(decoder.Decode(-1));

    const QString converted = PathOf(QStringLiteral("out-%1.mkv").arg(++output));
    const TTerminateInfo end = Convert(given, converted, " -c:v mpeg4 -an");
    EXPECT_TRUE(end.Completed) << end.ErrorText.toStdString();
    EXPECT_FALSE(end.Damaged) << end.ErrorText.toStdString();
    EXPECT_EQ(ReadOutput(converted).videoPackets, 5);

    QSignalSpy opened(&player, &TFFPlayer::FileOpened);
    QSignalSpy failed(&player, &TFFPlayer::OpenFailed);
    player.Open(given);
    QTRY_VERIFY_WITH_TIMEOUT(opened.count() + failed.count() > 0, kWaitMs);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(failed.count(), 0) << (failed.isEmpty() ? std::string()
                                                      : failed[0][0].toString().toStdString());
    player.Stop();
  }
}

TEST_F(MediaFileTest, OpenPolicyAndItsRefusals) {
  ClipOptions opts;
  opts.frames = 3;
  const QString clip = Clip("clip.avi", opts);
  const QString wave = Clip("sound.wav", [] {
    ClipOptions sound;
    sound.video = false;
    return sound;
  }());
  const struct {
    const char *what;
    QString path;
    const char *forced; // "-f"
    bool interrupted;
    bool regularOnly;
    bool opens;
    MediaOpenError::Step step; // when it does not
    const char *format;        // when it does
    bool video;
  } cases[] = {
      {"found from the content", clip, "", false, false, true, {}, "avi", true},
      {"a forced demuxer", clip, "avi", false, false, true, {}, "avi", true},
      {"only sound: no picture stream", wave, "", false, false, true, {}, "wav", false},
      {"an unknown forced demuxer", clip, "no-such-demuxer", false, false, false,
       MediaOpenError::UnknownFormat, "", false},
      {"a forced demuxer the file does not fit", clip, "wav", false, false, false,
       MediaOpenError::Open, "", false},
      {"an open that is interrupted at once", clip, "", true, false, false, MediaOpenError::Open,
       "", false},
      {"a missing file", PathOf("missing.avi"), "", false, false, false, MediaOpenError::Open, "",
       false},
      {"a missing file, when only regular files will do", PathOf("missing.avi"), "", false, true,
       false, MediaOpenError::Open, "", false},
      {"a folder, when only regular files will do", dir_.path(), "", false, true, false,
       MediaOpenError::NotAFile, "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MediaOpenOptions options;
    options.ForcedFormat = QString::fromLatin1(c.forced);
    if (c.interrupted) options.Interrupted = [] { return true; };
    options.RegularFileOnly = c.regularOnly;
    MediaFile file;
    MediaOpenError error;
    const bool opened = file.Open(c.path, options, error);
    ASSERT_EQ(opened, c.opens) << error.Reason.toStdString();
    EXPECT_EQ(file.IsOpen(), c.opens);
    if (!opened) {
      EXPECT_EQ(error.At, c.step) << error.Reason.toStdString();
      // The system's own reason, whichever check met the missing file.
      if (c.path.endsWith("missing.avi"))
        EXPECT_TRUE(error.Reason.startsWith("No such file or directory"))
            << error.Reason.toStdString();
      continue;
    }
    EXPECT_STREQ(file.Format()->iformat->name, c.format);
    EXPECT_EQ(file.VideoStream() >= 0, c.video);
    EXPECT_GE(file.AudioStream(), 0);
    // A moved file reads on.
    MediaFile moved = std::move(file);
    PacketPtr packet(av_packet_alloc());
    QStringList complaints{"stale"};
    EXPECT_GE(moved.ReadPacket(packet.get(), &complaints), 0);
    EXPECT_TRUE(complaints.isEmpty()) << "a whole file has nothing to complain of";
  }
}

// A source that is a playlist or a list of files, whatever its name, reads nothing but
// itself: a file beside it the user never named does not reach probing, the player or an
// output.
TEST_F(MediaFileTest, PlaylistsAndListsOfFilesReadNoOtherFile) {
  ClipOptions opts;
  opts.durationSec = 1;
  opts.width = 160;
  opts.height = 120;
  Clip("secret.ts", opts);
  Clip("secret.avi", opts);
  const struct {
    const char *what;
    const char *name;
    QByteArray text;
  } cases[] = {
      {"an HLS playlist named .mp4", "playlist.mp4",
       "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nsecret.ts\n#EXT-X-ENDLIST\n"},
      {"a concatenation list named .mp4", "list.mp4", "ffconcat version 1.0\nfile secret.avi\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString source = Bytes(c.name, c.text);
    MediaFile file;
    MediaOpenError error;
    EXPECT_FALSE(file.Open(source, MediaOpenOptions{}, error));
    EXPECT_TRUE(error.Reason.contains("refers to other files")) << error.Reason.toStdString();
    TFFDecoder probe;
    EXPECT_FALSE(probe.LoadFile(source));
    const QString output = PathOf(QStringLiteral("out-%1.avi").arg(c.name));
    EXPECT_LT(Add(source, output, " -c:v mpeg4"), 0) << "the encoder takes it as a task";
    EXPECT_TRUE(encoder_.LastError().contains("refers to other files"))
        << encoder_.LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
  }
}

// Only a caller that asks has a name read as a protocol.
TEST_F(MediaFileTest, ANameIsAProtocolOnlyWhenTheCallerAsks) {
  ClipOptions opts;
  opts.video = false;
  opts.durationSec = 0.05;
  opts.sampleRate = 8000;
  opts.channels = 1;
  const QString wave = Clip("a:b.wav", opts);
  const QString dataUrl = "data:audio/wav;base64," + QString::fromLatin1(ReadAll(wave).toBase64());
  WorkingFolder working(dir_.path());
  const struct {
    QString name;
    MediaAccess access;
    bool opens;
  } cases[] = {
      {"a:b.wav", MediaAccess::LocalFile, true},
      {"a:b.wav", MediaAccess::AnyProtocol, false}, // protocol "a"
      {dataUrl, MediaAccess::LocalFile, false},     // no such file
      {dataUrl, MediaAccess::AnyProtocol, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.left(24).toStdString() +
                 (c.access == MediaAccess::LocalFile ? " as a local file" : " as any protocol"));
    MediaOpenOptions options;
    options.Access = c.access;
    MediaFile file;
    MediaOpenError error;
    EXPECT_EQ(file.Open(c.name, options, error), c.opens) << error.Reason.toStdString();
    if (c.opens) {
      EXPECT_STREQ(file.Format()->iformat->name, "wav");
    }
  }
}

} // namespace
} // namespace orv::test
