#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace orv {

// A file name here is bytes, and need not be UTF-8. Qt's own conversions replace the bytes
// that are not, so such a file could be named but never reached. NameFromNative keeps each of
// them as a lone surrogate U+DC80..U+DCFF (one per byte), which passes unharmed through
// QString's path handling, and NativeName turns it back into that byte: a name read from the
// system (argv, a line of input, a folder listing) reaches the system again as it came.
QString NameFromNative(QByteArrayView bytes);
QByteArray NativeName(QStringView name);

// name made absolute against the current folder and cleaned, as QFileInfo::absoluteFilePath
// does, but keeping what NameFromNative kept (QFileInfo loses it in a relative name).
QString AbsoluteName(const QString &name);

// The system's text for an errno value ("No space left on device").
QString SystemErrorText(int code);

} // namespace orv
