#include "effects/old_film.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/rounding.h"
#include "layers/compositing.h"

namespace orv {

void TOLDLine::Draw(QImage &bitmap) {
  if (!bitmap.isNull() && bitmap.format() == QImage::Format_BGR888) {
    const int64_t column = RoundHalfEven(X);
    if (column >= 0 && column < bitmap.width()) {
      const uint8_t b = uint8_t(PenColor >> 16), g = uint8_t(PenColor >> 8), r = uint8_t(PenColor);
      for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t *px = bitmap.scanLine(y) + 3 * column;
        px[0] = b, px[1] = g, px[2] = r;
      }
    }
  }
  X += Drift;
  Life -= 1;
  if (Life <= 0) Finished = true;
}

std::unique_ptr<TOLDLine> NewScratch(int width, EffectRandom &random) {
  auto line = std::make_unique<TOLDLine>();
  line->X = random.Below(uint32_t(std::max(width, 1)));
  line->PenColor = 0;
  line->Drift = (int(random.Below(10)) - 5) / 5.0;
  line->Life = 10 + int(random.Below(90));
  line->Finished = false;
  return line;
}

void NewScratches(TScratchList &list, int count, int width, EffectRandom &random) {
  list.clear();
  for (int i = 0; i < count; ++i) list.push_back(NewScratch(width, random));
}

bool NextClipPicture(OldFilmClip &clip, QImage &picture) {
  // Two rewinds are enough for any clip that has a picture at all; a clip that never
  // decodes must not hang the conversion thread.
  for (int round = 0; round < 3; ++round) {
    clip.Decode(); // every other clip picture is dropped
    if (clip.Decode()) return clip.CopyPicture(picture) && !picture.isNull();
    if (clip.AtEnd()) clip.Seek(0);
  }
  return false;
}

namespace {

// One byte a scratch covered, with the frame's value it hid.
struct HiddenByte {
  int64_t offset;
  uint8_t original;
};

// The speckle step copies W*H randomly chosen bytes (positions 0 .. 3*W*H - 1 of the
// buffer) from the frame into the scratched picture. Only scratch bytes differ between the
// two, so only draws that land on them matter: their number is binomial and each lands
// uniformly on one of them. Same distribution, without two million random writes.
void Speckle(QImage &work, const std::vector<HiddenByte> &hidden, EffectRandom &random) {
  if (hidden.empty()) return;
  const int64_t span = 3 * int64_t(work.width()) * work.height();
  const int64_t draws = (span - 1) / 3 + 1;
  std::binomial_distribution<int64_t> hits(draws, double(hidden.size()) / double(span));
  const int64_t n = hits(random);
  uint8_t *bytes = work.bits();
  for (int64_t i = 0; i < n; ++i) {
    const HiddenByte &b = hidden[random.Below(uint32_t(hidden.size()))];
    bytes[b.offset] = b.original;
  }
}

} // namespace

QImage OldFilmComposite(QImage picture, EffectContext &context) {
  if (picture.isNull() || picture.format() != QImage::Format_BGR888) return picture;
  const int w = picture.width(), h = picture.height();
  const int64_t span = 3 * int64_t(w) * h, stride = picture.bytesPerLine();

  // Scratches in list order; a finished one is replaced by a new one at the end of the
  // list, and the scratch moving into its place waits for the next frame. What a column
  // showed before its first scratch is kept for the speckle.
  std::vector<HiddenByte> hidden;
  std::vector<bool> covered(size_t(w), false);
  auto &list = context.ScratchList;
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t column = RoundHalfEven(list[i]->X);
    if (column >= 0 && column < w && !covered[size_t(column)]) {
      covered[size_t(column)] = true;
      for (int y = 0; y < h; ++y)
        for (int ch = 0; ch < 3; ++ch) {
          const int64_t k = y * stride + 3 * column + ch;
          if (k < span) hidden.push_back({k, picture.constBits()[k]});
        }
    }
    list[i]->Draw(picture);
    if (list[i]->Finished) {
      list.erase(list.begin() + ptrdiff_t(i));
      list.push_back(NewScratch(w, context.Random));
    }
  }
  Speckle(picture, hidden, context.Random);

  QImage clipPicture;
  if (!context.Clip || !NextClipPicture(*context.Clip, clipPicture)) return picture;
  const int bytes = 3 * w;
  ResizeRows(ToWorkPicture(clipPicture), w, h, [&](int y, const uint8_t *b) {
    uint8_t *a = picture.scanLine(y);
    for (int k = 0; k < bytes; ++k) a[k] = uint8_t(unsigned(a[k]) * b[k] / 255u);
  });
  return picture;
}

} // namespace orv
