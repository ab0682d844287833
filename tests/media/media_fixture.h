#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/clip_maker.h"

extern "C" {
#include <libavutil/log.h>
}

namespace orv::test {

// A temporary folder for the clips of one test, and helpers that write odd files into it.
class MediaFixture : public ::testing::Test {
protected:
  // The libraries report every odd file at length; the tests look at results instead.
  MediaFixture() { av_log_set_level(AV_LOG_FATAL); }

  QString PathOf(const QString &name) const { return dir_.filePath(name); }

  // Writes a clip; the test fails when the libraries cannot write it.
  QString Clip(const QString &name, const ClipOptions &opts) {
    const QString path = PathOf(name);
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    EXPECT_TRUE(MakeClip(path, opts, &error)) << name.toStdString() << ": " << error.toStdString();
    return path;
  }

  QString Bytes(const QString &name, const QByteArray &bytes) {
    const QString path = PathOf(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  static QByteArray RandomBytes(int size, uint32_t seed = 7) {
    QByteArray bytes(size, '\0');
    for (char &b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<char>(seed >> 24);
    }
    return bytes;
  }

  static QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The encoder every container takes: H.264 when the libraries have it, else MPEG-4 part 2.
  static QString VideoEncoder() {
    return HasEncoder("libx264") ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
  }

  QTemporaryDir dir_;
};

} // namespace orv::test
