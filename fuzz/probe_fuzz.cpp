// Probing a source: any bytes must open with facts or be refused with a reason, never crash
// or hang. The bytes stay in memory (a memfd), read through the decoder as a file would be.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_main.h"
#include "media/ff_decoder.h"

namespace {
int memory = -1;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  StartApplication(argc, argv);
  memory = memfd_create("orvanel-probe", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memory < 0 || ftruncate(memory, 0) != 0) return 0;
  if (pwrite(memory, data, size, 0) != ssize_t(size)) return 0;
  orv::TFFDecoder decoder;
  if (decoder.LoadFile(QString("/proc/self/fd/%1").arg(memory))) {
    decoder.GetFileInfoText();
    for (int i = 0; i < 3 && decoder.Decode(-1); ++i) {
    }
    decoder.CloseFile();
  } else if (decoder.LastError().isEmpty()) {
    __builtin_trap(); // a refusal says why
  }
  return 0;
}
