#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "core/app_state.h"
#include "effects/old_film.h"
#include "layers/layer.h"
#include "layers/text_layer_support.h"
#include "media/encoder_fixture.h"
#include "media/ff_decoder.h"
#include "support/picture_fixtures.h"
#include "watermark/compose_frame.h"

namespace orv {
namespace {

QImage Backdrop() {
  QImage frame(160, 120, QImage::Format_ARGB32);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, qRgb(x, y, 90));
  return frame;
}

// A moving, shadowed text: what an edit would visibly change.
TTextLayer *MovingText(const QString &text) {
  test::TextLayerPtr layer = test::NewTextLayer({text});
  layer->Settings.FontSize = 20;
  layer->Settings.Shadow = true;
  layer->Settings.KeyTime = 0;
  layer->AddKey();
  layer->Settings.PosX = 60;
  layer->Settings.KeyTime = 1'000'000;
  layer->AddKey();
  return layer.release();
}

// Every way the windows change a watermark, applied to the originals after the copy was taken.
void EditEverything(AppState &state) {
  auto *text = static_cast<TTextLayer *>(state.LayerList[0]);
  text->Lines = QStringList{"edited"};
  text->Settings.Color = 0x00FF00;
  text->Keys[1]->PosY = 80;
  text->Visible = !text->Visible;
  state.Effects.Mosaic = state.Effects.Mosaic == 0 ? 8 : 0;
  state.LayerList.insert(0, MovingText("added on top"));
  state.LayerList.takeLast()->Dispose();
}

TEST(FrameComposerTest, DrawsTheWatermarkAsItWasWhenMadeWhateverHappensToTheOriginals) {
  AppState state;
  EffectContext effects;
  state.LayerList = {MovingText("first"), MovingText("second")};
  state.Effects.Brightness = 30;
  FrameComposer composer(state.LayerList, state.Effects, {state.EffectBusy, effects});

  const auto draw = [&](FrameComposer &c, int64_t t) {
    QImage frame = Backdrop();
    c.Compose(frame, t, FrameHook::Encoder);
    return frame;
  };
  std::vector<QImage> before;
  for (int64_t t : {0, 500'000, 1'000'000}) before.push_back(draw(composer, t));

  EditEverything(state);
  state.ReleaseLayers();
  state.LayerList = {MovingText("replaced")};
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(draw(composer, int64_t(i) * 500'000), before[i]) << i;
  EXPECT_NE(before[0], Backdrop()) << "the copy draws something";
}

// The encoder's hook runs on the conversion's own thread; the window thread edits the
// layers meanwhile, as a user could with the batch in the tray. The output must be the one
// the watermark had when its task was queued, and the sanitizers must find no race.
class TaskComposersTest : public test::EncoderFixture {
protected:
  // The MD5 of every decoded picture of file, in order.
  static QStringList FrameDigests(const QString &file) {
    TFFDecoder decoder;
    QStringList digests;
    if (!decoder.LoadFile(file)) return digests;
    QImage picture;
    while (decoder.Decode(-1) && decoder.CopyPicture(picture)) {
      const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
      digests << QCryptographicHash::hash(QByteArrayView(rgb.constBits(), rgb.sizeInBytes()),
                                          QCryptographicHash::Md5)
                     .toHex();
    }
    return digests;
  }

  // Converts source with the watermark of state frozen at queue time; edits, when set,
  // changes the originals every few milliseconds until the conversion ends. Returns how many
  // edits fell while the encoder was working.
  int Convert(const QString &source, const QString &output, bool edits) {
    AppState state;
    EffectContext effects;
    state.LayerList = {MovingText("frozen"), MovingText("below")};
    state.Effects.Brightness = 30;
    TaskComposers composers({state.EffectBusy, effects});
    encoder_.OnVideoInputHook = [&](TVideoHookInfo &info) { composers.Compose(info); };
    ends_.clear();
    const int task = Add(source, output, " -c:v mpeg4 -qscale 2 -an", true);
    EXPECT_GE(task, 0) << encoder_.LastError().toStdString();
    composers.Queue(task, state.LayerList, state.Effects);

    int editsWhileWorking = 0;
    QTimer editor;
    editor.setInterval(3);
    QObject::connect(&editor, &QTimer::timeout, [&] {
      EditEverything(state);
      if (encoder_.Working()) ++editsWhileWorking;
    });
    if (edits) editor.start();
    EXPECT_TRUE(encoder_.StartTask());
    EXPECT_TRUE(RunToEnd());
    editor.stop();
    encoder_.OnVideoInputHook = nullptr;
    EXPECT_TRUE(encoder_.ClearTasks());
    return editsWhileWorking;
  }
};

TEST_F(TaskComposersTest, EditsWhileAConversionRunsChangeNothingInItsOutput) {
  test::ClipOptions clip;
  clip.width = 160;
  clip.height = 120;
  clip.durationSec = 3.0;
  clip.audio = false;
  const QString source = Clip("source.avi", clip);

  Convert(source, PathOf("untouched.avi"), false);
  const int edits = Convert(source, PathOf("edited.avi"), true);
  ASSERT_GT(edits, 0) << "the edits must fall while the conversion runs";

  const QStringList expected = FrameDigests(PathOf("untouched.avi"));
  ASSERT_EQ(expected.size(), 75);
  EXPECT_EQ(FrameDigests(PathOf("edited.avi")), expected);
}

TEST(TaskComposersHook, LeavesFramesOfTasksItNeverQueuedAlone) {
  std::mutex busy;
  EffectContext effects;
  TaskComposers composers({busy, effects});
  QList<TLayer *> layers{MovingText("x")};
  composers.Queue(1, layers, EffectSettings{});
  layers.takeFirst()->Dispose();

  TVideoHookInfo info;
  info.Bitmap = Backdrop();
  info.TaskIndex = 0;
  composers.Compose(info);
  EXPECT_EQ(info.Bitmap, Backdrop());
  EXPECT_FALSE(info.ChangedArea.has_value());

  info.TaskIndex = 1;
  composers.Compose(info);
  EXPECT_NE(info.Bitmap, Backdrop());
  ASSERT_TRUE(info.ChangedArea.has_value());
  EXPECT_FALSE(info.ChangedArea->isEmpty());

  composers.Clear();
  info.Bitmap = Backdrop();
  composers.Compose(info);
  EXPECT_EQ(info.Bitmap, Backdrop()) << "cleared";
}

// Copies of one animated picture layer share its decoded frames; two conversions drawing it at
// once on their own threads must each see exactly what one alone would.
TEST(FrameComposerTest, CopiesOfAnAnimatedPictureDrawAloneOrTogetherAlike) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ten.gif");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::GifOfColours(10, 4));
  }
  auto *picture = new TImageLayer(QImage(), path, QImage());
  ASSERT_TRUE(picture->Animated);
  picture->LoopAnimation = true;
  picture->Settings.ScaleW = picture->Settings.ScaleH = 200; // a 4 x 4 picture
  picture->Settings.Opacity = 255;
  picture->Settings.Rotation = 15;
  QList<TLayer *> layers{MovingText("over"), picture};
  std::mutex busy;
  EffectContext effects;

  constexpr int kFrames = 60;
  const auto run = [&](FrameComposer &composer, int offset, std::vector<QImage> &out) {
    for (int i = 0; i < kFrames; ++i) {
      QImage frame = Backdrop();
      composer.Compose(frame, int64_t(i + offset) * 33367, FrameHook::Encoder);
      out.push_back(frame);
    }
  };
  std::vector<QImage> aloneA, aloneB, togetherA, togetherB;
  {
    FrameComposer a(layers, EffectSettings{}, {busy, effects});
    run(a, 0, aloneA);
    FrameComposer b(layers, EffectSettings{}, {busy, effects});
    run(b, 7, aloneB);
  }
  {
    FrameComposer a(layers, EffectSettings{}, {busy, effects});
    FrameComposer b(layers, EffectSettings{}, {busy, effects});
    std::thread first([&] { run(a, 0, togetherA); });
    std::thread second([&] { run(b, 7, togetherB); });
    first.join();
    second.join();
  }
  for (TLayer *layer : layers) layer->Dispose();
  ASSERT_EQ(togetherA.size(), size_t(kFrames));
  ASSERT_EQ(togetherB.size(), size_t(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(togetherA[i], aloneA[i]) << i;
    EXPECT_EQ(togetherB[i], aloneB[i]) << i;
  }
  EXPECT_NE(aloneA[0], aloneA[kFrames - 1]) << "the picture must change over the frames";
}

} // namespace
} // namespace orv
