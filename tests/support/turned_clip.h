#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

namespace orv::test {

// Where the stored picture's top-left corner shows once upright.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// How a phone would store a clip it shows turned: a rotation tag the ffmpeg tool writes as a
// display matrix, or a matrix (a, b, c, d) written straight into the picture track's header
// for mirror images, which the tag cannot say. With what every player shows.
struct ClipTurn {
  const char *name;
  int rotateTag;                 // 90, 180, 270; 0 to write matrix instead
  std::array<int32_t, 4> matrix; // a, b, c, d as whole numbers (1, 0, -1)
  Corner marker;                 // where the red square shows
  bool portrait;                 // shown 180x320
};

// Every quarter turn and two mirror images, one of them turned a quarter.
extern const ClipTurn kClipTurns[5];

// A 320x180 MP4 (no sound) of blue pictures with a red square in the top-left corner, stored as
// turn says. False with the tool's words in error.
bool MakeTurnedClip(const QString &path, const ClipTurn &turn, double seconds = 1.0,
                    QString *error = nullptr);

// Whether picture is red near that corner and blue near the other three.
bool MarkerOnlyAt(const QImage &picture, Corner corner);

} // namespace orv::test
