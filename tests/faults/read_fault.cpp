// Preloaded into a process of the fault suite: reads of one file fail with EIO from a given
// offset on, as a failing disk or a dropped network share would make them fail, or each read
// of it waits first, as on a slow or busy disk.
//
//   ORVANEL_READ_FAULT_FILE=/path/to/file ORVANEL_READ_FAULT_AT=BYTES LD_PRELOAD=... program
//   ORVANEL_READ_FAULT_FILE=/path/to/file ORVANEL_READ_DELAY_US=MICROSECONDS LD_PRELOAD=...
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<dev_t> faultDevice{0};
std::atomic<ino_t> faultInode{0};

// The file is told by its device and inode, so that every name and every descriptor of it
// counts, whoever opened it.
bool IsFaulty(int fd) {
  const char *path = std::getenv("ORVANEL_READ_FAULT_FILE");
  if (!path) return false;
  if (faultInode.load() == 0) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    faultDevice = st.st_dev;
    faultInode = st.st_ino;
  }
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == faultDevice.load() && st.st_ino == faultInode.load();
}

// -1: reads do not fail.
off_t FaultAt() {
  const char *at = std::getenv("ORVANEL_READ_FAULT_AT");
  return at ? off_t(std::strtoll(at, nullptr, 10)) : -1;
}

void WaitAsADiskWould() {
  if (const char *delay = std::getenv("ORVANEL_READ_DELAY_US"))
    ::usleep(useconds_t(std::strtoul(delay, nullptr, 10)));
}

template <typename F> F Next(const char *name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t count) {
  static const auto next = Next<ssize_t (*)(int, void *, size_t)>("read");
  if (IsFaulty(fd)) {
    WaitAsADiskWould();
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (FaultAt() < 0) return next(fd, buffer, count);
    if (at >= FaultAt()) {
      errno = EIO;
      return -1;
    }
    if (at >= 0 && off_t(at + count) > FaultAt()) count = size_t(FaultAt() - at);
  }
  return next(fd, buffer, count);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void *, size_t, off_t)>("pread64");
  if (IsFaulty(fd)) {
    WaitAsADiskWould();
    if (FaultAt() < 0) return next(fd, buffer, count, offset);
    if (offset >= FaultAt()) {
      errno = EIO;
      return -1;
    }
    if (off_t(offset + count) > FaultAt()) count = size_t(FaultAt() - offset);
  }
  return next(fd, buffer, count, offset);
}

} // extern "C"
