// Option texts: splitting and reading them as input and output options.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz_main.h"
#include "media/encoder_options.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  StartApplication(argc, argv);
  return 0;
}

// Each input, read as UTF-8, goes to the splitter and to both option parsers; a parser that
// refuses the text without writing an error stops the run with a trap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  QStringList words;
  QString error;
  // The splitter's outcome is not checked: it only must not crash or hang.
  orv::SplitOptionText(text, words, error);
  orv::InputJob input;
  error.clear();
  if (!orv::ParseInputOptions(text, input, error) && error.isEmpty()) __builtin_trap();
  orv::OutputJob output;
  error.clear();
  if (!orv::ParseOutputOptions(text, output, error) && error.isEmpty()) __builtin_trap();
  return 0;
}
