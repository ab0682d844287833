#pragma once

#include <QByteArray>

// Small picture files built in memory, for tests that need animated pictures (Qt writes no
// animated GIF or WebP).

namespace orv::test {

// A 1 x 1 GIF whose frames show the given palette entries of a 16-colour palette, `delay`
// hundredths each.
inline QByteArray GifOfColours(int frames, int delay) {
  QByteArray gif("GIF89a");
  gif += QByteArray::fromHex("01000100830000"); // 1 x 1, global table of 16 entries
  for (int i = 0; i < 16; ++i) {
    gif += char(i * 16); // red rises with the index, green falls, blue stays
    gif += char(255 - i * 16);
    gif += char(0x40);
  }
  gif += QByteArray::fromHex("21ff0b4e45545343415045322e300301000000");
  for (int k = 0; k < frames; ++k) {
    gif += QByteArray::fromHex("21f90400");
    gif += char(delay & 0xFF);
    gif += char(delay >> 8);
    gif += QByteArray::fromHex("0000");
    gif += QByteArray::fromHex("2c00000000010001000004"); // min code size 4
    // clear (16), index k, end (17) in 5-bit codes, least significant bits first
    const int codes = 16 | (k << 5) | (17 << 10);
    gif += char(2);
    gif += char(codes & 0xFF);
    gif += char(codes >> 8);
    gif += char(0);
  }
  gif += ';';
  return gif;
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
