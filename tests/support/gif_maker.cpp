#include "support/gif_maker.h"

#include <QtGlobal>

namespace orv::test {

namespace {

void PutWord(QByteArray &out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

// Packs 3-bit codes least significant bit first.
class CodeWriter {
public:
  void Put(int code) {
    bits_ |= uint32_t(code) << count_;
    count_ += 3;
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
  QByteArray bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

} // namespace

QByteArray MakeGif(QSize size, const QList<QRgb> &frameColours, int delayHundredths) {
  QList<QRgb> palette;
  for (QRgb c : frameColours)
    if (!palette.contains(c)) palette << c;
  Q_ASSERT(palette.size() <= 4);
  while (palette.size() < 4) palette << qRgb(255, 255, 255);

  QByteArray gif("GIF89a");
  PutWord(gif, size.width());
  PutWord(gif, size.height());
  gif += char(0x81); // a global table of 4 colours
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
    // A clear code before every two pixels keeps the codes 3 bits wide: no compression needed.
    CodeWriter codes;
    const int index = int(palette.indexOf(colour));
    for (int i = 0; i < pixels; ++i) {
      if (i % 2 == 0) codes.Put(4);
      codes.Put(index);
    }
    codes.Put(5);
    const QByteArray data = codes.Finish();
    gif += char(2); // the smallest code size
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
