#include "platform/native_name.h"

#include <QDir>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orv {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for 0x80..0xFF

bool IsEscapedByte(QStringView name, qsizetype i) {
  const char16_t u = name[i].unicode();
  // The low half of a real pair is a character, not a byte.
  return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF &&
         !(i > 0 && name[i - 1].isHighSurrogate());
}

// The code point of the well-formed UTF-8 sequence at bytes[i], and its length; 0 when the
// bytes there are not one (overlong forms and encoded surrogates included).
int DecodeSequence(const unsigned char *bytes, qsizetype size, qsizetype i, char32_t &code) {
  const unsigned char lead = bytes[i];
  int length = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > size) return 0;
  for (int k = 1; k < length; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (bytes[i + k] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

} // namespace

QString NameFromNative(QByteArrayView bytes) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  const qsizetype size = bytes.size();
  QString name;
  name.reserve(size);
  for (qsizetype i = 0; i < size;) {
    if (data[i] < 0x80) {
      name += QChar(char16_t(data[i++]));
      continue;
    }
    char32_t code = 0;
    const int length = DecodeSequence(data, size, i, code);
    if (length == 0) {
      name += QChar(char16_t(kEscapeBase + data[i++]));
      continue;
    }
    if (QChar::requiresSurrogates(code)) {
      name += QChar(QChar::highSurrogate(code));
      name += QChar(QChar::lowSurrogate(code));
    } else {
      name += QChar(char16_t(code));
    }
    i += length;
  }
  return name;
}

QByteArray NativeName(QStringView name) {
  QByteArray bytes;
  qsizetype run = 0; // start of the characters not yet converted
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!IsEscapedByte(name, i)) continue;
    bytes += name.mid(run, i - run).toUtf8();
    bytes += char(name[i].unicode() - kEscapeBase);
    run = i + 1;
  }
  if (run == 0) return name.toUtf8();
  bytes += name.mid(run).toUtf8();
  return bytes;
}

QString AbsoluteName(const QString &name) {
  if (name.isEmpty()) return {};
  if (QDir::isAbsolutePath(name)) return QDir::cleanPath(name);
  char *folder = ::getcwd(nullptr, 0);
  const QString current = folder ? NameFromNative(folder) : QDir::currentPath();
  std::free(folder);
  return QDir::cleanPath(current + u'/' + name);
}

QString SystemErrorText(int code) {
  char text[256] = {};
  // The GNU form: it returns its text, which need not be the buffer.
  return QString::fromLocal8Bit(strerror_r(code, text, sizeof text));
}

} // namespace orv
