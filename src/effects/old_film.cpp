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

// The speckle step copies W*H randomly chosen bytes (positions 0 .. 3*W*H - 1 of the
// buffer) from the frame into the scratched picture. Only scratch bytes differ between the
// two, so only draws that land on them matter: their number is binomial and each lands
// uniformly on one of them. Same distribution, without two million random writes.
void Speckle(const QImage &frame, QImage &work, const std::vector<int> &columns,
             EffectRandom &random) {
  const int w = work.width(), h = work.height();
  const int64_t span = 3 * int64_t(w) * h;
  const int64_t draws = (span - 1) / 3 + 1;
  const int64_t stride = work.bytesPerLine();
  std::vector<int64_t> positions;
  for (int column : columns)
    for (int y = 0; y < h; ++y)
      for (int ch = 0; ch < 3; ++ch) {
        const int64_t k = y * stride + 3 * int64_t(column) + ch;
        if (k < span) positions.push_back(k);
      }
  if (positions.empty()) return;
  std::binomial_distribution<int64_t> hits(draws, double(positions.size()) / double(span));
  const int64_t n = hits(random);
  const uint8_t *from = frame.constBits();
  uint8_t *to = work.bits();
  for (int64_t i = 0; i < n; ++i) {
    const int64_t k = positions[random.Below(uint32_t(positions.size()))];
    to[k] = from[k];
  }
}

} // namespace

QImage OldFilmComposite(const QImage &frame24, EffectContext &context) {
  if (frame24.isNull() || frame24.format() != QImage::Format_BGR888) return frame24;
  const int w = frame24.width(), h = frame24.height();
  QImage work = frame24.copy();

  // Scratches in list order; a finished one is replaced by a new one at the end of the
  // list, and the scratch moving into its place waits for the next frame.
  std::vector<int> columns;
  auto &list = context.ScratchList;
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t column = RoundHalfEven(list[i]->X);
    list[i]->Draw(work);
    if (column >= 0 && column < w) columns.push_back(int(column));
    if (list[i]->Finished) {
      list.erase(list.begin() + ptrdiff_t(i));
      list.push_back(NewScratch(w, context.Random));
    }
  }
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  Speckle(frame24, work, columns, context.Random);

  QImage clipPicture;
  if (!context.Clip || !NextClipPicture(*context.Clip, clipPicture)) return work;
  QImage overlay = NewWorkPicture(w, h);
  Resize(ToWorkPicture(clipPicture), overlay);

  const int bytes = 3 * w;
  for (int y = 0; y < h; ++y) {
    uint8_t *a = work.scanLine(y);
    const uint8_t *b = overlay.constScanLine(y);
    for (int k = 0; k < bytes; ++k) a[k] = uint8_t(unsigned(a[k]) * b[k] / 255u);
  }
  return work;
}

} // namespace orv
