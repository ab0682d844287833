#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace orv {

// blend(i, j) = floor(i * j / 256) for i in 0..255 and j in -255..255: the step from one byte
// towards another at fade level i. Immutable and shared by every image button, since the
// values never differ between instances.
class ZemBlendTable {
public:
  static const ZemBlendTable &Instance();

  int At(int level, int diff) const { return table_[level][diff + 255]; }

private:
  ZemBlendTable();
  int16_t table_[256][511];
};

// first[k] += floor(level * (second[k] - first[k]) / 256) for each of n bytes.
void ZemBlendBytes(uint8_t *first, const uint8_t *second, size_t n, int level);

// Blends `second` into `first` in place; both must be Format_BGR888 of the same size.
// Only the pixel bytes of each row are touched, never the row padding.
void ZemBlendImages(QImage &first, const QImage &second, int level);

// The hover cross-fade of an image button, kept apart from the widget and its timer so that
// every level it passes through can be checked tick by tick.
class ZemFade {
public:
  static constexpr int Step = 10;
  static constexpr int Full = 255;

  // What one tick asks the button to show.
  struct Tick {
    bool blend = false; // show frame 0 blended towards frame 1 at blendLevel
    int blendLevel = 0;
    int frame = -1; // >= 0: the fade ended; show this frame and stop the timer
  };

  int Level() const { return level_; }
  bool FadingIn() const { return in_; }
  bool FadingOut() const { return out_; }
  bool Active() const { return in_ || out_; }

  // Both directions start from the level reached so far, so a reversed fade does not jump.
  void StartIn() { in_ = true, out_ = false; }
  void StartOut() { out_ = true, in_ = false; }
  void Cancel() { in_ = out_ = false; }
  void SetLevel(int level);

  Tick Advance();

private:
  int level_ = 0;
  bool in_ = false;
  bool out_ = false;
};

} // namespace orv
