/*
 * Mounts a 64 KiB tmpfs with room for 16 files on a fresh temporary folder, then fills it: one
 * file takes every block and, with Room::None, empty files take the remaining slots. The
 * destructor detaches the mount and removes the folder.
 */
#include "support/full_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace orv::test {

FullFolder::FullFolder(Room room) {
  QByteArray folder = QFile::encodeName(QDir::tempPath() + "/orvanel-full-XXXXXX");
  if (!::mkdtemp(folder.data())) {
    why_ = QStringLiteral("no folder for the mount: ") + std::strerror(errno);
    return;
  }
  folder_ = QFile::decodeName(folder);
  if (::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,nr_inodes=16,mode=0777") != 0) {
    // Only these two errors count as not permitted, so the test skips instead of failing.
    notPermitted_ = errno == EPERM || errno == EACCES;
    why_ = QStringLiteral("mounting a tmpfs is not permitted here (needs root): ") +
           std::strerror(errno);
    return;
  }
  path_ = folder_;
  // Every block, then every file slot.
  const int fd = ::open((folder + "/blocks").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const char zeros[4096] = {};
  // Keeps writing until write stops making progress, which on the full tmpfs leaves no free block.
  while (fd >= 0 && ::write(fd, zeros, sizeof zeros) > 0) {
  }
  if (fd >= 0) ::close(fd);
  for (int i = 0; room == Room::None; ++i) {
    const QByteArray name = folder + "/slot" + QByteArray::number(i);
    const int slot = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (slot < 0) break;
    ::close(slot);
  }
}

FullFolder::~FullFolder() {
  if (folder_.isEmpty()) return;
  const QByteArray folder = QFile::encodeName(folder_);
  // path_ is set only after a successful mount, so a folder that was never mounted is just
  // removed.
  if (!path_.isEmpty()) ::umount2(folder.constData(), MNT_DETACH);
  ::rmdir(folder.constData());
}

} // namespace orv::test
