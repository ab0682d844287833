// Template files: any bytes must load or fail with a message, never crash or hang.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "fuzz_main.h"
#include "watermark/template_file.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  StartApplication(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
  const orv::TemplateLoad load = orv::ParseTemplate(json);
  if (!load.Template && load.Error.isEmpty()) __builtin_trap(); // a failure says why
  return 0;
}
