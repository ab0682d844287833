#pragma once

#include <QByteArray>

#include "support/gif_maker.h"

// Small picture files built in memory, for tests that need animated pictures (Qt writes no
// animated GIF or WebP).

namespace orv::test {

// A 1 x 1 GIF of `frames` frames of distinct colours, `delay` hundredths each.
inline QByteArray GifOfColours(int frames, int delay) {
  QList<QRgb> colours;
  for (int i = 0; i < frames; ++i) colours << qRgb(i * 16, 255 - i * 16, 0x40);
  return MakeGif(QSize(1, 1), colours, delay);
}

// Ten 8 x 8 frames of ten colours, 10 hundredths each, lossless.
inline QByteArray AnimatedWebp() {
  return QByteArray::fromBase64(
      "UklGRgYCAABXRUJQVlA4WAoAAAACAAAABwAABwAAQU5JTQYAAAD/////AABBTk1GKAAAAAAAAAAAAAcAAAcAAGQAAAJW"
      "UDhMDwAAAC8HwAEABxD9j/4HIqL/AQBBTk1GKAAAAAAAAAAAAAcAAAcAAGQAAABWUDhMDwAAAC8HwAEAB9D/iP4HIqL/"
      "AQBBTk1GKAAAAAAAAAAAAAcAAAcAAGQAAABWUDhMDwAAAC8HwAEABxDR//4HIqL/AQBBTk1GKAAAAAAAAAAAAAcAAAcA"
      "AGQAAABWUDhMEAAAAC8HwAEAB9D//kf/AxHR/wBBTk1GKAAAAAAAAAAAAAcAAAcAAGQAAABWUDhMEAAAAC8HwAEAB9D/"
      "6H//AxHR/wBBTk1GKAAAAAAAAAAAAAcAAAcAAGQAAABWUDhMEAAAAC8HwAEABxD973//AxHR/wBBTk1GKgAAAAAAAAAA"
      "AAcAAAcAAGQAAABWUDhMEQAAAC8HwAEAB9D//ve//4GI6H8AAEFOTUYmAAAAAAAAAAAABwAABwAAZAAAAFZQOEwOAAAA"
      "LwfAAQAHEBH9D0RE/wNBTk1GKgAAAAAAAAAAAAcAAAcAAGQAAABWUDhMEQAAAC8HwAEAB1C/+tWv/4GI6H8AAEFOTUYo"
      "AAAAAAAAAAAABwAABwAAZAAAAFZQOEwQAAAALwfAAQAH0NL+R/8DEdH/AFJJRkYcAAAAV0VCUFZQOEwPAAAALwfAAQAH"
      "EP2P/gciov8BAA==");
}

} // namespace orv::test
