#pragma once

#include <QString>
#include <cstdint>

namespace orv {

// Readers of the decoder's probe text (TFFDecoder::GetFileInfoText).
//
// Keys are looked up at the start of a line, so a file name that happens to hold
// "Duration: " cannot stand in for the real line.

// Position of key at the start of a line of text, or -1.
int ProbeKeyPosition(const QString &text, const QString &key);

enum class ProbeStop { LineEnd, CommaOrLineEnd };

// The value after key: it ends before the first stop character met, and never runs past
// maxScan characters counted from the key's first character. Empty when key is missing.
QString ProbeField(const QString &text, const QString &key, int maxScan, ProbeStop stop);

// First word of the "Video: " or "Audio: " stream description ("h264", "aac"); empty when
// the line is missing.
QString ProbeCodecWord(const QString &text, const QString &key);

// Shortest decimal form of value (up to 15 significant digits) with a point as its decimal
// separator whatever the locale: 127.5, 128, -0.001.
QString PointDecimal(double value);

} // namespace orv

namespace orv {

// The overall bit rate on the "Duration: " line ("1234 kb/s", or "N/A"); empty when missing.
QString ProbeBitRateField(const QString &text);

} // namespace orv
