/*
 * Replaces a file in one step through a temporary beside it, which is created exclusively,
 * written, synced, closed and renamed over the target; every failure after creation removes the
 * temporary.
 */
#include "core/replace_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

bool ReplaceFileWhole(const QString &path, const QByteArray &bytes, QString *error) {
  const auto fail = [error](int code) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
  };
  const QByteArray final = QFile::encodeName(path);
  const qsizetype slash = final.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : final.left(slash + 1);
  const QByteArray name = final.mid(slash + 1);
  QByteArray temporary;
  int fd = -1;
  // Up to 16 random names are tried; only a clash (EEXIST) leads to another try, and any other
  // open error ends at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder + '.' + name + '.' +
                QByteArray::number(QRandomGenerator::system()->generate(), 16) + ".tmp";
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);
  const auto discard = [&](int code) {
    ::close(fd);
    ::unlink(temporary.constData());
    return fail(code);
  };
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    // A write interrupted by a signal is retried; a short write advances done and loops for the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(errno);
    done += n;
  }
  if (::fsync(fd) != 0) return discard(errno);
  // close is checked too, since it can report an error left by the earlier writes.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.constData());
    return fail(code);
  }
  if (::rename(temporary.constData(), final.constData()) != 0) {
    const int code = errno;
    ::unlink(temporary.constData());
    return fail(code);
  }
  return true;
}

} // namespace orv
