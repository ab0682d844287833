#include "platform/memory.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv {

void ReturnLargeBlocksOnFree() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 20); // a fixed threshold also stops the growth
#endif
}

} // namespace orv
