#include "support/gif_maker.h"

#include <QtGlobal>

namespace orv::test {

namespace {

void PutWord(QByteArray &out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

// Packs codes of a fixed width least significant bit first.
class CodeWriter {
public:
  explicit CodeWriter(int width) : width_(width) {}
  void Put(int code) {
    bits_ |= uint32_t(code) << count_;
    count_ += width_;
    while (count_ >= 8) {
      bytes_ += char(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  QByteArray Finish() {
    if (count_ > 0) bytes_ += char(bits_ & 0xFF);
    return bytes_;
  }

private:
  int width_;
  QByteArray bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

} // namespace

QByteArray MakeGif(QSize size, const QList<QRgb> &frameColours, int delayHundredths) {
  QList<QRgb> palette;
  for (QRgb c : frameColours)
    if (!palette.contains(c)) palette << c;
  Q_ASSERT(palette.size() <= 16);
  // Four colours with 2-bit indexes when they do, else sixteen with 4-bit ones.
  const int indexBits = palette.size() <= 4 ? 2 : 4;
  while (palette.size() < (1 << indexBits)) palette << qRgb(255, 255, 255);

  QByteArray gif("GIF89a");
  PutWord(gif, size.width());
  PutWord(gif, size.height());
  gif += char(0x80 | (indexBits - 1)); // a global table of the palette
  gif += char(0);
  gif += char(0);
  for (QRgb c : palette) {
    gif += char(qRed(c));
    gif += char(qGreen(c));
    gif += char(qBlue(c));
  }
  gif += QByteArray::fromHex("21ff0b4e45545343415045322e300301000000"); // loop for ever
  const int pixels = size.width() * size.height();
  for (QRgb colour : frameColours) {
    gif += QByteArray::fromHex("21f90400");
    PutWord(gif, delayHundredths);
    gif += QByteArray::fromHex("0000");
    gif += char(0x2c);
    PutWord(gif, 0);
    PutWord(gif, 0);
    PutWord(gif, size.width());
    PutWord(gif, size.height());
    gif += char(0);
    // A clear code before every two pixels keeps the codes one bit wider than the indexes:
    // no compression needed.
    CodeWriter codes(indexBits + 1);
    const int clear = 1 << indexBits, end = clear + 1;
    const int index = int(palette.indexOf(colour));
    for (int i = 0; i < pixels; ++i) {
      if (i % 2 == 0) codes.Put(clear);
      codes.Put(index);
    }
    codes.Put(end);
    const QByteArray data = codes.Finish();
    gif += char(indexBits); // the smallest code size
    for (qsizetype at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      gif += char(block.size());
      gif += block;
    }
    gif += char(0);
  }
  gif += ';';
  return gif;
}

} // namespace orv::test
