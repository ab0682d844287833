/*
 * Builds rotated or mirrored MP4 clips for tests and checks decoded pictures for their marker.
 * MakeTurnedClip has the ffmpeg tool encode a plain blue clip with a red square at the top left.
 * It then copies that clip into place, either with a rotate tag or, for mirror images, by
 * overwriting the display matrix in the picture track's header through WriteMatrix. MarkerOnlyAt
 * samples points 30 pixels in from each corner to tell where the square landed.
 */
#include "support/turned_clip.h"

#include <QColor>
#include <QFile>
#include <QStringList>

#include "support/ffmpeg_tool.h"

namespace orv::test {

const ClipTurn kClipTurns[5] = {
    {"turned 90", 90, {}, Corner::BottomLeft, true},
    {"turned 180", 180, {}, Corner::BottomRight, false},
    {"turned 270", 270, {}, Corner::TopRight, true},
    {"mirrored", 0, {-1, 0, 0, 1}, Corner::TopRight, false},
    {"mirrored and turned", 0, {0, -1, -1, 0}, Corner::BottomRight, true},
};

namespace {

void PutBig32(QByteArray &bytes, qsizetype at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(uint32_t(value) >> (24 - 8 * i));
}
int32_t Big32(const QByteArray &bytes, qsizetype at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + i]);
  return int32_t(v);
}

// Writes a, b, c, d and the offsets that keep the picture in place into the header of the
// track that has a size (the picture's).
bool WriteMatrix(const QString &path, const std::array<int32_t, 4> &m, int width, int height) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  for (qsizetype at = bytes.indexOf("tkhd"); at > 0; at = bytes.indexOf("tkhd", at + 4)) {
    // Skips the version and flags word and the version-dependent times (32 bytes for version 1, 20
    // otherwise), then 16 more bytes to reach the matrix; the width follows 36 bytes after its
    // start.
    const qsizetype matrix = at + 4 + 4 + (bytes[at + 4] == 1 ? 32 : 20) + 16;
    // A zero width marks a track without pictures, such as sound.
    if (matrix + 44 > bytes.size() || Big32(bytes, matrix + 36) == 0) continue;
    const int32_t one = 1 << 16;
    const bool transposed = m[0] == 0;
    // For mirrored, {-1, 0, 0, 1}: not transposed and a is negative, so tx is the width 320 and ty
    // is 0, moving the flipped picture back into view.
    const int32_t tx = transposed ? (m[2] < 0 ? height : 0) : (m[0] < 0 ? width : 0);
    const int32_t ty = transposed ? (m[1] < 0 ? width : 0) : (m[3] < 0 ? height : 0);
    // Entries a, b, c, d, tx and ty are 16.16 fixed point, while the last column is 2.30, so w is
    // 1 << 30.
    const int32_t values[9] = {m[0] * one, m[1] * one, 0,        m[2] * one, m[3] * one,
                               0,          tx * one,   ty * one, 1 << 30};
    for (int i = 0; i < 9; ++i) PutBig32(bytes, matrix + 4 * i, values[i]);
    return file.seek(0) && file.write(bytes) == bytes.size();
  }
  return false;
}

bool Near(QRgb pixel, QColor colour) {
  return std::abs(qRed(pixel) - colour.red()) < 60 &&
         std::abs(qGreen(pixel) - colour.green()) < 60 &&
         std::abs(qBlue(pixel) - colour.blue()) < 60;
}

} // namespace

bool MakeTurnedClip(const QString &path, const ClipTurn &turn, double seconds, QString *error) {
  const QString plain = path + QStringLiteral(".plain.mp4");
  const bool made = RunFfmpegTool({"-f", "lavfi", "-i",
                                   QStringLiteral("color=c=blue:s=320x180:r=25:d=%1,"
                                                  "drawbox=x=0:y=0:w=48:h=48:color=red:t=fill")
                                       .arg(seconds),
                                   "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", plain},
                                  error);
  QStringList copy = {"-i", plain, "-c", "copy"};
  if (turn.rotateTag != 0)
    copy << "-metadata:s:v" << QStringLiteral("rotate=%1").arg(turn.rotateTag);
  // The plain clip is removed whether or not either step worked.
  const bool ok = made && RunFfmpegTool(copy << path, error);
  QFile::remove(plain);
  if (!ok) return false;
  if (turn.rotateTag == 0 && !WriteMatrix(path, turn.matrix, 320, 180)) {
    if (error) *error = QStringLiteral("no picture track header in ") + path;
    return false;
  }
  return true;
}

bool MarkerOnlyAt(const QImage &picture, Corner corner) {
  // At least 40 pixels each way keeps the four 30-pixel inset spots inside the picture.
  if (picture.width() < 40 || picture.height() < 40) return false;
  const int r = picture.width() - 30, b = picture.height() - 30;
  const struct {
    Corner at;
    int x, y;
  } spots[] = {{Corner::TopLeft, 30, 30},
               {Corner::TopRight, r, 30},
               {Corner::BottomLeft, 30, b},
               {Corner::BottomRight, r, b}};
  for (const auto &spot : spots)
    if (!Near(picture.pixel(spot.x, spot.y), spot.at == corner ? Qt::red : Qt::blue)) return false;
  return true;
}

} // namespace orv::test
