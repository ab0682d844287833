#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace orv::test {

// A folder on a file system of its own that takes nothing more: a small tmpfs whose blocks are
// all taken, so that writing a file there fails with ENOSPC, and with them its file slots, so
// that creating one fails too, unless empty files are still to be made.
// Mounting needs root: where it is not permitted the test skips, any other failure fails it.
class FullFolder {
public:
  enum class Room { None, ForEmptyFiles };
  explicit FullFolder(Room room = Room::None);
  ~FullFolder();
  FullFolder(const FullFolder &) = delete;
  FullFolder &operator=(const FullFolder &) = delete;

  // Empty when nothing could be mounted; Why() then says why.
  const QString &Path() const { return path_; }
  const QString &Why() const { return why_; }
  bool NotPermitted() const { return notPermitted_; }

private:
  QString folder_; // the mount point, removed afterwards
  QString path_;
  QString why_;
  bool notPermitted_ = false;
};

#define FULL_FOLDER_OR_SKIP(full)                                                                  \
  do {                                                                                             \
    if ((full).Path().isEmpty() && (full).NotPermitted())                                          \
      GTEST_SKIP() << (full).Why().toStdString();                                                  \
    ASSERT_FALSE((full).Path().isEmpty()) << (full).Why().toStdString();                           \
  } while (false)

} // namespace orv::test
