/*
 * Tests how pictures stored turned or mirrored, with a display matrix, are put upright.
 * TurnOfMatrix must map libavutil display matrices to a PictureTurn, and UprightTurner must move
 * the samples of the first plane to match. The fixture's tests make turned clips with
 * MakeTurnedClip. They check that the decoder, the information window, conversions and the player
 * all present the upright size, with the marker in its upright place. A re-encode must write no
 * matrix, while a stream copy keeps it.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "media/ff_info.h"
#include "media/ff_player.h"
#include "media/upright.h"
#include "support/turned_clip.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace orv::test {
namespace {

class UprightTest : public EncoderFixture {
protected:
  // A failure to make the clip is a non-fatal expectation, and the path is returned anyway.
  QString Turned(const ClipTurn &turn, const QString &name) {
    const QString path = PathOf(name);
    QString error;
    EXPECT_TRUE(MakeTurnedClip(path, turn, 1.0, &error)) << error.toStdString();
    return path;
  }
  // The upright display size each turned clip should show as.
  static QSize Shown(const ClipTurn &turn) {
    return turn.portrait ? QSize(180, 320) : QSize(320, 180);
  }
  // Whether the picture stream of a file carries a display matrix.
  static bool HasMatrix(const QString &path) {
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
      return false;
    bool found = false;
    if (avformat_find_stream_info(fmt, nullptr) >= 0)
      for (unsigned i = 0; i < fmt->nb_streams; ++i)
        found |=
            av_stream_get_side_data(fmt->streams[i], AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
    avformat_close_input(&fmt);
    return found;
  }
  // Gives a null image if the load, the decode or the copy fails.
  static QImage FirstPicture(const QString &path) {
    TFFDecoder decoder;
    QImage picture;
    if (!decoder.LoadFile(path) || !decoder.Decode(-1) || !decoder.CopyPicture(picture)) return {};
    return picture;
  }
};

TEST(PictureTurnTest, MatricesGiveTheirQuarterTurnsAndMirrors) {
  struct Case {
    double degrees; // clockwise, as the library's setter takes them
    bool hflip, vflip;
    PictureTurn turn;
  } cases[] = {
      {0, false, false, {}},
      {90, false, false, {true, false, true}},
      {-90, false, false, {true, true, false}},
      {180, false, false, {false, true, true}},
      {0, true, false, {false, true, false}},
      {0, false, true, {false, false, true}},
      {90, true, false, {true, false, false}},
      {89.6, false, false, {true, false, true}}, // rounding in the file
  };
  // Each matrix is built with libavutil's rotation setter and flip, and TurnOfMatrix must map it
  // to the listed turn. The 89.6 degree case must give the same result as 90.
  for (const Case &c : cases) {
    int32_t matrix[9];
    av_display_rotation_set(matrix, c.degrees);
    av_display_matrix_flip(matrix, c.hflip, c.vflip);
    const PictureTurn turn = TurnOfMatrix(matrix);
    EXPECT_EQ(turn, c.turn) << c.degrees << " " << c.hflip << c.vflip;
  }
  // Only the last element is set, so the matrix holds no rotation part and must give no turn.
  const int32_t flat[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1 << 30};
  EXPECT_TRUE(TurnOfMatrix(flat).IsNone());
}

TEST(PictureTurnTest, EveryPlaneOfEachFormatIsTurnedAndTheFormatKeptWhereItCan) {
  // A 6x4 picture whose every sample tells where it came from.
  struct Case {
    AVPixelFormat format;
    PictureTurn turn;
    AVPixelFormat comesOut;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, {true, true, false}, AV_PIX_FMT_YUV420P},
      {AV_PIX_FMT_NV12, {true, false, true}, AV_PIX_FMT_NV12},
      {AV_PIX_FMT_YUV420P10LE, {false, true, true}, AV_PIX_FMT_YUV420P10LE},
      {AV_PIX_FMT_YUV422P, {false, true, false}, AV_PIX_FMT_YUV422P},
      {AV_PIX_FMT_YUV422P, {true, true, false}, AV_PIX_FMT_YUV444P},
      {AV_PIX_FMT_YUYV422, {false, true, true}, AV_PIX_FMT_YUV444P},
      {AV_PIX_FMT_BGRA, {true, false, false}, AV_PIX_FMT_BGRA},
      {AV_PIX_FMT_RGB24, {true, true, true}, AV_PIX_FMT_RGB24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(av_get_pix_fmt_name(c.format));
    FramePtr in(av_frame_alloc());
    in->format = c.format;
    in->width = 6;
    in->height = 4;
    // A 4:3 sample aspect must come out as 3:4 after a transposing turn. Only the numerator is
    // checked.
    in->sample_aspect_ratio = {4, 3};
    in->pts = 77;
    ASSERT_GE(av_frame_get_buffer(in.get(), 0), 0);
    UprightTurner turner(c.turn);
    EXPECT_EQ(turner.OutputFormat(c.format), c.comesOut);
    // The luma (or first) plane: each sample its own position, one byte per row and column.
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(c.format);
    // step is the number of bytes between samples of the first component. Every byte of a sample
    // gets the same value, so a wide or packed sample can be read back at its first byte.
    const int step = desc->comp[0].step;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6 * step; ++x)
        in->data[0][y * in->linesize[0] + x] = uint8_t(y * 16 + x / step);
    const FramePtr out = turner.Upright(in.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format, c.comesOut);
    EXPECT_EQ(out->pts, 77);
    const QSize size = c.turn.Upright(QSize(6, 4));
    ASSERT_EQ(QSize(out->width, out->height), size);
    EXPECT_EQ(out->sample_aspect_ratio.num, c.turn.Transposed ? 3 : 4);
    // When the format changed, the samples went through a conversion first, so their values cannot
    // be traced.
    if (c.comesOut != c.format) continue; // converted first: the samples are no longer ours
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        // Maps each output position back to its source position. For a transposed turn with FlipX,
        // output (1,0) comes from column 5, row 1, so it must hold 21.
        int col = c.turn.Transposed ? y : x, row = c.turn.Transposed ? x : y;
        if (c.turn.FlipX) col = 5 - col;
        if (c.turn.FlipY) row = 3 - row;
        EXPECT_EQ(out->data[0][y * out->linesize[0] + x * step], row * 16 + col) << x << "," << y;
      }
  }
}

TEST_F(UprightTest, TurnedClipsAreProbedAndDecodedUpright) {
  for (const ClipTurn &turn : kClipTurns) {
    SCOPED_TRACE(turn.name);
    const QString path = Turned(turn, QString::fromLatin1(turn.name) + ".mp4");
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path));
    const QSize shown = Shown(turn);
    EXPECT_EQ(QSize(decoder.VideoStreamInfo().Width, decoder.VideoStreamInfo().Height), shown);
    EXPECT_NEAR(decoder.VideoStreamInfo().DisplayAspectRatio,
                double(shown.width()) / shown.height(), 0.01);
    EXPECT_TRUE(decoder.GetFileInfoText().contains(
        QStringLiteral(", %1x%2 ").arg(shown.width()).arg(shown.height())))
        << decoder.GetFileInfoText().toStdString();
    QImage picture;
    ASSERT_TRUE(decoder.Decode(-1));
    ASSERT_TRUE(decoder.CopyPicture(picture));
    EXPECT_EQ(picture.size(), shown);
    EXPECT_TRUE(MarkerOnlyAt(picture, turn.marker));
    // After switching the hook depth to 24 bits, a seek and a second decode must also be upright.
    // The picture is converted to RGB32 before the marker check.
    decoder.SetHookBitsPixel(24);
    ASSERT_TRUE(decoder.Seek(500000) && decoder.Decode(-1) && decoder.CopyPicture(picture));
    EXPECT_TRUE(MarkerOnlyAt(picture.convertToFormat(QImage::Format_RGB32), turn.marker));
    VideoInfoFacts facts; // the information window
    // The information window's resolution text must also give the upright size.
    ASSERT_TRUE(ReadVideoInfo(decoder, path, facts));
    EXPECT_EQ(facts.Resolution,
              QStringLiteral("%1 X %2 pixels").arg(shown.width()).arg(shown.height()));
  }
}

TEST_F(UprightTest, ConversionDrawsOnTheUprightPictureAndWritesNoMatrix) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pixel work on the test's own thread: the run under the address sanitizer "
                  "covers it, and under the thread sanitizer it outlasts its time limits";
#endif
  // A green 16x16 square at the top-left. Pixel (6,6) falls inside it, so that pixel being green
  // shows the hook drew on the upright picture.
  encoder_.OnVideoInputHook = [](TVideoHookInfo &info) {
    QPainter(&info.Bitmap).fillRect(0, 0, 16, 16, Qt::green);
  };
  struct Way {
    const char *name, *text;
  } ways[] = {{"pixels", " -c:v mpeg4 -q:v 2 -an"}, {"bgra", " -c:v ffv1 -pix_fmt bgr0 -an"}};
  for (const ClipTurn &turn : kClipTurns) {
    const QString source = Turned(turn, QString::fromLatin1(turn.name) + ".mp4");
    for (const Way &way : ways) {
      SCOPED_TRACE(std::string(turn.name) + " " + way.name);
      const QString output = PathOf(QStringLiteral("%1 %2.mkv").arg(turn.name, way.name));
      ASSERT_TRUE(Convert(source, output, way.text, true).Completed);
      const OutputView view = ReadOutput(output);
      EXPECT_EQ(QSize(view.width, view.height), Shown(turn));
      EXPECT_FALSE(HasMatrix(output));
      const QImage picture = FirstPicture(output);
      EXPECT_TRUE(MarkerOnlyAt(picture, turn.marker));
      ASSERT_FALSE(picture.isNull());
      EXPECT_GT(qGreen(picture.pixel(6, 6)), 180) << "the hook's top-left is the upright one";
      EXPECT_LT(qRed(picture.pixel(6, 6)), 80);
    }
  }
}

TEST_F(UprightTest, ACopiedPictureStreamKeepsItsMatrix) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a copy on the test's own thread, covered under the address sanitizer; under "
                  "the thread sanitizer its clip, made by the ffmpeg tool in a forked child, "
                  "leaves reports on the encoder's lock";
#endif
  const QString source = Turned(kClipTurns[0], "copied.mp4");
  const QString output = PathOf("copied out.mp4");
  // A stream copy cannot turn the pixels, so the output keeps the source's matrix, and the decoder
  // must still show the marker upright.
  ASSERT_TRUE(Convert(source, output, " -c:v copy -an").Completed);
  EXPECT_TRUE(HasMatrix(output)) << "its pictures are still stored sideways";
  EXPECT_TRUE(MarkerOnlyAt(FirstPicture(output), kClipTurns[0].marker));
}

TEST_F(UprightTest, ThePlayerShowsAndHooksTheUprightPicture) {
  const ClipTurn &turn = kClipTurns[4];
  TFFPlayer player;
  QSize opened;
  QObject::connect(&player, &TFFPlayer::FileOpened, [&](qint64, QSize size) { opened = size; });
  int shown = 0;
  QObject::connect(&player, &TFFPlayer::FrameShown, [&] { ++shown; });
  QSize hooked;
  // Records the size of each frame the player hands to the hook, which must be the upright size.
  player.SetVideoHook([&hooked](QImage &frame, int64_t, bool &) { hooked = frame.size(); });
  player.Open(Turned(turn, "played.mp4"));
  // Waits up to 20000 ms for at least two frames before pausing and reading the screen frame.
  QTRY_VERIFY_WITH_TIMEOUT(shown >= 2, 20000);
  player.Pause();
  EXPECT_EQ(opened, Shown(turn));
  const QImage screen = player.ScreenFrame();
  EXPECT_EQ(screen.size(), Shown(turn));
  EXPECT_TRUE(MarkerOnlyAt(screen, turn.marker));
  player.Stop();
  EXPECT_EQ(hooked, Shown(turn));
}

} // namespace
} // namespace orv::test
