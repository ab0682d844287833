// Writes the program's icon, as the windows draw it, in the sizes a desktop's icon theme
// looks for: OUT/hicolor/NxN/apps/orvanel.png.
//
//   orvanel-make-icons OUT

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: orvanel-make-icons OUT\n", stderr);
    return 2;
  }
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder =
        QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    QSaveFile file(folder + QStringLiteral("/orvanel.png"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        !orv::Artwork::AppIconImage(size).save(&file, "png") || !file.commit()) {
      std::fprintf(stderr, "orvanel-make-icons: cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
