#pragma once

namespace orv {

// Has picture-sized blocks mapped on their own and returned to the system when freed. By
// default the allocator starts keeping such blocks in its heap after the first one is freed,
// and every further file of a batch (a new encoder, new buffers) leaves more memory behind.
// With the GNU C library only; on other systems this does nothing.
void ReturnLargeBlocksOnFree();

} // namespace orv
