#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QSize>

namespace orv::test {

// An animated GIF (looping) of solid frames, one per colour, delayHundredths apart. At most
// 16 distinct colours.
QByteArray MakeGif(QSize size, const QList<QRgb> &frameColours, int delayHundredths);

} // namespace orv::test
